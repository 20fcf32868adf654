/*
 * Tests the client that carries module requests to a central server over TCP in fixed-size
 * records: 16 AES-ECB enciphered bytes between '{' and '}'. TScriptedServer plays the server
 * record by record. It deciphers each record with the tool's user key, or with the system key when
 * that fails to frame. It reassembles messages to recover the request text, and it sends
 * challenges, refusals, acknowledgements and message records it builds itself. Write works only
 * after a set order: authentication request, challenge and answer, then the server's answer to the
 * module query. Tests cover delivery across any chunking, lost and foreign messages, refusal,
 * timeouts, reconnection, bad settings and log contents.
 */
#include "common/aesecbcipher.h"
#include "common/centralkeys.h"
#include "core/logger.h"
#include "core/packetrecognizer.h"
#include "support/qtprinters.h"
#include "transports/central/qorclient.h"
#include "transports/central/qormessageassembler.h"
#include "transports/central/qorrecord.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace QorRecord;
using namespace std::chrono_literals;

namespace {

// Upper bound for every wait on the event loop, so a broken client fails the test instead of
// hanging it.
constexpr int c_WaitMs = 10000;
constexpr uint32_t c_Tool = 0x0AAFFE;
constexpr uint32_t c_Module = 0x0AA123;
const QString c_SystemKey = QStringLiteral("2B7E151628AED2A6ABF7158809CF4F3C");
const QString c_AuthValue = QStringLiteral("C0FFEE1234");
const QString c_CheckMask = QStringLiteral("5A5A5A5A");
// The client sends this query once authenticated and counts as connected only after c_ModuleAnswer
// comes back.
const QByteArray c_ModuleQuery = "PROP => Version:HW_Description?\r\n";
const QByteArray c_ModuleAnswer = "Version:HW_Description=VERIDAN\r\nOK\r\n";

// Retries and timeouts are cut to milliseconds so tests run fast. The 60 s test report period
// keeps reports out of the way unless a test shortens it.
TQorClientOptions ShortPeriods()
{
    TQorClientOptions options;
    options.ConnectRetry = 50ms;
    options.AuthenticationRetry = 100ms;
    options.TestReportPeriod = 60s;
    options.ModuleQueryRetry = 100ms;
    options.TestReportTimeout = 300ms;
    options.DataTimeout = 300ms;
    return options;
}

// A central server scripted record by record, to see exactly what the tool
// sends and to send what a well-behaved server would not.
class TScriptedServer
{
public:
    // The user key is derived from the system key and the tool identifier. m_System is kept apart
    // because authentication requests are enciphered under the system key itself.
    TScriptedServer()
        : m_UserKey(UserKey(QByteArray::fromHex(c_SystemKey.toLatin1()), c_Tool))
        , m_System(QByteArray::fromHex(c_SystemKey.toLatin1()), false)
        , m_Decipher(m_UserKey, false)
        , m_Encipher(m_UserKey, true)
    {
        // NoProxy keeps a system proxy setting from intercepting localhost. Port 0 lets the system
        // pick a free port, which Port reads back.
        m_Server.setProxy(QNetworkProxy::NoProxy);
        m_Server.listen(QHostAddress::LocalHost, 0);
        m_Assembler.SetIdentifiers(c_Tool, c_Module);
    }

    quint16 Port() const { return m_Server.serverPort(); }
    bool Accept(int _waitMs = c_WaitMs)
    {
        if (!QTest::qWaitFor([this] { return m_Server.hasPendingConnections(); }, _waitMs))
            return false;
        // Input and assembler state are cleared for each new connection, so leftovers from a
        // dropped socket do not mix into the next one.
        m_Socket.reset(m_Server.nextPendingConnection());
        m_Input.clear();
        m_Assembler.Reset();
        return true;
    }
    bool HasPendingConnection() { return m_Server.hasPendingConnections(); }
    void Drop() { m_Socket->abort(); }

