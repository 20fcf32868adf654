// The connection manager in central-server mode over the real connector and
// the simulated central server: the connect sequence through the server, and
// a read cut by the server dropping the link, resumed once the tool is back.
#include "common/centralkeys.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/centralserver.h"
#include "sim/simulatedmodule.h"
#include "support/qtprinters.h"
#include "transports/central/qorconnector.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr int c_WaitMs = 15000;

class CentralConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        TCentralKeys::Reset();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Module = std::make_shared<TSimulatedModule>(state);
        m_Server = std::make_unique<TCentralServer>(QHostAddress::LocalHost, 0);
        ASSERT_TRUE(m_Server->Start(&error)) << error.toStdString();
        m_Server->SetHandler([this](const QByteArray& _request) {
            ++m_Requests;
            return m_Silent.load() ? QByteArray() : m_Module->Handle(QString::fromUtf8(_request));
        });
        m_Manager = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, [](TConnectionMode _mode) {
            TQorClientOptions options;
            options.ConnectRetry = 50ms;
            return _mode == cmQOR ? TConnector::Make<TQorConnector>(options) : nullptr;
        });
        m_Manager->SetConnectionMode(cmQOR);
        m_Manager->Start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
        m_Identity.DoBeforeConnect(cmQOR);
        TConnectorConfig config;
        config.Mode = cmQOR;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = m_Server->Port();
        config.OwnIdentifier = 0x0AAFFE;
        config.ModuleIdentifier = 0x0AA123;
        ASSERT_TRUE(m_Manager->Connect(Md5Hex(QStringLiteral("1234")).toUpper(), config));
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() == csConnected; }, c_WaitMs))
            << m_Events.Texts().join(" | ").toStdString();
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

    std::shared_ptr<TSimulatedModule> m_Module;
    std::unique_ptr<TCentralServer> m_Server;
    std::atomic<bool> m_Silent { false };
    std::atomic<int> m_Requests { 0 };
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
};

} // namespace

TEST_F(CentralConnection, AReadCutByALostLinkResumesOnceTheToolIsBack)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 1; }, c_WaitMs));
    m_Silent.store(true);
    const int before = m_Requests.load();

    QString result;
    bool done = false;
    bool succeeded = false;
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    job.SilentMode = true;
    job.CallbackProcedure = [&] {
        result = g_DataSlot->ResultText();
        succeeded = true;
        done = true;
    };
    job.CallbackProcedureCaseOfFailure = [&] { done = true; };
    ASSERT_TRUE(g_DataSlot && g_DataSlot->Submit(job));
    // The request is out and unanswered when the server drops the tool.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Requests.load() > before; }, c_WaitMs));
    m_Server->DropConnections();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Manager->Connected(); }, c_WaitMs));
    EXPECT_FALSE(done);

    m_Silent.store(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, c_WaitMs))
        << m_Events.Texts().join(" | ").toStdString();
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(result, QStringLiteral("ID:UID=VD3A5C0017E2"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 2; }, c_WaitMs));
    EXPECT_TRUE(m_Manager->Connected());
    EXPECT_EQ(m_Server->AuthenticatedTools(), 1);
}
