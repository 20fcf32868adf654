#include "common/localizedtexts.h"
#include "support/qtprinters.h"
#include "transports/udp/udpclient.h"
#include "transports/udp/udpdatagram.h"
#include "transports/udp/udprandom.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

const QByteArray c_LinkKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray c_TestMessage = "PROP => REM:STATE?\r\n";
constexpr int c_WaitMs = 10000;

// A module scripted datagram by datagram, to see exactly what the tool sends
// and to send what a well-behaved module would not.
class TRawModule
{
public:
    TRawModule()
    {
        m_Socket.setProxy(QNetworkProxy::NoProxy);
        m_Socket.bind(QHostAddress::LocalHost, 0);
    }

    quint16 Port() const { return m_Socket.localPort(); }
    QHostAddress ToolAddress() const { return m_ToolAddress; }
    quint16 ToolPort() const { return m_ToolPort; }
    const QByteArray& ToolKey() const { return m_ToolKey; }

    bool Receive(QByteArray& _datagram, int _waitMs = c_WaitMs)
    {
        if (!QTest::qWaitFor([this] { return m_Socket.hasPendingDatagrams(); }, _waitMs))
            return false;
        const QNetworkDatagram datagram = m_Socket.receiveDatagram();
        m_ToolAddress = datagram.senderAddress();
        m_ToolPort = quint16(datagram.senderPort());
        _datagram = datagram.data();
        return true;
    }
    // Takes the authentication request; the reply is up to the test.
    bool TakeAuthenticationRequest(int _waitMs = c_WaitMs)
    {
        QByteArray datagram;
        if (!Receive(datagram, _waitMs))
            return false;
        // A link closed before says goodbye first.
        if (UdpDatagram::IsDisconnectNotice(datagram) && !Receive(datagram, _waitMs))
            return false;
        const std::optional<QByteArray> key = UdpDatagram::ParseAuthenticationRequest(datagram);
        m_ToolKey = key.value_or(QByteArray());
        return key.has_value();
    }
    // The module goes away: its port is closed and the network says so.
    void Close() { m_Socket.close(); }
    bool Accept()
    {
        return TakeAuthenticationRequest()
            && Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_ToolKey));
    }
    std::optional<QByteArray> ReceivePayload(int _waitMs = c_WaitMs)
    {
        QByteArray datagram;
        if (!Receive(datagram, _waitMs))
            return std::nullopt;
        return UdpDatagram::ParseData(datagram, c_LinkKey);
    }
    bool Send(const QByteArray& _datagram)
    {
        return m_Socket.writeDatagram(_datagram, m_ToolAddress, m_ToolPort) == _datagram.size();
    }
    bool SendPayload(const QByteArray& _payload)
    {
        return Send(UdpDatagram::BuildData(_payload, c_LinkKey, UdpRandomDataNoise()));
    }

private:
    QUdpSocket m_Socket;
    QHostAddress m_ToolAddress;
    quint16 m_ToolPort = 0;
    QByteArray m_ToolKey;
};

class UdpClient : public ::testing::Test
{
protected:
    void Open(TUDPClient& _client)
    {
        TConnectorConfig config;
        config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        config.ModulePort = m_Module.Port();
        _client.Open(config);
    }
    bool WaitAuthenticated(TUDPClient& _client)
    {
        return QTest::qWaitFor([&] { return _client.IsAuthenticated(); }, c_WaitMs);
    }
    static bool WaitPayload(TUDPClient& _client, QByteArray& _payload)
    {
        return QTest::qWaitFor([&] { return _client.Read(_payload); }, c_WaitMs);
    }

    TRawModule m_Module;
};

TEST_F(UdpClient, OnlyTheModulesAddressAndPortAreHeard)
{
    TUDPClient client;
    Open(client);
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest());
    EXPECT_GE(m_Module.ToolPort(), 15000);
    EXPECT_LT(m_Module.ToolPort(), 16000);

    // A stranger answers first, with a key of its own. Had the tool taken it,
    // the module's own reply would count as data and the module's data would
    // not decipher.
    QUdpSocket stranger;
    stranger.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    const QByteArray otherKey = QByteArray(16, '\x42');
    stranger.writeDatagram(UdpDatagram::BuildAuthenticationReply(otherKey, m_Module.ToolKey()),
        m_Module.ToolAddress(), m_Module.ToolPort());
    ASSERT_TRUE(m_Module.Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_Module.ToolKey())));
    ASSERT_TRUE(WaitAuthenticated(client));
    stranger.writeDatagram(UdpDatagram::BuildData("forged\r\n", c_LinkKey, UdpRandomDataNoise()),
        m_Module.ToolAddress(), m_Module.ToolPort());
    ASSERT_TRUE(m_Module.SendPayload("genuine\r\n"));
    QByteArray payload;
    ASSERT_TRUE(WaitPayload(client, payload));
    EXPECT_EQ(payload, "genuine\r\n");
    EXPECT_FALSE(client.Read(payload)) << "the forged datagram was delivered";
}