    // The next record, deciphered with the key it was sent with (the system
    // key for an authentication request).
    bool TakeRecord(QByteArray& _plain, int _waitMs = c_WaitMs)
    {
        if (!QTest::qWaitFor(
                [this] {
                    if (m_Socket->bytesAvailable())
                        m_Input += m_Socket->readAll();
                    return m_Input.size() >= c_RecordSize;
                },
                _waitMs))
            return false;
        const QByteArray record = m_Input.left(c_RecordSize);
        m_Input.remove(0, c_RecordSize);
        // A record not bounded by braces fails at once. The reader does not try to resynchronise
        // within the stream.
        if (record.front() != '{' || record.back() != '}')
            return false;
        // Trying the user key first and the system key second covers both kinds of record without
        // knowing which one comes next.
        _plain = m_Decipher.Run(record.mid(1, 16));
        if (!IsFramed(_plain))
            _plain = m_System.Run(record.mid(1, 16));
        return IsFramed(_plain);
    }
    // Records until one of the type; the text of the message when it is one.
    bool TakeUntil(uint8_t _type, QByteArray& _plain, int _waitMs = c_WaitMs)
    {
        // Records of other types are discarded. False only when a wait runs out.
        while (TakeRecord(_plain, _waitMs))
            if (Type(_plain) == _type)
                return true;
        return false;
    }
    // The next request text the tool sends to the module, skipping test reports.
    bool TakeRequest(QByteArray& _text, int _waitMs = c_WaitMs)
    {
        QByteArray plain;
        while (TakeRecord(plain, _waitMs)) {
            QByteArray message;
            // Without a Message the record is only part of a message or not a message at all, so
            // reading goes on.
            if (!m_Assembler.Take(plain, message).Message)
                continue;
            for (const char byte : message) {
                uint16_t index = 0;
                QByteArray payload;
                // The recognizer is fed one byte at a time and hands back a payload only when a
                // packet is complete.
                if (m_Recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                    m_Text += payload;
            }
            // One request is one CRLF-terminated line. Text after it stays in m_Text for the next
            // call.
            const qsizetype end = m_Text.indexOf("\r\n");
            if (end >= 0) {
                _text = m_Text.left(end + 2);
                m_Text.remove(0, end + 2);
                return true;
            }
        }
        return false;
    }
    QByteArray Wrap(const QByteArray& _plain) { return '{' + m_Encipher.Run(_plain) + '}'; }
    // The counters live in the server, so successive messages keep numbering on from each other as
    // a real server's would.
    QByteArray MessageRecords(
        const QByteArray& _text, uint32_t _sender = c_Module, uint32_t _addressee = c_Tool)
    {
        const QByteArray packets
            = BuildPackets(6, _text, [this] { return NextPacketCounter(m_PacketCounter); });
        QByteArray bytes;
        for (const QByteArray& plain :
            BuildMessage(packets, _sender, _addressee, [this] { return NextRecordCounter(m_RecordCounter); }))
            bytes += Wrap(plain);
        return bytes;
    }
    void Send(const QByteArray& _bytes)
    {
        m_Socket->write(_bytes);
        m_Socket->flush();
    }
    // Accepts the connection and answers the handshake with a challenge.
    bool Handshake()
    {
        QByteArray plain;
        if (!Accept() || !TakeUntil(rtAuthentication, plain))
            return false;
        // The challenge bytes are 1 to 6. The test below shows the answer carries them reversed.
        Send(Wrap(BuildChallenge({ 1, 2, 3, 4, 5, 6 })));
        return TakeUntil(rtChallengeAnswer, plain);
    }
    // Answers the module query.
    bool AnswerModuleQuery()
    {
        QByteArray request;
        if (!TakeRequest(request) || request != c_ModuleQuery)
            return false;
        Send(MessageRecords(c_ModuleAnswer));
        return true;
    }

private:
    QTcpServer m_Server;
    std::unique_ptr<QTcpSocket> m_Socket;
    QByteArray m_UserKey;
    TAesEcbCipher m_System;
    TAesEcbCipher m_Decipher;
    TAesEcbCipher m_Encipher;
    QByteArray m_Input;
    TQorMessageAssembler m_Assembler;
    TPacketRecognizer m_Recognizer;
    QByteArray m_Text;
    uint8_t m_RecordCounter = 0;
    uint8_t m_PacketCounter = 1;
};

class QorClientTest : public ::testing::Test
{
protected:
    // The keys are set as text before each test and reset afterwards, so one test's settings never
    // reach the next.
    void SetUp() override { TCentralKeys::SetTexts(c_SystemKey, c_AuthValue, c_CheckMask); }
    void TearDown() override { TCentralKeys::Reset(); }

