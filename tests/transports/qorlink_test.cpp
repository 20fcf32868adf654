/*
 * Runs the QOR connector and a bare QOR client against a simulated central server on loopback,
 * with the test thread serving requests and driving the connector through Qt event waits. SetUp
 * starts the server on a free port and installs a handler that records every request and answers
 * three property queries. It then points the config at that port. Tests open a connector with
 * Connect, read properties through a data slot that ReadProperty creates on first use, and inject
 * server faults with SetFaults. They clear the faults with an empty set before expecting recovery.
 * TearDown stops the slot before it detaches and drops the connector.
 */
#include "common/centralkeys.h"
#include "core/packetrecognizer.h"
#include "protocol/dataslot.h"
#include "sim/centralserver.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"
#include "transports/central/qorclient.h"
#include "transports/central/qorconnector.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Upper bound for most waits here; qWaitFor returns as soon as its condition holds, so the full
// ten seconds pass only when a test fails.
constexpr int c_WaitMs = 10000;

// Retry and timeout periods shrunk to tens or hundreds of milliseconds so reconnects, test reports
// and failure detection fit inside the waits; Connect({}) keeps the defaults instead.
TQorClientOptions ShortPeriods()
{
    TQorClientOptions options;
    options.ConnectRetry = 50ms;
    options.AuthenticationRetry = 100ms;
    options.TestReportPeriod = 100ms;
    options.ModuleQueryRetry = 100ms;
    options.TestReportTimeout = 400ms;
    options.DataTimeout = 400ms;
    return options;
}

// The tool's connector and data worker against the simulated central server
// on the loopback interface; the test thread runs the server and plays the
// GUI thread.
class QorLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TCentralKeys::Reset();
        // Port 0 lets the system pick a free port, read back into the config below.
        m_Server = std::make_unique<TCentralServer>(QHostAddress::LocalHost, 0);
        QString error;
        ASSERT_TRUE(m_Server->Start(&error)) << error.toStdString();
        // Called for each request that reaches the module; anything not matched gets an ERROR
        // reply. The first match needs the exact text with its line end, while the other two use
        // startsWith, so the padded LONG request of the piece test still matches.
        m_Server->SetHandler([this](const QByteArray& _request) {
            m_Requests.append(_request);
            if (_request == "PROP => Version:HW_Description?\r\n")
                return QByteArray("Version:HW_Description=VERIDAN\r\nOK\r\n");
            if (_request.startsWith("PROP => ID:UID?"))
                return QByteArray("ID:UID=42\r\nOK\r\n");
            if (_request.startsWith("PROP => LONG?"))
                return QByteArray("LONG=") + QByteArray(300, 'L') + "\r\nOK\r\n";
            return QByteArray("\r\nERROR\r\n");
        });
        m_Config.Mode = cmQOR;
        m_Config.ServerAddress = QStringLiteral("127.0.0.1");
        m_Config.ServerPort = m_Server->Port();
        m_Config.OwnIdentifier = 0x0AAFFE;
        m_Config.ModuleIdentifier = 0x0AA123;
    }
    void TearDown() override
    {
        // The slot exists only once ReadProperty has run, and it is stopped before the connector
        // it works through goes away.
        if (m_Slot) {
            m_Slot->Stop();
            m_Slot.reset();
        }
        // The context holds its own shared pointer, so it must let go first or m_Connector.reset()
        // would not release the connector.
        m_Context.SetConnector(nullptr);
        m_Connector.reset();
    }

    void Connect(const TQorClientOptions& _options)
    {
        m_Connector = TConnector::Make<TQorConnector>(_options);
        m_Context.SetConnector(m_Connector);
        m_Connector->Open(m_Config);
        ASSERT_TRUE(WaitConnected());
    }
    bool WaitConnected()
    {
        // qWaitFor keeps processing events while it polls, so the connector's queued work runs on
        // this thread.
        return QTest::qWaitFor([this] { return m_Connector->GetIsConnected(); }, c_WaitMs);
    }
    // What the connection manager does with a failed link.
    void Reopen()
    {
        m_Connector->Close();
        m_Connector->Open(m_Config);
    }
    QString ReadProperty(const QString& _key)
    {
        if (!m_Slot) {
            m_Slot = std::make_unique<TDataSlot>(&m_Context);
            m_Slot->Start();
        }
        bool done = false;
        QString result;
        TJob job;
        job.JobType = jtRead;
        job.Todo = _key + QStringLiteral("?");
        job.SilentMode = true;
        job.CallbackProcedure = [&] {
            result = m_Slot->ResultText();
            done = true;
        };
        job.CallbackProcedureCaseOfFailure = [&] { done = true; };
        // Distinct marker texts make a failed comparison show whether the job was refused or never
        // finished.
        if (!m_Slot->Submit(job))
            return QStringLiteral("<not queued>");
        // Also waiting for the slot to drop the job means the next ReadProperty submits to an idle
        // slot.
        if (!QTest::qWaitFor([&] { return done && !m_Slot->HasJob(); }, c_WaitMs))
            return QStringLiteral("<timed out>");
        return result;
    }

    std::unique_ptr<TCentralServer> m_Server;
    TConnectorConfig m_Config;
    TFakeConnectionContext m_Context;
    std::shared_ptr<TQorConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_Slot;
    // Every request the handler saw, in arrival order; tests check it to see what reached the
    // module.
    QList<QByteArray> m_Requests;
};