TEST_F(UdpClient, RequestsAndRepliesTravelEnciphered)
{
    TUDPClient client;
    Open(client);
    ASSERT_TRUE(m_Module.Accept());
    ASSERT_TRUE(WaitAuthenticated(client));
    const QByteArray request(200, 'r');
    ASSERT_TRUE(client.Write(request, true));
    QByteArray datagram;
    ASSERT_TRUE(m_Module.Receive(datagram));
    EXPECT_EQ(datagram.size(), 2 + 208);
    EXPECT_GE(uint8_t(datagram.at(0)), 5);
    EXPECT_GE(uint8_t(datagram.at(1)), 5);
    EXPECT_EQ(UdpDatagram::ParseData(datagram, c_LinkKey), request);

    // A second authentication reply is data on an open link; this one
    // deciphers to an impossible length and is dropped.
    ASSERT_TRUE(m_Module.Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_Module.ToolKey())));
    ASSERT_TRUE(m_Module.SendPayload("reply\r\n"));
    QByteArray payload;
    ASSERT_TRUE(WaitPayload(client, payload));
    EXPECT_EQ(payload, "reply\r\n");
    EXPECT_FALSE(client.Read(payload));
    EXPECT_FALSE(client.Write(QByteArray(UdpDatagram::c_MaxPayloadSize + 1, 'x'), true));
}

TEST_F(UdpClient, KeepAliveIsSentOnceAndTheLinkFailsWhenItIsNotAnswered)
{
    TUDPClientOptions options;
    options.KeepAliveIdle = 100ms;
    options.FailureAfter = 400ms;
    TUDPClient client(options);
    Open(client);
    ASSERT_TRUE(m_Module.Accept());
    ASSERT_TRUE(WaitAuthenticated(client));
    EXPECT_EQ(m_Module.ReceivePayload(), c_TestMessage);
    // Repeating the keep-alive would restart its clock and hide the failure.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ConnectionFailed(); }, c_WaitMs));
    EXPECT_EQ(m_Module.ReceivePayload(0), std::nullopt);
    // A late answer revives the link.
    ASSERT_TRUE(m_Module.SendPayload("REM:STATE=1\r\nOK\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.ConnectionFailed(); }, c_WaitMs));
    QByteArray payload;
    EXPECT_FALSE(client.Read(payload)) << "a keep-alive's answer is not delivered";
}

TEST_F(UdpClient, NoKeepAliveWhileARequestWaitsForItsAnswer)
{
    TUDPClientOptions options;
    options.KeepAliveIdle = 100ms;
    options.FailureAfter = 600ms;
    TUDPClient client(options);
    Open(client);
    ASSERT_TRUE(m_Module.Accept());
    ASSERT_TRUE(WaitAuthenticated(client));
    // Unanswered requests keep coming, more often than the failure time: the
    // oldest one sets the clock, so the link still fails.
    int written = 0;
    for (; written < 100 && !client.ConnectionFailed(); ++written) {
        ASSERT_TRUE(client.Write("PROP => ID:UID?\r\n", true));
        QTest::qWait(100);
    }
    ASSERT_TRUE(client.ConnectionFailed());
    for (int i = 0; i < written; ++i)
        EXPECT_EQ(m_Module.ReceivePayload(), "PROP => ID:UID?\r\n");
    EXPECT_EQ(m_Module.ReceivePayload(0), std::nullopt) << "nothing else went out, no keep-alive";

    // The answer is delivered, and after it keep-alives resume.
    ASSERT_TRUE(m_Module.SendPayload("ID:UID=42\r\nOK\r\n"));
    QByteArray payload;
    ASSERT_TRUE(WaitPayload(client, payload));
    EXPECT_EQ(payload, "ID:UID=42\r\nOK\r\n");
    EXPECT_FALSE(client.ConnectionFailed());
    EXPECT_EQ(m_Module.ReceivePayload(), c_TestMessage);
}

TEST_F(UdpClient, HandshakeIsRetriedAfterThePeriodAndCloseSendsTheNotice)
{
    TUDPClientOptions options;
    options.AuthenticationRetry = 300ms;
    TUDPClient client(options);
    Open(client);
    const auto first = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest());
    const QByteArray firstKey = m_Module.ToolKey();
    // Unanswered: the next attempt comes no sooner than the period, with a new key.
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest());
    EXPECT_GE(std::chrono::steady_clock::now() - first, options.AuthenticationRetry);
    EXPECT_NE(m_Module.ToolKey(), firstKey);
    ASSERT_TRUE(m_Module.Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_Module.ToolKey())));
    ASSERT_TRUE(WaitAuthenticated(client));

    client.Close();
    EXPECT_FALSE(client.IsAuthenticated());
    QByteArray datagram;
    ASSERT_TRUE(m_Module.Receive(datagram));
    EXPECT_TRUE(UdpDatagram::IsDisconnectNotice(datagram)) << datagram.toHex().constData();
    EXPECT_FALSE(client.Write("late\r\n", true));
}

