/*
 * Tests the UDP link between the tool's TUDPConnector and a TUDPModuleEndpoint on the loopback
 * interface: handshake, data channel, keep-alives, failure detection, rebuilding the link and
 * telling the module when the tool leaves. The endpoint's handler records each request, answers
 * only the UID read and c_TestMessage, and gives ERROR for anything else. The tests count
 * c_TestMessage as the keep-alive. The data slot is made on the first ReadProperty and is stopped
 * before the connector is released.
 */
#include "protocol/dataslot.h"
#include "sim/udpmoduleendpoint.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"
#include "transports/udp/udpconnector.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

const QByteArray c_LinkKey = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray c_TestMessage = "PROP => REM:STATE?\r\n";
constexpr int c_WaitMs = 10000;

// The handshake is retried after 200 ms, the keep-alive starts after 100 ms idle, and the link
// fails after 300 ms without an answer, so faults show up well within c_WaitMs.
TUDPClientOptions ShortPeriods()
{
    TUDPClientOptions options;
    options.AuthenticationRetry = 200ms;
    options.KeepAliveIdle = 100ms;
    options.FailureAfter = 300ms;
    return options;
}

// The tool's connector and data worker against a simulated module on the
// loopback interface; the test thread runs the module and plays the GUI thread.
class UdpLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the endpoint bind a free port, and Port() reads it back into m_Config.
        m_Endpoint = std::make_unique<TUDPModuleEndpoint>(QHostAddress::LocalHost, 0, c_LinkKey);
        QString error;
        ASSERT_TRUE(m_Endpoint->Start(&error)) << error.toStdString();
        // Every request is appended before it is answered, so the tests can count what actually
        // reached the module.
        m_Endpoint->SetHandler([this](const QByteArray& _request) {
            m_Requests.append(_request);
            if (_request == "PROP => ID:UID?\r\n")
                return QByteArray("ID:UID=42\r\nOK\r\n");
            if (_request == c_TestMessage)
                return QByteArray("REM:STATE=1\r\nOK\r\n");
            return QByteArray("\r\nERROR\r\n");
        });
        m_Config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        m_Config.ModulePort = m_Endpoint->Port();
    }
    void TearDown() override
    {
        // The slot is stopped before the context and the connector are released.
        if (m_Slot) {
            m_Slot->Stop();
            m_Slot.reset();
        }
        m_Context.SetConnector(nullptr);
        m_Connector.reset();
    }

    void Connect(const TUDPClientOptions& _options)
    {
        m_Connector = TConnector::Make<TUDPConnector>(_options);
        m_Context.SetConnector(m_Connector);
        m_Connector->Open(m_Config);
        ASSERT_TRUE(WaitConnected());
    }
    // Both sides must agree: the connector is connected and the endpoint has a peer, so the
    // handshake finished at both ends.
    bool WaitConnected()
    {
        return QTest::qWaitFor(
            [this] { return m_Connector->GetIsConnected() && m_Endpoint->HasPeer(); }, c_WaitMs);
    }
    // What the connection manager does with a failed link.
    void Reopen()
    {
        m_Connector->Close();
        m_Connector->Open(m_Config);
    }
    // Counts exact byte matches, CR LF included, among the recorded requests.
    int CountRequests(const QByteArray& _request) const { return int(m_Requests.count(_request)); }

    // Reads one property through the data worker: the reply has to come back on
    // the data channel.
    QString ReadProperty(const QString& _key)
    {
        // The slot is made on the first read, so tests that never read run without a data worker.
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
        if (!m_Slot->Submit(job))
            return QStringLiteral("<not queued>");
        // Waits until the callback has run and the slot is empty again; either a timeout or a
        // refused submit gives a marker text in place of the result.
        if (!QTest::qWaitFor([&] { return done && !m_Slot->HasJob(); }, c_WaitMs))
            return QStringLiteral("<timed out>");
        return result;
    }

    std::unique_ptr<TUDPModuleEndpoint> m_Endpoint;
    TConnectorConfig m_Config;
    TFakeConnectionContext m_Context;
    std::shared_ptr<TUDPConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_Slot;
    QList<QByteArray> m_Requests;
};

