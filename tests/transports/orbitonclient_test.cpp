// The monitoring-server client against a server scripted packet by packet, to
// see exactly what the tool sends and to send what a well-behaved server would not.
#include "common/base64.h"
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "support/qtprinters.h"
#include "transports/monitoring/orbitonclient.h"
#include "transports/monitoring/orbitonpacket.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// Upper bound for waiting on the client's status or on server-side packets.
constexpr int c_WaitMs = 10000;
// The session the scripted server hands out after a login.
const QString c_Session = QStringLiteral("1234ABCD");
// The module address that Open passes, which the client must ask to link to.
const QString c_ModuleMac = QStringLiteral("00:11:22:33:44:55");

// One packet from the client whose tag checked: its raw text, the decoded tag and its items.
struct TReceived
{
    QString Packet;
    OrbitonPacket::TTag Tag;
    QList<OrbitonPacket::TItem> Items;
    std::optional<QString> Value(const char* _key) const
    {
        // Gives nullopt when the key is absent.
        return OrbitonPacket::Value(Items, QLatin1String(_key));
    }
    QByteArray Data() const
    {
        // A missing or undecodable REM item gives "?", so a comparison against expected bytes
        // fails.
        return Base64DecodeBytes(Value("REM").value_or(QString()).toLatin1()).value_or("?");
    }
};

