// The cloud client against a service scripted message by message on the
// loopback interface, to see exactly what the tool sends and to send what a
// well-behaved service would not.
#include "common/localizedtexts.h"
#include "common/version.h"
#include "support/qtprinters.h"
#include "transports/cloud/cloudframe.h"
#include "transports/cloud/cloudframesplitter.h"
#include "transports/cloud/cloudlogin.h"
#include "transports/cloud/tcpclient.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Upper bound for most waits here; a wait ends as soon as its condition holds.
constexpr int c_WaitMs = 10000;
const QString c_AuthText = QStringLiteral("K7Q");
const QString c_Device = QStringLiteral("01:02:03:04:05:06");
// The client and the scripted service share these values, so the service can compute the expected
// challenge answer.
const CloudLogin::TSeeds c_Seeds { "12345678", "9ABCDEF0" };

// Accepts one tool connection at a time and splits what arrives into frame bodies; everything is
// polled from the test thread through qWaitFor.
class TRawService
{
public:
    TRawService()
    {
        // No proxy is used for the listening socket, so only a direct loopback connection reaches
        // it.
        m_Server.setProxy(QNetworkProxy::NoProxy);
        m_Server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 Port() const { return m_Server.serverPort(); }

    // The reset deletes any earlier socket, and the splitter is cleared so a partial frame from
    // the old connection cannot join the new one.
    bool Accept(int _waitMs = c_WaitMs)
    {
        if (!QTest::qWaitFor([this] { return m_Server.hasPendingConnections(); }, _waitMs))
            return false;
        m_Socket.reset(m_Server.nextPendingConnection());
        m_Splitter.Clear();
        return true;
    }
    // Each poll appends all unread bytes; one call returns one body even if several frames have
    // arrived. It returns nullopt without a socket or when time runs out.
    std::optional<QByteArray> Receive(int _waitMs = c_WaitMs)
    {
        QByteArray body;
        const auto next = [&] {
            if (!m_Socket)
                return false;
            m_Splitter.Append(m_Socket->readAll());
            return m_Splitter.Next(body) == TCloudFrameSplitter::nxBody;
        };
        if (!QTest::qWaitFor(next, _waitMs))
            return std::nullopt;
        return body;
    }
    void Send(const QByteArray& _body) { SendRaw(CloudFrame::Build(_body)); }
    // Sends bytes unframed, for input a well-behaved service would not send.
    void SendRaw(const QByteArray& _bytes)
    {
        m_Socket->write(_bytes);
        m_Socket->flush();
    }
    // One flushed piece at a time, with a pause, so the tool reads them apart.
    void SendInPieces(const QByteArray& _bytes, qsizetype _piece)
    {
        for (qsizetype at = 0; at < _bytes.size(); at += _piece) {
            SendRaw(_bytes.mid(at, _piece));
            QTest::qWait(1);
        }
    }
    // Also true when no connection was ever accepted.
    bool ToolClosed(int _waitMs = c_WaitMs)
    {
        return QTest::qWaitFor(
            [this] { return !m_Socket || m_Socket->state() == QAbstractSocket::UnconnectedState; }, _waitMs);
    }
    void Drop()
    {
        if (m_Socket)
            m_Socket->abort();
    }
    // The whole login as a service that knows the module and the agreed text.
    // Returns the identification request.
    QByteArray LogIn(const QByteArray& _sid = "1A2B3C4D")
    {
        // If no identification arrives, an empty text is returned and the login script still runs;
        // EXPECT rather than ASSERT lets the steps go on after a mismatch.
        const QByteArray identify = Receive().value_or(QByteArray());
        Send("SRSID=" + _sid);
        EXPECT_EQ(Receive(), std::optional<QByteArray>("SRDEVID=" + c_Device.toUtf8()));
        Send("SRDEVSEED=" + c_Seeds.First + "," + c_Seeds.Second);
        EXPECT_EQ(Receive(),
            std::optional<QByteArray>("SRCAUTH=" + CloudLogin::ChallengeAnswer(c_AuthText, c_Seeds)));
        Send("SRSTATUS=0");
        EXPECT_EQ(Receive(), std::optional<QByteArray>("SROPENECHO=CM"));
        Send("SRSTATUS=0");
        EXPECT_EQ(Receive(), std::optional<QByteArray>("SROPEN=ST"));
        Send("SRSTATUS=0");
        return identify;
    }

private:
    QTcpServer m_Server;
    std::unique_ptr<QTcpSocket> m_Socket;
    TCloudFrameSplitter m_Splitter;
};

TTCPClientOptions ShortPeriods()
{
    TTCPClientOptions options;
    options.ConnectTimeout = 2000ms;
    options.ReconnectDelay = 100ms;
    options.ReplyTimeout = 300ms;
    // Long enough that no ping happens unless a test lowers it.
    options.PingIdle = 60s;
    options.PingAnswerTimeout = 300ms;
    return options;
}

class TcpClient : public ::testing::Test
{
protected:
    void Open(const TTCPClientOptions& _options = ShortPeriods(), const QString& _authText = c_AuthText)
    {
        // Replacing m_Client destroys any earlier client first.
        m_Client = std::make_unique<TTCPClient>(_options);
        m_Client->Open(QStringLiteral("127.0.0.1"), m_Service.Port(), c_Device, true, _authText);
    }
    bool WaitAuthenticated()
    {
        return QTest::qWaitFor([this] { return m_Client->IsAuthenticated(); }, c_WaitMs);
    }
    void OpenAndLogIn(const TTCPClientOptions& _options = ShortPeriods())
    {
        Open(_options);
        ASSERT_TRUE(m_Service.Accept());
        m_Service.LogIn();
        ASSERT_TRUE(WaitAuthenticated());
    }
    std::optional<QByteArray> ReadCM()
    {
        QByteArray data;
        if (!QTest::qWaitFor([&] { return m_Client->ReadFromCM(data); }, c_WaitMs))
            return std::nullopt;
        return data;
    }