TEST_F(UdpLink, HandshakeThenRequestsAreAnsweredOnTheDataChannel)
{
    QSignalSpy connected(m_Endpoint.get(), &TUDPModuleEndpoint::PeerConnected);
    Connect({});
    // The handshake emits exactly one PeerConnected.
    EXPECT_EQ(connected.count(), 1);
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
    // Only the two reads reached the handler; no keep-alive was sent in this short time.
    EXPECT_EQ(m_Requests, (QList<QByteArray> { "PROP => ID:UID?\r\n", "PROP => ID:UID?\r\n" }));
}

TEST_F(UdpLink, KeepAliveOnlyAfterIdleTime)
{
    TUDPClientOptions options = ShortPeriods();
    options.KeepAliveIdle = 1000ms;
    Connect(options);
    // Traffic more often than the idle time: no keep-alive in between.
    for (int i = 0; i < 6; ++i) {
        m_Connector->Write(6, "PROP => ID:UID?\r\n");
        QTest::qWait(50);
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return CountRequests("PROP => ID:UID?\r\n") == 6; }, c_WaitMs));
    EXPECT_EQ(CountRequests(c_TestMessage), 0);
    // Then silence on the tool's side: keep-alives go out and are answered.
    ASSERT_TRUE(QTest::qWaitFor([this] { return CountRequests(c_TestMessage) >= 2; }, c_WaitMs));
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
    EXPECT_TRUE(m_Connector->GetIsConnected());
}

TEST_F(UdpLink, UnansweredRequestFailsTheLinkOnlyAfterTheFailureTime)
{
    TUDPClientOptions options = ShortPeriods();
    // The 60 s idle time keeps keep-alives out of the way, so only the one request can fail the
    // link.
    options.KeepAliveIdle = 60s;
    Connect(options);
    // These values are in the same layout as the silent case below, here with 60 in place of 1.
    m_Endpoint->SetFaults({ 0, 0, 60 });
    const auto sent = std::chrono::steady_clock::now();
    m_Connector->Write(6, "PROP => ID:UID?\r\n");
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetConnectionFailed(); }, c_WaitMs));
    // The link must not fail before FailureAfter (300 ms) has passed since the write.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, options.FailureAfter);
    // Still failed on the next evaluation, until the link is rebuilt.
    EXPECT_TRUE(m_Connector->GetConnectionFailed());
    m_Connector->Close();
    // Close clears the failed state as well as the connected one.
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
    EXPECT_FALSE(m_Connector->GetIsConnected());
}

TEST_F(UdpLink, ModuleFaultsAreDetectedAndTheLinkIsRebuilt)
{
    struct TCase
    {
        const char* Name;
        TUDPModuleFaults Faults;
    };
    // The three cases are a module that stays silent, one that drops every second datagram, and
    // one that answers after 600 ms, twice the failure time.
    const TCase cases[] = {
        { "silent", { 0, 0, 1 } },
        { "drops every second datagram", { 2, 0, 0 } },
        { "answers too late", { 0, 600, 0 } },
    };
    Connect(ShortPeriods());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QSignalSpy connected(m_Endpoint.get(), &TUDPModuleEndpoint::PeerConnected);
        m_Endpoint->SetFaults(c.Faults);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetConnectionFailed(); }, c_WaitMs));
        // The faults are cleared before reopening, so the new handshake can succeed; the same
        // connector is reused for every case.
        m_Endpoint->SetFaults({});
        Reopen();
        ASSERT_TRUE(WaitConnected());
        // At least one handshake is expected, because retries may give more.
        EXPECT_GE(connected.count(), 1) << "a new handshake";
        EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")), QStringLiteral("ID:UID=42"));
    }
}

TEST_F(UdpLink, ModuleIsToldWhenTheToolLeaves)
{
    Connect(ShortPeriods());
    QSignalSpy disconnected(m_Endpoint.get(), &TUDPModuleEndpoint::PeerDisconnected);
    // Close must reach the endpoint: it loses its peer and emits PeerDisconnected once.
    m_Connector->Close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Endpoint->HasPeer(); }, c_WaitMs));
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(m_Connector->GetIsConnected());

    m_Connector->Open(m_Config);
    ASSERT_TRUE(WaitConnected());
    // Releasing the connector closes the link too.
    m_Context.SetConnector(nullptr);
    m_Connector.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Endpoint->HasPeer(); }, c_WaitMs));
    EXPECT_EQ(disconnected.count(), 2);
}

} // namespace