// Plays the monitoring server by hand. Each Accept takes a new connection and resets the state
// kept per connection.
class TScriptedServer
{
public:
    TScriptedServer()
    {
        // With NoProxy, no application-wide proxy setting applies to the listening socket.
        m_Server.setProxy(QNetworkProxy::NoProxy);
        m_Server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 Port() const { return m_Server.serverPort(); }
    int Connections() const { return m_Connections; }

    bool Accept(int _waitMs = c_WaitMs)
    {
        if (!QTest::qWaitFor([this] { return m_Server.hasPendingConnections(); }, _waitMs))
            return false;
        // reset takes ownership of the new socket and deletes any earlier one.
        m_Socket.reset(m_Server.nextPendingConnection());
        // A new connection starts with an empty splitter, counter 0 and no session, so the next
        // packet built is numbered 1.
        m_Splitter.Clear();
        m_Counter = 0;
        m_Session = QString::fromLatin1(OrbitonPacket::c_NoSession);
        ++m_Connections;
        return true;
    }
    // The next packet from the tool; its tag must check.
    std::optional<TReceived> Next(int _waitMs = c_WaitMs)
    {
        std::optional<QString> packet;
        const bool arrived = QTest::qWaitFor(
            [&] {
                if (m_Socket && m_Socket->bytesAvailable())
                    m_Splitter.Append(m_Socket->readAll());
                packet = m_Splitter.Next();
                return packet.has_value();
            },
            _waitMs);
        if (!arrived)
            return std::nullopt;
        // The tag is checked with this server's keys. A failed check is both a test failure and
        // nullopt.
        const auto tag = OrbitonPacket::CheckCrcTag(*packet, m_Keys);
        EXPECT_TRUE(tag) << packet->toStdString();
        if (!tag)
            return std::nullopt;
        return TReceived { *packet, *tag, OrbitonPacket::Items(*packet) };
    }
    // The next packet that is not a test report.
    std::optional<TReceived> NextOtherThanTestReport(int _waitMs = c_WaitMs)
    {
        // One deadline for the whole loop, so skipping test reports cannot stretch the wait.
        QDeadlineTimer deadline(_waitMs);
        for (;;) {
            std::optional<TReceived> received = Next(int(deadline.remainingTime()));
            // A test report has LFQ but no REMCON. The login also has LFQ, so REMCON lets it
            // through.
            if (!received || !received->Value("LFQ") || received->Value("REMCON"))
                return received;
        }
    }
    QByteArray Packet(const QString& _payload, const QString& _session)
    {
        // The counter is incremented before it is used, so the first packet after Accept is number
        // 1.
        return OrbitonPacket::Build(_payload, ++m_Counter, _session, m_Keys, 0);
    }
    QByteArray Packet(const QString& _payload) { return Packet(_payload, m_Session); }
    bool Write(const QByteArray& _bytes)
    {
        if (!m_Socket || m_Socket->write(_bytes) != _bytes.size())
            return false;
        m_Socket->flush();
        return true;
    }
    bool Send(const QString& _payload) { return Write(Packet(_payload)); }
    QByteArray DataPacket(const QByteArray& _bytes)
    {
        // Module data travels as the base64 of the bytes in a REM item ending with '#'.
        return Packet(QStringLiteral("REM=") + QString::fromLatin1(*Base64EncodeBytes(_bytes)) + u'#');
    }
    // Accepts the connection, expects a REMCON login, then adopts c_Session and answers OK under
    // it.
    bool Login()
    {
        if (!Accept())
            return false;
        const std::optional<TReceived> login = Next();
        if (!login || !login->Value("REMCON"))
            return false;
        m_Session = c_Session;
        return Send(QStringLiteral("STATUS=OK#"));
    }
    bool Link()
    {
        const std::optional<TReceived> link = Next();
        // The link request must name exactly c_ModuleMac.
        if (!link || link->Value("REMLINK") != c_ModuleMac)
            return false;
        // Both in one piece: the tool must take them apart.
        return Write(Packet(QStringLiteral("STATUS=OK#")) + Packet(QStringLiteral("REMDEVICEPRESENT=1#")));
    }
    bool WaitClosed(int _waitMs = c_WaitMs)
    {
        // Discards anything the client still sends. Returns true once there is no socket or it is
        // unconnected.
        return QTest::qWaitFor(
            [this] {
                if (m_Socket && m_Socket->bytesAvailable())
                    m_Socket->readAll();
                return !m_Socket || m_Socket->state() == QAbstractSocket::UnconnectedState;
            },
            _waitMs);
    }
    bool HasPendingConnection(int _waitMs)
    {
        return QTest::qWaitFor([this] { return m_Server.hasPendingConnections(); }, _waitMs);
    }
    void SetKeys(const TOrbitonKeys& _keys) { m_Keys = _keys; }

private:
    QTcpServer m_Server;
    std::unique_ptr<QTcpSocket> m_Socket;
    OrbitonPacket::TSplitter m_Splitter { 1 << 20 };
    TOrbitonKeys m_Keys;
    uint16_t m_Counter = 0;
    // Packets built before a login use the no-session value.
    QString m_Session = QString::fromLatin1(OrbitonPacket::c_NoSession);
    int m_Connections = 0;
};

// Short retry times keep reconnects well inside c_WaitMs. The host address and version show up in
// the login as HID= and FW=7.
TOrbitonClientOptions ShortOptions()
{
    TOrbitonClientOptions options;
    options.ConnectRetry = 50ms;
    options.ConnectRetryMax = 200ms;
    options.LinkRetry = 50ms;
    options.HostMacAddress = QStringLiteral("aa:bb:cc:dd:ee:ff");
    options.RemoterVersion = QStringLiteral("7");
    return options;
}

class OrbitonClient : public ::testing::Test
{
protected:
    // The key settings are reset around each test, so keys set by one test do not reach the next.
    void SetUp() override { TOrbitonKeySettings::Reset(); }
    void TearDown() override { TOrbitonKeySettings::Reset(); }

    void Open(TOrbitonClient& _client, const QString& _moduleMac = c_ModuleMac)
    {
        TConnectorConfig config;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = m_Server.Port();
        // Shows up in the login packet as UID=0000.
        config.PartnerIdentifier = QStringLiteral("0000");
        config.ModuleMacAddress = _moduleMac;
        _client.Open(config);
    }
    static bool WaitStatus(TOrbitonClient& _client, TOrbitonClient::TConnectionStatus _status)
    {
        return QTest::qWaitFor([&] { return _client.ConnectionStatus() == _status; }, c_WaitMs);
    }
    // Runs Open, the login and the link in order. True only once the client reports
    // csConnectedToModule.
    bool Linked(TOrbitonClient& _client)
    {
        Open(_client);
        return m_Server.Login() && m_Server.Link()
            && WaitStatus(_client, TOrbitonClient::csConnectedToModule);
    }
    static QByteArray ReadAll(TOrbitonClient& _client, qsizetype _size)
    {
        QByteArray all;
        // The wait's result is ignored. Whatever has arrived is returned, so a short read shows up
        // as a mismatch in the caller's comparison.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                QByteArray piece;
                // Takes every piece that is ready on each poll.
                while (_client.Read(piece))
                    all += piece;
                return all.size() >= _size;
            },
            c_WaitMs));
        return all;
    }

    TScriptedServer m_Server;
};

} // namespace

