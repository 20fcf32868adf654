// The connection manager over the real cloud transport, against the simulated
// cloud service with the simulated module behind it, both served by this (the
// GUI) thread on the loopback interface.
#include "common/cloudauthtext.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/cloudserver.h"
#include "sim/moduleinterpreter.h"
#include "support/qtprinters.h"
#include "transports/cloud/tcpconnector.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int c_WaitMs = 15000;
const QString c_Device = QStringLiteral("0A:0B:0C:0D:0E:0F");

// Each test gets its own simulated service on a free loopback port and a new interpreter loaded
// from the default scenario. The connection manager is built only when a test calls StartManager.
class CloudLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        TCloudAuthText::Reset();
        m_Events.SetLocalized(true);
        TModuleState state;
        QString error;
        // The scenario is the module state the interpreter answers from. A load failure stops
        // SetUp with the loader's own message.
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        // Port 0 lets the system choose a free port. Connect later reads it back through Port().
        m_Server = std::make_unique<TCloudServer>(QHostAddress::LocalHost, 0);
        m_Server->SetDeviceId(c_Device);
        ASSERT_TRUE(m_Server->Start(&error)) << error.toStdString();
        // Each raw request is recorded before the test hook and the interpreter see it. The tests
        // check this record with contains() and count(), and the hook runs before the reply is
        // worked out.
        m_Server->SetHandler([this](const QByteArray& _request) {
            m_Requests.append(_request);
            if (m_OnRequest)
                m_OnRequest(_request);
            return m_Interpreter.Handle(QString::fromUtf8(_request));
        });
        // A short reconnect delay keeps a reconnect after a dropped link well inside c_WaitMs.
        // AQueuedJobGoesOnAfterTheServiceDropsTheLink depends on that.
        m_Options.ReconnectDelay = 100ms;
    }
    void TearDown() override
    {
        if (m_Manager) {
            m_Manager->RequestFinalize();
            // EXPECT rather than ASSERT, so DoBeforeDestroy and reset still run if termination
            // times out.
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
            m_Manager->DoBeforeDestroy();
            m_Manager.reset();
        }
        TCloudAuthText::Reset();
    }

    void StartManager()
    {
        // The factory returns a TCP connector only for cmMarvikApi. Every other mode gets nullptr.
        m_Manager
            = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, [this](TConnectionMode _mode) {
                  return _mode == cmMarvikApi ? TConnector::Make<TTCPConnector>(m_Options) : nullptr;
              });
        m_Manager->SetConnectionMode(cmMarvikApi);
        m_Manager->Start();
        // Ready() must hold before Connect is called. A fatal assertion here only leaves this
        // helper, so callers wrap StartManager in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
    }
    void Connect(const QString& _password = QString())
    {
        m_Identity.DoBeforeConnect(cmMarvikApi);
        TConnectorConfig config;
        config.Mode = cmMarvikApi;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = m_Server->Port();
        config.SimIdentifier = c_Device;
        // An empty password is passed on as an empty string. Any other password is sent as the
        // uppercase hex of its MD5, so "1234" travels as a digest of 32 uppercase hex digits.
        ASSERT_TRUE(
            m_Manager->Connect(_password.isEmpty() ? QString() : Md5Hex(_password).toUpper(), config));
    }
    bool WaitConnected()
    {
        // Returns true once the state reaches csConnected, or false if c_WaitMs passes first.
        return QTest::qWaitFor([this] { return m_Manager->State() == csConnected; }, c_WaitMs);
    }
    bool WaitIdle()
    {
        return QTest::qWaitFor([this] { return m_Manager->State() == csDisconnected; }, c_WaitMs);
    }
    // Reads one property through the data worker; its result text, or why not.
    QString ReadProperty(const QString& _key)
    {
        bool done = false;
        // The failure callback only sets done, so a failed read returns "<failed>". The three
        // marker strings tell the reason apart in test output.
        QString result = QStringLiteral("<failed>");
        TJob job;
        job.JobType = jtRead;
        // Builds the key followed by "?". The tests then expect the service to receive "PROP =>
        // <key>?\r\n".
        job.Todo = _key + QStringLiteral("?");
        job.SilentMode = true;
        job.CallbackProcedure = [&] {
            result = g_DataSlot->ResultText();
            done = true;
        };
        job.CallbackProcedureCaseOfFailure = [&] { done = true; };
        if (!g_DataSlot || !g_DataSlot->Submit(job))
            return QStringLiteral("<not queued>");
        // The wait is twice as long because a job may have to outlast a dropped link and a
        // reconnect before its callback runs.
        if (!QTest::qWaitFor([&] { return done; }, c_WaitMs * 2))
            return QStringLiteral("<timed out>");
        return result;
    }

    TRemoterEvents m_Events;
    // m_Identity is initialised from m_Events, so m_Events must stay declared above it.
    TModuleIdentity m_Identity { m_Events };
    TModuleInterpreter m_Interpreter;
    std::unique_ptr<TCloudServer> m_Server;
    TTCPClientOptions m_Options;
    std::unique_ptr<TConnectionManager> m_Manager;
    QList<QByteArray> m_Requests;
    // An optional hook that the server handler calls for each request, before the interpreter
    // answers.
    std::function<void(const QByteArray&)> m_OnRequest;
    // Makes sure the hook drops the peer only on the first matching request, not on the repeats
    // after reconnecting.
    bool m_Dropped = false;
};

} // namespace