    TRawService m_Service;
    std::unique_ptr<TTCPClient> m_Client;
};

} // namespace

TEST_F(TcpClient, LogsInThenCarriesModuleDataWhateverItHolds)
{
    Open();
    ASSERT_TRUE(m_Service.Accept());
    // With no earlier session the identification carries 00000000; after a lost session it carries
    // the last SID.
    EXPECT_EQ(m_Service.LogIn(), "SRID=CLIENT,00000000,VERIDAN,V" + TBuildVersion::Text().toUtf8());
    ASSERT_TRUE(WaitAuthenticated());
    EXPECT_EQ(m_Client->Sid(), "1A2B3C4D");
    EXPECT_TRUE(m_Client->LinkError().isEmpty());

    ASSERT_TRUE(m_Client->WriteToCM("CMPROP => Version:HW_Description?\r\n"));
    // The body arrives exactly as written, with its CM tag.
    EXPECT_EQ(m_Service.Receive(), std::optional<QByteArray>("CMPROP => Version:HW_Description?\r\n"));

    // The acknowledgement, then module data holding the service's words, a reply far longer than
    // one read, a character of two bytes: all of it byte by byte, with a ping answer and a service
    // notice between, which are no module data.
    const QByteArray tricky = "Version:HW_Description=Veridan CMOK SRSTATUS=1 SROPENECHO=FAILED\r\nOK\r\n";
    // 3000 bytes plus a two-byte é plus 6 bytes of line ends give a 3008-byte reply.
    const QByteArray longReply = QByteArray(3000, 'x') + QStringLiteral("é\r\nOK\r\n").toUtf8();
    const QByteArray stream = CloudFrame::Build("CMOK") + CloudFrame::Build("CM" + tricky)
        + CloudFrame::Build("SRPING=90") + CloudFrame::Build("SRNOTICE=maintenance")
        + CloudFrame::Build("CM" + longReply) + CloudFrame::Build("STSTATE=1");
    // The first 200 bytes go one at a time and the rest in 700-byte pieces, so frames are cut at
    // every position early on, and the long reply spans several reads.
    m_Service.SendInPieces(stream.left(200), 1);
    m_Service.SendInPieces(stream.mid(200), 700);
    // The acknowledgement CMOK is not handed out as data, and the CM tag is removed from what
    // ReadCM returns.
    EXPECT_EQ(ReadCM(), std::optional<QByteArray>(tricky));
    EXPECT_EQ(ReadCM(), std::optional<QByteArray>(longReply));
    QByteArray second;
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Client->ReadFromST(second); }, c_WaitMs));
    // An ST message comes back whole, tag included.
    EXPECT_EQ(second, "STSTATE=1");
    QByteArray more;
    // Nothing remains: the ping answer and the notice were not passed on as module data.
    EXPECT_FALSE(m_Client->ReadFromCM(more));
    EXPECT_TRUE(m_Client->IsAuthenticated());

    // The second stream goes out with its tag too.
    ASSERT_TRUE(m_Client->WriteToST("STX"));
    EXPECT_EQ(m_Service.Receive(), std::optional<QByteArray>("STX"));
}