TEST_F(OrbitonClient, LogsInLinksAndCarriesTheModulesText)
{
    TOrbitonClient client(ShortOptions());
    Open(client);
    ASSERT_TRUE(m_Server.Accept());
    const std::optional<TReceived> login = m_Server.Next();
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->Packet.startsWith(QStringLiteral(
        "HID=aa:bb:cc:dd:ee:ff#REMCON=1#UID=0000#TMPV=1.00#GID=#FW=7#HW=Remoter#LFQ=60#CRC=")));
    // The first packet of a connection is number 1 and carries the all-zero session.
    EXPECT_EQ(login->Tag.Counter, 1);
    EXPECT_EQ(login->Tag.Session, QStringLiteral("00000000"));
    ASSERT_TRUE(WaitStatus(client, TOrbitonClient::csWaitingForHandshake));

    // Built by hand with c_Session, because Login was not used and the server's own session is
    // still the no-session value.
    ASSERT_TRUE(m_Server.Write(m_Server.Packet(QStringLiteral("STATUS=OK#"), c_Session)));
    const std::optional<TReceived> link = m_Server.Next();
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->Packet.startsWith(QStringLiteral("REMLINK=00:11:22:33:44:55#CRC=")));
    EXPECT_EQ(link->Tag.Counter, 2);
    EXPECT_EQ(link->Tag.Session, c_Session);
    // The client refuses data until the module link is confirmed.
    EXPECT_FALSE(client.Write("too early\r\n"));
    ASSERT_TRUE(m_Server.Write(m_Server.Packet(QStringLiteral("STATUS=OK#"), c_Session)
        + m_Server.Packet(QStringLiteral("REMDEVICEPRESENT=1#"), c_Session)));
    ASSERT_TRUE(WaitStatus(client, TOrbitonClient::csConnectedToModule));

    // 241 bytes go in two packets of 240 and 1.
    const QByteArray request = QByteArray(239, 'A') + "\r\n";
    ASSERT_TRUE(client.Write(request));
    const std::optional<TReceived> first = m_Server.Next();
    const std::optional<TReceived> second = m_Server.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Data(), request.left(240));
    EXPECT_EQ(second->Data(), request.mid(240));
    // Data packets are numbered one after the other.
    EXPECT_EQ(second->Tag.Counter, first->Tag.Counter + 1);

    // A reply of two packets, fed a few bytes at a time: packets cut between
    // reads and a terminator cut in two.
    const QByteArray reply
        = m_Server.DataPacket("Version:HW_Description=Veridan") + m_Server.DataPacket("\r\nOK\r\n");
    // 7-byte pieces with a 1 ms pause between them, so the client gets many separate reads.
    for (qsizetype at = 0; at < reply.size(); at += 7) {
        ASSERT_TRUE(m_Server.Write(reply.mid(at, 7)));
        QTest::qWait(1);
    }
    // 30 bytes from the first packet plus 6 from the second.
    EXPECT_EQ(ReadAll(client, 36), "Version:HW_Description=Veridan\r\nOK\r\n");
}

TEST_F(OrbitonClient, ARefusalBlocksAndStopsTheAttempts)
{
    // A refusal at login (UNAUTHORIZED) and one at link time (ACCESS DENIED).
    for (const bool atLogin : { true, false }) {
        SCOPED_TRACE(atLogin);
        TOrbitonClient client(ShortOptions());
        Open(client);
        if (atLogin) {
            ASSERT_TRUE(m_Server.Accept());
            ASSERT_TRUE(m_Server.Next());
            ASSERT_TRUE(m_Server.Send(QStringLiteral("STATUS=UNAUTHORIZED#")));
        } else {
            ASSERT_TRUE(m_Server.Login());
            // This packet is the link request, which gets the refusal.
            ASSERT_TRUE(m_Server.Next());
            ASSERT_TRUE(m_Server.Send(QStringLiteral("STATUS=ACCESS DENIED#")));
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.Blocked(); }, c_WaitMs));
        EXPECT_TRUE(m_Server.WaitClosed());
        // Many connect periods later, still no new attempt.
        EXPECT_FALSE(m_Server.HasPendingConnection(300));
        EXPECT_TRUE(client.Blocked());
    }
}