    TConnectorConfig Config(quint16 _port) const
    {
        TConnectorConfig config;
        config.Mode = cmQOR;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = _port;
        config.OwnIdentifier = c_Tool;
        config.ModuleIdentifier = c_Module;
        return config;
    }
    void Connect(TQorClient& _client)
    {
        // Open comes first because Handshake's Accept waits for the client's connection.
        _client.Open(Config(m_Server.Port()));
        ASSERT_TRUE(m_Server.Handshake());
        ASSERT_TRUE(m_Server.AnswerModuleQuery());
        ASSERT_TRUE(QTest::qWaitFor([&] { return _client.IsConnected(); }, c_WaitMs));
    }
    // The text of the packets the client delivers, until it holds _expected.
    static QByteArray ReadText(TQorClient& _client, qsizetype _expected)
    {
        QByteArray text;
        TPacketRecognizer recognizer;
        // The result is ignored; on a timeout the caller's comparison of the returned text shows
        // the failure.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                QByteArray bytes;
                uint64_t generation = 0;
                // Each Read hands over one delivery with its generation, so the loop drains
                // everything queued before checking the length.
                while (_client.Read(bytes, generation))
                    for (const char byte : bytes) {
                        uint16_t index = 0;
                        QByteArray payload;
                        if (recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                            text += payload;
                    }
                return text.size() >= _expected;
            },
            c_WaitMs));
        return text;
    }

    TScriptedServer m_Server;
};

} // namespace

TEST_F(QorClientTest, HandshakeThenTheModuleQueryThenData)
{
    TQorClient client(ShortPeriods());
    client.Open(Config(m_Server.Port()));
    ASSERT_TRUE(m_Server.Accept());
    QByteArray plain;
    // The authentication request (system key), then a test report (the tool's key).
    ASSERT_TRUE(m_Server.TakeRecord(plain));
    const QByteArray authValue = QByteArray::fromHex(c_AuthValue.toLatin1());
    EXPECT_EQ(plain.toHex(' '),
        BuildAuthentication(uint8_t(plain.at(2)), c_Tool, c_Module, authValue, 0x5A5A5A5A).toHex(' '));
    // A test report under the tool's key follows before any challenge is answered.
    ASSERT_TRUE(m_Server.TakeRecord(plain));
    EXPECT_EQ(Type(plain), rtTestReport);
    EXPECT_FALSE(client.IsAuthenticated());

    m_Server.Send(m_Server.Wrap(BuildChallenge({ 1, 2, 3, 4, 5, 6 })));
    ASSERT_TRUE(m_Server.TakeUntil(rtChallengeAnswer, plain));
    // Bytes 9 to 14 of the challenge answer carry the challenge bytes in reverse order.
    EXPECT_EQ(plain.mid(9, 6).toHex(' '), "06 05 04 03 02 01");
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.IsAuthenticated(); }, c_WaitMs));
    // Authentication alone is not enough: until the module query is answered the client is not
    // connected and refuses writes.
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.Write(6, "PROP => ID:UID?\r\n")) << "no module yet";

    ASSERT_TRUE(m_Server.AnswerModuleQuery());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.IsConnected(); }, c_WaitMs));
    QByteArray bytes;
    uint64_t generation = 0;
    // The client consumes the answer to its own query, so nothing is left for Read.
    EXPECT_FALSE(client.Read(bytes, generation)) << "the answer to the client's own query reaches no worker";

    ASSERT_TRUE(client.Write(6, "PROP => ID:UID?\r\n"));
    QByteArray request;
    ASSERT_TRUE(m_Server.TakeRequest(request));
    EXPECT_EQ(request, "PROP => ID:UID?\r\n");
    // Two replies in one write, then one cut into single bytes.
    m_Server.Send(
        m_Server.MessageRecords("ID:UID=1\r\nOK\r\n") + m_Server.MessageRecords("ID:UID=2\r\nOK\r\n"));
    const QByteArray split = m_Server.MessageRecords(QByteArray(200, 'z') + "\r\nOK\r\n");
    for (const char byte : split)
        m_Server.Send(QByteArray(1, byte));
    const QByteArray expected = "ID:UID=1\r\nOK\r\nID:UID=2\r\nOK\r\n" + QByteArray(200, 'z') + "\r\nOK\r\n";
    EXPECT_EQ(ReadText(client, expected.size()), expected);
    // Data answered in time leaves the link unfailed.
    EXPECT_FALSE(client.ConnectionFailed());
}