TEST_F(TcpClient, WritesAreRefusedUntilTheLoginHasEnded)
{
    Open();
    // Refused before any connection exists.
    EXPECT_FALSE(m_Client->WriteToCM("CMbefore"));
    ASSERT_TRUE(m_Service.Accept());
    ASSERT_TRUE(m_Service.Receive());
    // Half-way through the login a worker's write is refused; the login's reply is not lost to it.
    EXPECT_FALSE(m_Client->WriteToCM("CMduring"));
    m_Service.Send("SRSID=1A2B3C4D");
    // The refused write did not disturb the login: its next step proceeds.
    EXPECT_EQ(m_Service.Receive(), std::optional<QByteArray>("SRDEVID=" + c_Device.toUtf8()));
}

TEST_F(TcpClient, RefusalsEndTheAttemptWithTheirReason)
{
    const struct
    {
        // The refusal answers request Step + 1, e.g. Step 1 answers SRSID and then refuses the
        // device identification with SRSTATUS=4.
        int Step; // replies given before the refusal
        QByteArray Refusal;
        QString Reason;
    } cases[] = {
        { 1, "SRSTATUS=4", Tr(Texts::CloudUnknownDevice).arg(c_Device) },
        { 2, "SRSTATUS=1", Tr(Texts::CloudLoginRefused) },
        { 3, "SROPENECHO=FAILED", Tr(Texts::CloudModuleOffline).arg(c_Device) },
        { 3, "SRSTATUS=2", Tr(Texts::CloudModuleBusy).arg(c_Device) },
        { 3, "SRSTATUS=3", Tr(Texts::CloudModuleBusy).arg(c_Device) },
        { 4, "SRSTATUS=7", Tr(Texts::CloudServiceRefused).arg(QStringLiteral("SRSTATUS=7")) },
    };
    const QByteArray replies[]
        = { "SRSID=1A2B3C4D", "SRDEVSEED=12345678,9ABCDEF0", "SRSTATUS=0", "SRSTATUS=0" };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refusal.constData());
        Open();
        ASSERT_TRUE(m_Service.Accept());
        for (int i = 0; i < c.Step; ++i) {
            ASSERT_TRUE(m_Service.Receive());
            m_Service.Send(replies[i]);
        }
        ASSERT_TRUE(m_Service.Receive());
        m_Service.Send(c.Refusal);
        // The reason is the last refusal's text; for an unknown status it includes the raw reply.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_Client->LinkError() == c.Reason; }, c_WaitMs))
            << m_Client->LinkError().toStdString();
        EXPECT_TRUE(m_Service.ToolClosed());
        EXPECT_FALSE(m_Client->IsAuthenticated());
        // A refusal ends the attempt with a reason but is not counted as a connection failure.
        EXPECT_FALSE(m_Client->ConnectionFailed());
        // The service is asked again after the delay; the reason stays until it lets the tool in.
        ASSERT_TRUE(m_Service.Accept());
        m_Service.LogIn();
        ASSERT_TRUE(WaitAuthenticated());
        EXPECT_TRUE(m_Client->LinkError().isEmpty());
        // Each case starts with a new client; the service keeps listening.
        m_Client.reset();
    }
}

TEST_F(TcpClient, ALoginStepWithoutASensibleReplyIsTriedAgainOnANewConnection)
{
    Open();
    ASSERT_TRUE(m_Service.Accept());
    ASSERT_TRUE(m_Service.Receive());
    // No reply: the socket is dropped after the reply time-out and the next attempt starts afresh.
    EXPECT_TRUE(m_Service.ToolClosed());
    // A reply that makes no sense to the step: the same.
    ASSERT_TRUE(m_Service.Accept());
    ASSERT_TRUE(m_Service.Receive());
    m_Service.Send("SRHELLO=1");
    EXPECT_TRUE(m_Service.ToolClosed());
    ASSERT_TRUE(m_Service.Accept());
    // No login has finished yet, so the identification still carries 00000000.
    EXPECT_EQ(m_Service.LogIn(), "SRID=CLIENT,00000000,VERIDAN,V" + TBuildVersion::Text().toUtf8());
    EXPECT_TRUE(WaitAuthenticated());
    EXPECT_TRUE(m_Client->LinkError().isEmpty());
}