TEST_F(CloudLink, ConnectsIdentifiesAndReadsThroughTheService)
{
    // Every message leaves the service in pieces of a few bytes.
    TCloudServerFaults faults;
    faults.SplitRecords = true;
    m_Server->SetFaults(faults);
    ASSERT_NO_FATAL_FAILURE(StartManager());
    Connect(QStringLiteral("1234"));
    // On failure, the manager's last error is printed with the assertion.
    ASSERT_TRUE(WaitConnected()) << m_Manager->LastError().toStdString();
    EXPECT_TRUE(m_Server->HasPeer());
    EXPECT_TRUE(m_Identity.ModuleType().startsWith(QStringLiteral("Veridan")));
    // The password "1234" given to Connect must leave the identity at admin level.
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), TModuleIdentity::c_LevelAdmin);
    // Only the part before '=' is compared, because the value itself comes from the scenario.
    EXPECT_EQ(ReadProperty(QStringLiteral("ID:UID")).section(u'=', 0, 0), QStringLiteral("ID:UID"));
    EXPECT_TRUE(m_Requests.contains("PROP => ID:UID?\r\n"));

    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    // After a local Disconnect, the service must also see its peer go within the wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_Server->HasPeer(); }, c_WaitMs));
}

TEST_F(CloudLink, AQueuedJobGoesOnAfterTheServiceDropsTheLink)
{
    ASSERT_NO_FATAL_FAILURE(StartManager());
    Connect();
    ASSERT_TRUE(WaitConnected()) << m_Manager->LastError().toStdString();
    // The job's request reaches the module, its reply is lost with the connection.
    TCloudServerFaults faults;
    // Withholds the very next reply. For example, if five replies have been given so far, the
    // sixth is dropped.
    faults.DropReplyNth = m_Server->RepliesGiven() + 1;
    m_Server->SetFaults(faults);
    m_OnRequest = [this](const QByteArray& _request) {
        if (_request == "PROP => ID:UID?\r\n" && !m_Dropped) {
            m_Dropped = true;
            // The drop is deferred with a zero-delay single shot, so it runs after the handler has
            // returned and not inside the server's request handling.
            QTimer::singleShot(0, m_Server.get(), [this] { m_Server->DropPeer(); });
        }
    };
    const QString result = ReadProperty(QStringLiteral("ID:UID"));
    EXPECT_EQ(result.section(u'=', 0, 0), QStringLiteral("ID:UID")) << result.toStdString();
    EXPECT_TRUE(m_Dropped);
    // At least two completed connects: the first one and the one after the dropped link.
    EXPECT_GE(m_Manager->CompletedConnects(), 2u);
    // Asked twice: once on the lost link, once again (also by the connect sequence) on the new one.
    EXPECT_GE(m_Requests.count("PROP => ID:UID?\r\n"), 3);
}