// The text a bare client receives, until it holds _expected bytes.
QByteArray ReadText(TQorClient& _client, qsizetype _expected, int _waitMs = c_WaitMs)
{
    QByteArray text;
    // Each poll drains every pending read and feeds the bytes one by one to a packet recognizer,
    // appending only the payloads of complete packets. The generation value is not checked. When
    // time runs out, whatever arrived is returned, so a short result shows lost replies.
    TPacketRecognizer recognizer;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            QByteArray bytes;
            uint64_t generation = 0;
            while (_client.Read(bytes, generation))
                for (const char byte : bytes) {
                    uint16_t index = 0;
                    QByteArray payload;
                    if (recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                        text += payload;
                }
            return text.size() >= _expected;
        },
        _waitMs));
    return text;
}

} // namespace

TEST_F(QorLink, RequestsAreAnsweredThroughTheServer)
{
    Connect({});
    // The server counts exactly one tool that passed authentication.
    EXPECT_EQ(m_Server->AuthenticatedTools(), 1);
    EXPECT_EQ(m_Connector->CustomProgressbarTextConst(), QStringLiteral("ConnectingToModule"));
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
    // This reply spans two pieces, so it checks reassembly across records.
    const QString longValue = ReadProperty(QStringLiteral("LONG"));
    EXPECT_EQ(longValue, QStringLiteral("LONG=") + QString(300, u'L'));
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
}

TEST_F(QorLink, ARequestOfManyPiecesEndingInAShortRecordArrivesWhole)
{
    Connect({});
    // 111 packets are 2664 bytes: eleven pieces of 242 bytes, then the last
    // packet's final two bytes in a short record.
    const QByteArray request = "PROP => LONG?" + QByteArray(1770 - 15, 'p') + "\r\n";
    ASSERT_EQ((request.size() + 15) / 16, 111);
    m_Connector->Write(6, request);
    // Arrival of the exact request text shows that every piece, the short final record included,
    // was joined without loss.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Requests.contains(request); }, c_WaitMs));
}

TEST_F(QorLink, ServerRecordFaultsLoseOnlyTheRepliesTheyHit)
{
    struct TCase
    {
        const char* Name;
        TCentralServerFaults Faults;
        // How many of the two identical requests should come back whole.
        int Replies; // of two requests
    };
    TCentralServerFaults split;
    split.SplitRecords = true;
    TCentralServerFaults loseLast;
    loseLast.LoseLastRecordOfNth = 1;
    TCentralServerFaults dropSecond;
    dropSecond.DropEveryNth = 2;
    const TCase cases[] = {
        { "records split into pieces", split, 2 },
        { "the first reply loses its last record", loseLast, 1 },
        { "every second record dropped", dropSecond, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh bare client per case, connected before the faults are set so the handshake
        // itself is not hit.
        TQorClient client(ShortPeriods());
        client.Open(m_Config);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.IsConnected(); }, c_WaitMs));
        m_Server->SetFaults(c.Faults);
        ASSERT_TRUE(client.Write(6, "PROP => ID:UID?\r\n"));
        ASSERT_TRUE(client.Write(6, "PROP => ID:UID?\r\n"));
        const QByteArray reply = "ID:UID=42\r\nOK\r\n";
        // The expected size is 15 bytes times Replies, e.g. 30 for the split case; when no reply
        // is expected, the bound is shorter.
        const QByteArray text = ReadText(client, reply.size() * c.Replies, c.Replies ? c_WaitMs : 500);
        EXPECT_EQ(text, reply.repeated(c.Replies));
        // Cleared so the next case connects normally.
        m_Server->SetFaults({});
    }
}

TEST_F(QorLink, RefusalBlocksTheConnector)
{
    for (const bool block : { false, true }) {
        SCOPED_TRACE(block ? "block" : "refusal");
        TCentralServerFaults faults;
        faults.Refuse = !block;
        faults.Block = block;
        // Set before Open so the authentication attempt itself meets the refusal or the block.
        m_Server->SetFaults(faults);
        // A local connector, not registered with the context, destroyed at the end of each pass.
        auto connector = TConnector::Make<TQorConnector>(ShortPeriods());
        connector->Open(m_Config);
        ASSERT_TRUE(QTest::qWaitFor([&] { return connector->GetBlocked(); }, c_WaitMs));
        EXPECT_FALSE(connector->GetIsConnected());
    }
}

TEST_F(QorLink, ModuleOfflineKeepsTheToolWaitingForIt)
{
    TCentralServerFaults offline;
    offline.ModuleOffline = true;
    m_Server->SetFaults(offline);
    m_Connector = TConnector::Make<TQorConnector>(ShortPeriods());
    m_Context.SetConnector(m_Connector);
    m_Connector->Open(m_Config);
    // The tool passes authentication even though the module is away.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Server->AuthenticatedTools() == 1; }, c_WaitMs));
    // 400 ms is four ModuleQueryRetry periods, so several module queries have gone unanswered by
    // now.
    QTest::qWait(400);
    EXPECT_FALSE(m_Connector->GetIsConnected());
    // An empty list means the handler never ran.
    EXPECT_TRUE(m_Requests.isEmpty()) << "nothing reached the module";
    // The module comes online: the next query finds it.
    m_Server->SetFaults({});
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
}

TEST_F(QorLink, LostLinkIsRebuiltAndTheNextReadWorks)
{
    Connect(ShortPeriods());
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
    TCentralServerFaults noAck;
    noAck.NoAcknowledgement = true;
    // Without acknowledgements the connector marks the link failed but does not reopen it by
    // itself here; Reopen plays the connection manager's part.
    m_Server->SetFaults(noAck);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetConnectionFailed(); }, c_WaitMs));
    m_Server->SetFaults({});
    Reopen();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));

    // The server goes down for a moment: the client connects and authenticates again.
    QSignalSpy connected(m_Server.get(), &TCentralServer::PeerConnected);
    // No Reopen follows: the client reconnects and authenticates on its own.
    m_Server->DropConnections();
    ASSERT_TRUE(QTest::qWaitFor([&connected] { return connected.count() >= 1; }, c_WaitMs));
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
}