TEST_F(TcpClient, ALostSessionIsAFailureAndTheNextLoginPresentsItsIdentifier)
{
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn());
    // Aborting the socket ends an authenticated session from the service side.
    m_Service.Drop();
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Client->ConnectionFailed(); }, c_WaitMs));
    EXPECT_FALSE(m_Client->IsAuthenticated());
    // Writes are refused until the next login ends.
    EXPECT_FALSE(m_Client->WriteToCM("CMlost"));
    ASSERT_TRUE(m_Service.Accept());
    EXPECT_EQ(m_Service.LogIn("5E6F7A8B"), "SRID=CLIENT,1A2B3C4D,VERIDAN,V" + TBuildVersion::Text().toUtf8());
    ASSERT_TRUE(WaitAuthenticated());
    EXPECT_FALSE(m_Client->ConnectionFailed());
    // The new session's SID replaces the old one.
    EXPECT_EQ(m_Client->Sid(), "5E6F7A8B");
}

TEST_F(TcpClient, FailureNoticesOfTheServiceAndSilenceAfterAPingEndTheSession)
{
    TTCPClientOptions options = ShortPeriods();
    options.PingIdle = 100ms;
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn(options));
    // An idle link is pinged; an answer keeps it.
    EXPECT_EQ(m_Service.Receive(), std::optional<QByteArray>("SRPING=90"));
    m_Service.Send("SRPING=90");
    EXPECT_EQ(m_Service.Receive(), std::optional<QByteArray>("SRPING=90"));
    EXPECT_TRUE(m_Client->IsAuthenticated());
    // Silence after a ping fails the link.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Client->ConnectionFailed(); }, c_WaitMs));
    EXPECT_TRUE(m_Service.ToolClosed());

    ASSERT_TRUE(m_Service.Accept());
    m_Service.LogIn();
    ASSERT_TRUE(WaitAuthenticated());
    // A status notice sent after login also ends the session.
    m_Service.Send("SRSTATUS=1");
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Client->ConnectionFailed(); }, c_WaitMs));
    EXPECT_TRUE(m_Service.ToolClosed());
}

TEST_F(TcpClient, TooMuchDataWithoutAMessageEndOpensTheLinkAfresh)
{
    TTCPClientOptions options = ShortPeriods();
    options.ReceiveCap = 4096;
    ASSERT_NO_FATAL_FAILURE(OpenAndLogIn(options));
    // The raw bytes start a CM message that never ends; over 5000 bytes pass the 4096-byte cap.
    m_Service.SendRaw("\x1a"
                      "CM"
        + QByteArray(5000, 'z'));
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Client->ConnectionFailed(); }, c_WaitMs));
    EXPECT_TRUE(m_Service.ToolClosed());
    // The client opens a new connection afterwards.
    ASSERT_TRUE(m_Service.Accept());
}

TEST_F(TcpClient, LinksThatCannotWorkSayWhyAtOnce)
{
    // A malformed agreed text: named, and nothing is connected.
    Open(ShortPeriods(), QStringLiteral("k7"));
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_Client->LinkError() == Tr(Texts::CloudAuthTextInvalid); }, c_WaitMs));
    // No connection is attempted when the agreed text is rejected.
    EXPECT_FALSE(m_Service.Accept(300));
    m_Client.reset();

    // Nobody listens at the port.
    quint16 closed = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // The probe leaves scope and closes, so nothing listens at this port.
        closed = probe.serverPort();
    }
    m_Client = std::make_unique<TTCPClient>(ShortPeriods());
    m_Client->Open(QStringLiteral("127.0.0.1"), closed, c_Device, true, c_AuthText);
    // The reason names the host and port that refused.
    const QString refused = Tr(Texts::LinkRefused).arg(QStringLiteral("127.0.0.1:%1").arg(closed));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_Client->LinkError() == refused; }, c_WaitMs))
        << m_Client->LinkError().toStdString();
    // Closing forgets the reason.
    m_Client->Close();
    EXPECT_TRUE(m_Client->LinkError().isEmpty());
}