TEST_F(OrbitonClient, AnUnavailableModuleEndsTheAttemptAfterABoundedRetry)
{
    // Each case is the status sent, the expected link error text, and whether ConnectionFailed
    // must rise on the first answer. ALREADY CONNECTED does not check it.
    const std::tuple<const char*, const TLocalizedText*, bool> cases[] = {
        { "DEVICE OFFLINE", &Texts::OrbitonModuleOffline, true },
        { "BUSY", &Texts::OrbitonModuleBusy, true },
        { "ALREADY CONNECTED", &Texts::OrbitonAlreadyConnected, false },
    };
    for (const auto& [status, text, failed] : cases) {
        SCOPED_TRACE(status);
        TOrbitonClientOptions options = ShortOptions();
        // Three link attempts, matching the three answers the loop sends.
        options.LinkAttempts = 3;
        TOrbitonClient client(options);
        Open(client);
        ASSERT_TRUE(m_Server.Login());
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Skips any test reports sent between link requests.
            const std::optional<TReceived> link = m_Server.NextOtherThanTestReport();
            ASSERT_TRUE(link && link->Value("REMLINK")) << attempt;
            // No link error before the attempts run out.
            EXPECT_TRUE(client.LinkError().isEmpty());
            ASSERT_TRUE(m_Server.Send(QStringLiteral("STATUS=") + QLatin1String(status) + u'#'));
            // Offline and busy say so while the server is asked again.
            if (attempt == 0 && failed) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return client.ConnectionFailed(); }, c_WaitMs));
            }
        }
        // After the last allowed attempt, the link error becomes the case's localized text.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.LinkError() == Tr(*text); }, c_WaitMs));
        EXPECT_NE(client.ConnectionStatus(), TOrbitonClient::csConnectedToModule);
        EXPECT_TRUE(m_Server.WaitClosed());
        // The link is asked for again later, and a module back clears the complaint.
        ASSERT_TRUE(m_Server.Login());
        ASSERT_TRUE(m_Server.Link());
        ASSERT_TRUE(WaitStatus(client, TOrbitonClient::csConnectedToModule));
        EXPECT_TRUE(client.LinkError().isEmpty());
        EXPECT_FALSE(client.ConnectionFailed());
    }
}

TEST_F(OrbitonClient, ServerComplaintsStartANewSession)
{
    const char* complaints[]
        = { "STATUS=INVALID SESSION#", "STATUS=CRC ERROR#", "STATUS=INVALID MESSAGE#", nullptr };
    for (const char* complaint : complaints) {
        SCOPED_TRACE(complaint ? complaint : "a status of another session");
        TOrbitonClient client(ShortOptions());
        ASSERT_TRUE(Linked(client));
        if (complaint) {
            ASSERT_TRUE(m_Server.Send(QLatin1String(complaint)));
        } else {
            ASSERT_TRUE(
                m_Server.Write(m_Server.Packet(QStringLiteral("STATUS=OK#"), QStringLiteral("99999999"))));
        }
        ASSERT_TRUE(m_Server.WaitClosed());
        ASSERT_TRUE(m_Server.Accept());
        const std::optional<TReceived> login = m_Server.Next();
        ASSERT_TRUE(login && login->Value("REMCON"));
        // After the complaint the client logs in afresh with the all-zero session.
        EXPECT_EQ(login->Tag.Session, QStringLiteral("00000000"));
    }
}

