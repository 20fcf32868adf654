// The connection manager over the real direct IP transport on the loopback interface: how soon a
// new link comes up after a refused password or a failed link, and that a link which cannot work
// ends the attempt at once with its reason.
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/udpmoduleendpoint.h"
#include "support/qtprinters.h"
#include "transports/udp/udpconnector.h"

#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;
using TSteadyTime = std::chrono::steady_clock;

constexpr int c_WaitMs = 10000;
// The module's handshake period; anything that waits for it shows as seconds.
constexpr std::chrono::milliseconds c_AuthenticationRetry = 30s;
// What "at once" means on a loaded machine: far below the handshake period.
constexpr std::chrono::milliseconds c_AtOnce = 1s;

// The simulated module's answers behind a direct IP endpoint served by this (the GUI) thread.
class ConnectionFailure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        m_Events.SetLocalized(true);
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        m_Endpoint = std::make_unique<TUDPModuleEndpoint>(QHostAddress::LocalHost, 0, QByteArray());
        ASSERT_TRUE(m_Endpoint->Start(&error)) << error.toStdString();
        m_Endpoint->SetHandler(
            [this](const QByteArray& _request) { return m_Interpreter.Handle(QString::fromUtf8(_request)); });
        m_Options.AuthenticationRetry = c_AuthenticationRetry;
    }
    void TearDown() override
    {
        if (!m_Manager)
            return;
        m_Manager->RequestFinalize();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
        m_Manager->DoBeforeDestroy();
        m_Manager.reset();
    }

    // The transport takes m_Options as they are now.
    void StartManager()
    {
        m_Manager
            = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, [this](TConnectionMode _mode) {
                  return _mode == cmUDP ? TConnector::Make<TUDPConnector>(m_Options) : nullptr;
              });
        m_Manager->SetConnectionMode(cmUDP);
        m_Manager->Start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
    }
    void Connect(
        const QString& _password, const QString& _host = QStringLiteral("127.0.0.1"), quint16 _port = 0)
    {
        m_Identity.DoBeforeConnect(cmUDP);
        TConnectorConfig config;
        config.Mode = cmUDP;
        config.ModuleIpAddress = _host;
        config.ModulePort = _port ? _port : m_Endpoint->Port();
        ASSERT_TRUE(m_Manager->Connect(Md5Hex(_password).toUpper(), config));
    }
    bool WaitConnected()
    {
        return QTest::qWaitFor([this] { return m_Manager->State() == csConnected; }, c_WaitMs);
    }
    bool WaitIdle()
    {
        return QTest::qWaitFor([this] { return m_Manager->State() == csDisconnected; }, c_WaitMs);
    }
    // How long until the manager sees the link up (the connect sequence may still run).
    TSteadyTime::duration TimeUntilLinkUp(TSteadyTime::time_point _from)
    {
        if (!QTest::qWaitFor([this] { return m_Manager->Connected(); }, c_WaitMs))
            return TSteadyTime::duration::max();
        return TSteadyTime::now() - _from;
    }

    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    TModuleInterpreter m_Interpreter;
    std::unique_ptr<TUDPModuleEndpoint> m_Endpoint;
    TUDPClientOptions m_Options;
    std::unique_ptr<TConnectionManager> m_Manager;
};

// A port on the loopback interface that nobody listens on.
quint16 ClosedPort()
{
    QUdpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

} // namespace

TEST_F(ConnectionFailure, AfterARefusedPasswordTheNextLinkAuthenticatesAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartManager());
    Connect(QStringLiteral("9999"));
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(m_Identity.AuthenticationFailed());
    // As the window does with a refused password.
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());

    const auto asked = TSteadyTime::now();
    Connect(QStringLiteral("1234"));
    EXPECT_LT(TimeUntilLinkUp(asked), c_AtOnce);
    ASSERT_TRUE(WaitConnected());
    EXPECT_FALSE(m_Identity.AuthenticationFailed());
}