TEST_F(QorClientTest, RepliesSurviveALostLastRecordAndForeignMessages)
{
    TQorClient client(ShortPeriods());
    Connect(client);
    QByteArray lost = m_Server.MessageRecords("FIRST=1\r\nOK\r\n");
    // Dropping the last record leaves FIRST's message unfinished. Its text must not surface or
    // merge with the next message.
    lost.chop(c_RecordSize);
    m_Server.Send(lost);
    // Addressed to another tool, then sent by another module; the client must deliver neither.
    m_Server.Send(m_Server.MessageRecords("OTHER=1\r\nOK\r\n", c_Module, 0x0AA000));
    m_Server.Send(m_Server.MessageRecords("OTHER=2\r\nOK\r\n", 0x0BB000, c_Tool));
    m_Server.Send(m_Server.MessageRecords("SECOND=2\r\nOK\r\n"));
    EXPECT_EQ(ReadText(client, 15), "SECOND=2\r\nOK\r\n");
}

TEST_F(QorClientTest, RefusalBlocksTheClientUntilReopened)
{
    // Both kinds of refusal are run, with a fresh client each time, against the same server.
    for (const bool block : { false, true }) {
        SCOPED_TRACE(block ? "block" : "refusal");
        TQorClient client(ShortPeriods());
        client.Open(Config(m_Server.Port()));
        QByteArray plain;
        ASSERT_TRUE(m_Server.Accept());
        ASSERT_TRUE(m_Server.TakeUntil(rtAuthentication, plain));
        // Takes the test report that follows the authentication request.
        ASSERT_TRUE(m_Server.TakeRecord(plain));
        m_Server.Send(m_Server.Wrap(BuildRefusal(block)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.Blocked(); }, c_WaitMs));
        EXPECT_FALSE(client.IsAuthenticated());
        // Nothing more goes out, though a handshake would be due every 100 ms.
        EXPECT_FALSE(m_Server.TakeRecord(plain, 400));
        // Close clears the blocked state, so a later Open may try again.
        client.Close();
        EXPECT_FALSE(client.Blocked());
    }
}

TEST_F(QorClientTest, UnansweredTestReportOrDataFailsTheLink)
{
    TQorClientOptions options = ShortPeriods();
    // Reports every 200 ms with none answered; the failure must not come before TestReportTimeout
    // has passed.
    options.TestReportPeriod = 200ms;
    TQorClient client(options);
    Connect(client);
    // Test reports go unanswered.
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ConnectionFailed(); }, c_WaitMs));
    EXPECT_GE(std::chrono::steady_clock::now() - since, options.TestReportTimeout);
    // An answer clears the condition.
    m_Server.Send(m_Server.Wrap(BuildAcknowledgement()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.ConnectionFailed(); }, c_WaitMs));

    // Data that gets no answer fails it too.
    TQorClientOptions dataOnly = ShortPeriods();
    // A second server and client keep the 60 s report period, so only the unanswered request can
    // fail this link.
    TScriptedServer server;
    TQorClient other(dataOnly);
    other.Open(Config(server.Port()));
    ASSERT_TRUE(server.Handshake());
    ASSERT_TRUE(server.AnswerModuleQuery());
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.IsConnected(); }, c_WaitMs));
    EXPECT_FALSE(other.ConnectionFailed());
    // The server never answers the request, so the data timeout alone must fail the link.
    ASSERT_TRUE(other.Write(6, "PROP => ID:UID?\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.ConnectionFailed(); }, c_WaitMs));
}

TEST_F(QorClientTest, DroppedSocketIsReconnectedAndAuthenticatedAgain)
{
    TQorClient client(ShortPeriods());
    Connect(client);
    // Aborting the server side forces the client to notice, reconnect after ConnectRetry and run
    // the whole handshake again.
    m_Server.Drop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.IsConnected(); }, c_WaitMs));
    EXPECT_FALSE(client.Write(6, "PROP => ID:UID?\r\n")) << "refused until the module answers again";
    ASSERT_TRUE(m_Server.Handshake());
    ASSERT_TRUE(m_Server.AnswerModuleQuery());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.IsConnected(); }, c_WaitMs));
    ASSERT_TRUE(client.Write(6, "PROP => ID:UID?\r\n"));
    QByteArray request;
    ASSERT_TRUE(m_Server.TakeRequest(request));
    EXPECT_EQ(request, "PROP => ID:UID?\r\n");
}