TEST_F(OrbitonClient, BadPacketsAreDroppedAndAFloodDropsTheStream)
{
    TOrbitonClientOptions options = ShortOptions();
    // 16 KiB, so the 20000 bytes without a terminator sent below overflow it.
    options.ProcessBufferCapacity = 16 * 1024;
    TOrbitonClient client(options);
    ASSERT_TRUE(Linked(client));
    ASSERT_TRUE(client.Write("PROP => A?\r\n"));
    ASSERT_TRUE(m_Server.Next());
    // A tag of other agreed values, then module data too large for the buffer:
    // neither reaches the reader, and the link stays.
    TOrbitonKeys other;
    // Keys that differ from the defaults. The stranger only builds a packet, which is sent on
    // m_Server's socket.
    other.Seed = 1;
    TScriptedServer stranger;
    stranger.SetKeys(other);
    ASSERT_TRUE(m_Server.Write(stranger.Packet(QStringLiteral("REM=QQ==#"), c_Session)));
    // One byte more than the client's data buffer holds.
    ASSERT_TRUE(
        m_Server.Write(m_Server.DataPacket(QByteArray(TOrbitonClient::c_ProcessDataBufferSize + 1, 'x'))));
    ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("A=1\r\nOK\r\n")));
    // Only the good data packet reaches the reader.
    EXPECT_EQ(ReadAll(client, 9), "A=1\r\nOK\r\n");
    EXPECT_EQ(client.ConnectionStatus(), TOrbitonClient::csConnectedToModule);

    // No terminator for longer than the buffer: the stream is given up and a new login follows.
    ASSERT_TRUE(m_Server.Write(QByteArray(20000, 'z')));
    ASSERT_TRUE(m_Server.WaitClosed());
    ASSERT_TRUE(m_Server.Accept());
    const std::optional<TReceived> login = m_Server.Next();
    EXPECT_TRUE(login && login->Value("REMCON"));
}

TEST_F(OrbitonClient, AnUnansweredLoginIsRetriedOnANewConnection)
{
    TOrbitonClientOptions options = ShortOptions();
    // The server reads the login and never answers. After 100 ms the client must close and log in
    // again.
    options.ServerAnswerWait = 100ms;
    TOrbitonClient client(options);
    Open(client);
    ASSERT_TRUE(m_Server.Accept());
    ASSERT_TRUE(m_Server.Next());
    ASSERT_TRUE(m_Server.WaitClosed());
    ASSERT_TRUE(m_Server.Login());
    ASSERT_TRUE(m_Server.Link());
    EXPECT_TRUE(WaitStatus(client, TOrbitonClient::csConnectedToModule));
}

TEST_F(OrbitonClient, TestReportsAndPingsKeepTheLinkAndNeverAnswerARequest)
{
    TOrbitonClientOptions options = ShortOptions();
    // The test report (150 ms) comes before the ping (200 ms). ReplyWait of 5 s outlasts the 600
    // ms silence below.
    options.TestMessageIdle = 150ms;
    options.PingIdle = 200ms;
    options.ReplyWait = 5s;
    TOrbitonClient client(options);
    ASSERT_TRUE(Linked(client));

    // Linked and silent: a test report, then a ping of the module.
    const std::optional<TReceived> report = m_Server.Next();
    ASSERT_TRUE(report);
    // A test report carries LFQ=60.
    EXPECT_EQ(report->Value("LFQ"), QStringLiteral("60"));
    const std::optional<TReceived> ping = m_Server.NextOtherThanTestReport();
    ASSERT_TRUE(ping);
    // The ping reads the module's Version:HW_Description.
    EXPECT_EQ(ping->Data(), "PROP => Version:HW_Description?\r\n");

    // A request made while the ping waits goes out only after its answer,
    // and the ping's answer is not the request's.
    ASSERT_TRUE(client.Write("PROP => B?\r\n"));
    // For 300 ms only test reports may arrive, because the ping is still waiting for its answer.
    EXPECT_FALSE(m_Server.NextOtherThanTestReport(300));
    ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("Version:HW_Description=V\r\nOK\r\n")));
    const std::optional<TReceived> request = m_Server.NextOtherThanTestReport();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Data(), "PROP => B?\r\n");
    QByteArray data;
    // The ping's answer is not handed to the reader.
    EXPECT_FALSE(client.Read(data));

    // While the request waits for its answer, no ping, however long it takes.
    EXPECT_FALSE(m_Server.NextOtherThanTestReport(600));
    ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("B=1\r\nOK\r\n")));
    EXPECT_EQ(ReadAll(client, 9), "B=1\r\nOK\r\n");
    const std::optional<TReceived> next = m_Server.NextOtherThanTestReport();
    ASSERT_TRUE(next);
    // Once the request is answered, pinging starts again.
    EXPECT_EQ(next->Data(), "PROP => Version:HW_Description?\r\n");
}