TEST_F(UdpClient, LoopCarriesOnAfterAnException)
{
    std::atomic<int> calls { 0 };
    TUDPClient client({}, [&calls] {
        if (calls.fetch_add(1) == 0)
            throw std::runtime_error("receiver failed");
    });
    Open(client);
    ASSERT_TRUE(m_Module.Accept());
    ASSERT_TRUE(WaitAuthenticated(client));
    ASSERT_TRUE(m_Module.SendPayload("one\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 1; }, c_WaitMs));
    ASSERT_TRUE(m_Module.SendPayload("two\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.load() == 2; }, c_WaitMs));
    QByteArray payload;
    ASSERT_TRUE(client.Read(payload));
    EXPECT_EQ(payload, "one\r\n");
    ASSERT_TRUE(client.Read(payload));
    EXPECT_EQ(payload, "two\r\n");
}

TEST_F(UdpClient, ANewLinkHandshakesAtOnceHoweverTheLastOneEnded)
{
    // The retry period is the module's 30 s; every wait below is far shorter.
    TUDPClientOptions options;
    options.KeepAliveIdle = 100ms;
    options.FailureAfter = 300ms;
    TUDPClient client(options);
    constexpr int c_AtOnceMs = 3000;

    // Handshake unanswered (a module that is not there yet): the user tries again.
    Open(client);
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest());
    client.Close();
    Open(client);
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest(c_AtOnceMs)) << "after an unanswered handshake";

    // Link up, then given up by the user (a refused password ends it so).
    ASSERT_TRUE(m_Module.Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_Module.ToolKey())));
    ASSERT_TRUE(WaitAuthenticated(client));
    client.Close();
    Open(client);
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest(c_AtOnceMs)) << "after a closed link";

    // Link up, then failed: the keep-alive is never answered.
    ASSERT_TRUE(m_Module.Send(UdpDatagram::BuildAuthenticationReply(c_LinkKey, m_Module.ToolKey())));
    ASSERT_TRUE(WaitAuthenticated(client));
    EXPECT_EQ(m_Module.ReceivePayload(), c_TestMessage);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ConnectionFailed(); }, c_WaitMs));
    EXPECT_TRUE(client.LinkError().isEmpty()) << "silence has no reason of its own";
    client.Close();
    Open(client);
    ASSERT_TRUE(m_Module.TakeAuthenticationRequest(c_AtOnceMs)) << "after a failed link";
}

TEST_F(UdpClient, AnUnknownHostOrAClosedPortIsTheLinksErrorAtOnce)
{
    // A port nobody listens on: the loopback interface answers with "port unreachable".
    QUdpSocket closed;
    closed.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(closed.bind(QHostAddress::LocalHost, 0));
    const quint16 closedPort = closed.localPort();
    closed.close();
    struct TCase
    {
        const char* Host;
        quint16 Port;
        QString Expected;
    };
    const TCase cases[] = {
        { "no-such-host.invalid", 6789, QStringLiteral("no-such-host.invalid") },
        { "127.0.0.1", closedPort,
            Tr(Texts::LinkRefused).arg(QStringLiteral("127.0.0.1:%1").arg(closedPort)) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host);
        TUDPClient client;
        TConnectorConfig config;
        config.ModuleIpAddress = QString::fromLatin1(c.Host);
        config.ModulePort = c.Port;
        client.Open(config);
        // Well within the first handshake's period: nobody waits for an answer that cannot come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, 3000));
        EXPECT_TRUE(client.LinkError().contains(c.Expected)) << client.LinkError().toStdString();
        EXPECT_FALSE(client.IsAuthenticated());
        EXPECT_FALSE(client.ConnectionFailed()) << "no link was up to fail";
        client.Close();
        EXPECT_TRUE(client.LinkError().isEmpty());
    }
}

TEST_F(UdpClient, AModuleGoneWhileConnectedFailsTheLinkOnTheNextWrite)
{
    // Detecting silence would take the module's 21 s.
    TUDPClient client;
    Open(client);
    ASSERT_TRUE(m_Module.Accept());
    ASSERT_TRUE(WaitAuthenticated(client));
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(m_Module.Port());
    m_Module.Close();
    ASSERT_TRUE(client.Write("PROP => ID:UID?\r\n", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ConnectionFailed(); }, 3000));
    EXPECT_EQ(client.LinkError(), Tr(Texts::LinkRefused).arg(endpoint));
    EXPECT_TRUE(client.IsAuthenticated()) << "failed, not closed: the owner decides";
}

} // namespace