TEST_F(QorClientTest, UnusableSettingOrServerIsReportedAtOnce)
{
    struct TCase
    {
        const char* Name;
        QString SystemKey;
        QString AuthValue;
        QString CheckMask;
        const char* Named;
    };
    // Each case spoils one setting in a different way: too short, not hexadecimal, or too long.
    // The link error must name that setting.
    const TCase cases[] = {
        { "short key", QStringLiteral("00"), c_AuthValue, c_CheckMask, "SystemKey" },
        { "auth value not hexadecimal", c_SystemKey, QStringLiteral("C0FFEE123X"), c_CheckMask, "AuthValue" },
        { "mask too long", c_SystemKey, c_AuthValue, QStringLiteral("5A5A5A5A5A"), "CheckMask" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCentralKeys::SetTexts(c.SystemKey, c.AuthValue, c.CheckMask);
        TQorClient client(ShortPeriods());
        client.Open(Config(m_Server.Port()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, c_WaitMs));
        EXPECT_TRUE(client.LinkError().contains(QString::fromLatin1(c.Named)))
            << client.LinkError().toStdString();
        // No connection shows the values are checked before the client dials, not after.
        EXPECT_FALSE(m_Server.HasPendingConnection()) << "nothing is sent with a malformed value";
    }
    TCentralKeys::SetTexts(c_SystemKey, c_AuthValue, c_CheckMask);
    // Nobody listens at the server's port.
    quint16 closedPort = 0;
    {
        // The probe's port is freed when it goes out of scope, so a connection to it is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    TQorClient client(ShortPeriods());
    client.Open(Config(closedPort));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, c_WaitMs));
    // The error names the port, so the unreachable server can be told from a bad setting.
    EXPECT_TRUE(client.LinkError().contains(QString::number(closedPort)));
}

TEST_F(QorClientTest, NoAgreedValueReachesTheLog)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto logger = std::make_unique<TLogger>(
        folder.path(), QStringLiteral("central.log"), QString(), QString(), TLogStartFacts());
    // In clear, so that the test sees what an expert's log would hold.
    logger->SetParameters(true, true);
    // The client logs through the global pointer. It is cleared before the logger is destroyed,
    // and destroying the logger lets the file be read complete.
    g_Logger = logger.get();
    {
        TQorClient client(ShortPeriods());
        Connect(client);
        ASSERT_TRUE(client.Write(6, "PROP => ID:UID?\r\n"));
        QByteArray request;
        ASSERT_TRUE(m_Server.TakeRequest(request));
    }
    g_Logger = nullptr;
    logger.reset();
    QFile file(folder.filePath(QStringLiteral("central.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Upper-casing both the log and the secrets catches hex written in either case.
    const QString log = QString::fromUtf8(file.readAll()).toUpper();
    // Proves the log was written, so the absence checks below cannot pass merely because it is
    // empty.
    EXPECT_TRUE(log.contains(QStringLiteral("HANDSHAKING WITH SERVER")));
    // The derived user key is checked too, beside the three settings it comes from.
    for (const QString& secret : { c_SystemKey, c_AuthValue, c_CheckMask,
             QString::fromLatin1(UserKey(QByteArray::fromHex(c_SystemKey.toLatin1()), c_Tool).toHex())
                 .toUpper() })
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
}