TEST_F(OrbitonClient, MalformedSettingsAndIdentifiersAreTheLinksErrorAtOnce)
{
    // A malformed seed must be named as the setting without showing its value, and no connection
    // may be made.
    TOrbitonKeySettings::SetTexts(QStringLiteral("12345"), QString(), QString());
    {
        TOrbitonClient client(ShortOptions());
        Open(client);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, c_WaitMs));
        EXPECT_TRUE(client.LinkError().contains(QStringLiteral("[Monitoring] Seed")));
        EXPECT_FALSE(client.LinkError().contains(QStringLiteral("12345")));
        EXPECT_FALSE(m_Server.HasPendingConnection(200));
    }
    TOrbitonKeySettings::Reset();
    TOrbitonClient client(ShortOptions());
    // An address containing '#' and an extra item is refused before any connection.
    Open(client, QStringLiteral("00:11#LFQ=0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, c_WaitMs));
    EXPECT_FALSE(m_Server.HasPendingConnection(200));
}

TEST_F(OrbitonClient, NoAgreedValueNorModuleSecretReachesTheLog)
{
    const QString tagKey = QStringLiteral("C0FFEE0102030405060708090A0B");
    const QString tag = QStringLiteral("5EC2E7AB0DE5F1");
    TOrbitonKeySettings::SetTexts(QStringLiteral("7A3C"), tagKey, tag);
    // The server uses the same keys as the client, so the handshake succeeds with them.
    m_Server.SetKeys(*TOrbitonKeySettings::Current());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString configuration = dir.filePath(QStringLiteral("debug.ini"));
    {
        QFile file(configuration);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Turns on logging and expert mode through the configuration file.
        file.write("[Debug]\nLogging=1\nExpert.Mode=1\n");
    }
    auto logger = std::make_unique<TLogger>(
        dir.path(), QStringLiteral("orbiton.log"), QString(), configuration, TLogStartFacts());
    g_Logger = logger.get();
    const QByteArray secret = "PROP => PERM:AP1=Sesame42\r\n";
    {
        TOrbitonClient client(ShortOptions());
        ASSERT_TRUE(Linked(client));
        ASSERT_TRUE(client.Write(secret));
        const std::optional<TReceived> request = m_Server.Next();
        ASSERT_TRUE(request);
        ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("PERM:AP1=Sesame42\r\nOK\r\n")));
        // 19 bytes for "PERM:AP1=Sesame42\r\n" plus 4 for "OK\r\n".
        EXPECT_EQ(ReadAll(client, 23), "PERM:AP1=Sesame42\r\nOK\r\n");
    }
    // Cleared before the logger is destroyed.
    g_Logger = nullptr;
    logger.reset();
    QFile file(dir.filePath(QStringLiteral("orbiton.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    EXPECT_TRUE(log.contains("Handshaking with Server"));
    for (const QByteArray& needle : { tagKey.toLatin1(), tag.toLatin1(), QByteArray("Sesame42"),
             *Base64EncodeBytes(secret), *Base64EncodeBytes("PERM:AP1=Sesame42\r\nOK\r\n") })
        EXPECT_FALSE(log.toUpper().contains(needle.toUpper())) << needle.toStdString();
}

TEST_F(OrbitonClient, AFaultInTheLoopDropsTheSocketAndTheLinkComesBack)
{
    std::atomic<int> calls { 0 };
    TOrbitonClient client(ShortOptions(), [&calls] {
        // The hook throws only on its first call. The counter keeps counting after that.
        if (calls.fetch_add(1) == 0)
            throw std::runtime_error("receiver failed");
    });
    ASSERT_TRUE(Linked(client));
    ASSERT_TRUE(client.Write("PROP => A?\r\n"));
    ASSERT_TRUE(m_Server.Next());
    ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("A=1\r\nOK\r\n")));
    // The fault costs the connection, not the client: it logs in and links again.
    ASSERT_TRUE(m_Server.WaitClosed());
    ASSERT_TRUE(m_Server.Login());
    ASSERT_TRUE(m_Server.Link());
    ASSERT_TRUE(WaitStatus(client, TOrbitonClient::csConnectedToModule));
    ASSERT_TRUE(client.Write("PROP => B?\r\n"));
    const std::optional<TReceived> request = m_Server.Next();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->Data(), "PROP => B?\r\n");
    ASSERT_TRUE(m_Server.Write(m_Server.DataPacket("B=1\r\nOK\r\n")));
    EXPECT_EQ(ReadAll(client, 9), "B=1\r\nOK\r\n");
    // Exactly two calls, the first of which threw.
    EXPECT_EQ(calls.load(), 2);
}