TEST_F(ConnectionFailure, AfterALinkFailureTheNextHandshakeGoesAtOnce)
{
    m_Options.KeepAliveIdle = 100ms;
    m_Options.FailureAfter = 300ms;
    ASSERT_NO_FATAL_FAILURE(StartManager());
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 1; }, c_WaitMs));

    // Every request is lost from now on, handshakes are not: the keep-alive goes unanswered.
    m_Endpoint->SetFaults({ 1, 0, 0 });
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() != csConnected; }, c_WaitMs));
    const auto failed = TSteadyTime::now();
    // The module answers again (this thread serves it, so nothing was answered meanwhile).
    m_Endpoint->SetFaults({});
    EXPECT_LT(TimeUntilLinkUp(failed), c_AtOnce);
    EXPECT_TRUE(m_Events.Texts().contains(
        Tr(Texts::ReLinkLost).replace(QStringLiteral("%s"), Tr(Texts::LinkNoAnswer))))
        << m_Events.Texts().join(" / ").toStdString();
    EXPECT_EQ(
        m_Manager->LastError(), Tr(Texts::ReLinkLost).replace(QStringLiteral("%s"), Tr(Texts::LinkNoAnswer)));

    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() >= 2; }, c_WaitMs));
}

TEST_F(ConnectionFailure, ALinkThatFailsDuringTheConnectSequenceIsOpenedAgainAtOnce)
{
    m_Options.KeepAliveIdle = 100ms;
    m_Options.FailureAfter = 300ms;
    ASSERT_NO_FATAL_FAILURE(StartManager());
    // Handshakes are answered, requests are not: the sequence's first request waits on a link that
    // fails under it. Its own time-out is a minute and a half.
    m_Endpoint->SetFaults({ 1, 0, 0 });
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() == csIdentifying; }, c_WaitMs));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() != csIdentifying; }, c_WaitMs));

    m_Endpoint->SetFaults({});
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 1; }, c_WaitMs));
    EXPECT_FALSE(m_Identity.AuthenticationFailed());
}

TEST_F(ConnectionFailure, AnUnknownHostOrAClosedPortEndsTheConnectAtOnceWithItsReason)
{
    struct TCase
    {
        QString Host;
        quint16 Port;
        QString Reason;
    };
    const quint16 closed = ClosedPort();
    const TCase cases[] = {
        { QStringLiteral("no-such-host.invalid"), 6789, QStringLiteral("no-such-host.invalid") },
        { QStringLiteral("127.0.0.1"), closed,
            Tr(Texts::LinkRefused).arg(QStringLiteral("127.0.0.1:%1").arg(closed)) },
    };
    ASSERT_NO_FATAL_FAILURE(StartManager());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host.toStdString());
        QSignalSpy failures(m_Manager->Notifier(), &TConnectionNotifier::connectFailed);
        const auto asked = TSteadyTime::now();
        Connect(QStringLiteral("1234"), c.Host, c.Port);
        ASSERT_TRUE(WaitIdle());
        EXPECT_LT(TSteadyTime::now() - asked, c_AtOnce * 3);
        const QString text = m_Manager->LastError();
        EXPECT_TRUE(text.startsWith(Tr(Texts::ReConnectFailed).remove(QStringLiteral("%s"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(c.Reason)) << text.toStdString();
        EXPECT_TRUE(m_Events.Texts().contains(text));
        ASSERT_TRUE(QTest::qWaitFor([&] { return failures.count() == 1; }, c_WaitMs));
        EXPECT_EQ(failures.at(0).at(0).toString(), text);
    }
    // Nothing is left behind: the module's own address connects.
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(m_Manager->LastError().isEmpty());
}

TEST_F(ConnectionFailure, AModuleGoneWhileConnectedIsALostLinkAtTheNextWrite)
{
    ASSERT_NO_FATAL_FAILURE(StartManager());
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(m_Endpoint->Port());
    m_Endpoint.reset();
    // A request goes out; noticing silence would take the module's 21 s.
    const auto gone = TSteadyTime::now();
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    job.SilentMode = true;
    ASSERT_TRUE(g_DataSlot && g_DataSlot->Submit(job));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Manager->Connected(); }, c_WaitMs));
    EXPECT_LT(TSteadyTime::now() - gone, c_AtOnce * 3);
    // Still wanted: the manager goes on trying, and says why it cannot.
    EXPECT_TRUE(m_Manager->ConnectRequested());
    EXPECT_EQ(m_Manager->LastError(),
        Tr(Texts::ReLinkLost).replace(QStringLiteral("%s"), Tr(Texts::LinkRefused).arg(endpoint)));
    EXPECT_TRUE(m_Events.Texts().contains(m_Manager->LastError()));
}