TEST_F(CloudLink, RefusalsEndTheConnectWithTheirReason)
{
    // Each case pairs a pointer to one fault flag with the reason text expected for it. ALREADY
    // CONNECTED is expected to give the same busy text as ModuleBusy.
    const struct
    {
        bool TCloudServerFaults::*Fault;
        QString Reason;
    } cases[] = {
        { &TCloudServerFaults::ModuleOffline, Tr(Texts::CloudModuleOffline).arg(c_Device) },
        { &TCloudServerFaults::ModuleBusy, Tr(Texts::CloudModuleBusy).arg(c_Device) },
        { &TCloudServerFaults::AlreadyConnected, Tr(Texts::CloudModuleBusy).arg(c_Device) },
        { &TCloudServerFaults::RefuseLogin, Tr(Texts::CloudLoginRefused) },
        { &TCloudServerFaults::UnknownDevice, Tr(Texts::CloudUnknownDevice).arg(c_Device) },
    };
    ASSERT_NO_FATAL_FAILURE(StartManager());
    // The same manager is reused for every case. Each attempt must end back at csDisconnected
    // before the next Connect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Reason.toStdString());
        TCloudServerFaults faults;
        // Sets only this case's flag on a fresh faults value, so flags never add up from one case
        // to the next.
        faults.*c.Fault = true;
        m_Server->SetFaults(faults);
        Connect();
        // First wait for the state to leave csDisconnected, so that WaitIdle below cannot pass on
        // the state from before the attempt.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() != csDisconnected; }, c_WaitMs));
        ASSERT_TRUE(WaitIdle());
        const QString text = m_Manager->LastError();
        // The expected text is ReConnectFailed with "%s" replaced by the case's reason, built with
        // replace() and not arg().
        EXPECT_EQ(text, Tr(Texts::ReConnectFailed).replace(QStringLiteral("%s"), c.Reason));
        // The same text must also have been passed on to the events object.
        EXPECT_TRUE(m_Events.Texts().contains(text));
    }
    // A service that disagrees on the agreed text refuses the login as well.
    m_Server->SetFaults({});
    // The client still uses the reset auth text, so the two sides now disagree.
    m_Server->SetAuthText(QStringLiteral("ZZZ"));
    Connect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() != csDisconnected; }, c_WaitMs));
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(m_Manager->LastError().contains(Tr(Texts::CloudLoginRefused)));
    // Agreeing on it lets the tool in.
    TCloudAuthText::Set(QStringLiteral("ZZZ"));
    Connect();
    EXPECT_TRUE(WaitConnected()) << m_Manager->LastError().toStdString();
}

TEST_F(CloudLink, NoSecretReachesTheLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secret = QStringLiteral("Q7Z");
    // Client and service use the same value, so the login succeeds and the authentication steps
    // actually run and get logged.
    TCloudAuthText::Set(secret);
    m_Server->SetAuthText(secret);
    {
        TLoggerOptions options;
        options.m_StartThread = false;
        TLogger logger(
            dir.path(), QStringLiteral("test.log"), QString(), QString(), TLogStartFacts {}, options);
        // Expert mode: debug lines in clear, so that nothing hides behind the cipher.
        logger.SetParameters(true, true);
        // g_Logger points at a local object. It is set back to nullptr before the logger's scope
        // closes.
        g_Logger = &logger;
        ASSERT_NO_FATAL_FAILURE(StartManager());
        Connect();
        EXPECT_TRUE(WaitConnected()) << m_Manager->LastError().toStdString();
        EXPECT_FALSE(ReadProperty(QStringLiteral("ID:UID")).isEmpty());
        // The manager is shut down inside the logger's scope, so its shutdown is logged to this
        // file. With the pointer reset, TearDown skips it.
        m_Manager->RequestFinalize();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
        m_Manager->DoBeforeDestroy();
        m_Manager.reset();
        // A malformed value is named, never shown.
        TCloudAuthText::Set(QStringLiteral("s3cr3t-value"));
        {
            // The client lives in its own scope, so it is destroyed while g_Logger is still set.
            TTCPClient client;
            client.Open(
                QStringLiteral("127.0.0.1"), m_Server->Port(), c_Device, true, TCloudAuthText::Value());
            // Only waits until some link error is reported. The log file is what the test checks.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !client.LinkError().isEmpty(); }, c_WaitMs));
        }
        g_Logger = nullptr;
    }
    // The file is opened only after the logger object has been destroyed.
    QFile file(dir.filePath(QStringLiteral("test.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // These two positive checks show that authentication was logged at all, which gives the
    // negative checks below their meaning.
    EXPECT_TRUE(text.contains(QStringLiteral("Authenticate")));
    EXPECT_TRUE(text.contains(QStringLiteral("[Cloud] AuthText")));
    EXPECT_FALSE(text.contains(secret));
    // Looking for just the start of the malformed value also catches a partial leak.
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t")));
    // Neither the challenge answer nor its first hash: no digest at all.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[0-9A-F]{32}")))) << text.toStdString();
}
