// The connection manager and the data worker against a module interpreter in
// the same process, through the in-process connector.
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/simulatedconnector.h"
#include "support/qtprinters.h"

#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// One TSimulatedModule is shared by every connector the manager makes, so configuration values and
// the access level live on across reconnects. Each connector made is recorded, so Link() can reach
// the latest one.
class SimulatedConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // With the localizer reset and localized events, event texts can be compared with Tr(...)
        // in the tests.
        TLocalizer::Instance().Reset();
        m_Events.SetLocalized(true);
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Module = std::make_shared<TSimulatedModule>(state);
        // The manager calls this factory for its connection mode; only cmUDP gives a connector.
        m_Manager = std::make_unique<TConnectionManager>(
            &m_Identity, &m_Events, [this](TConnectionMode _mode) { return MakeConnector(_mode); });
        m_Manager->SetConnectionMode(cmUDP);
        m_Manager->Start();
        // Once the manager is ready, the global g_DataSlot must exist; Run and the tests go
        // through it.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, 5000));
        ASSERT_TRUE(g_DataSlot);
        // Unanswered requests give up in a second rather than a minute and a half.
        g_DataSlot->SetTimeOutDivisor(90);
    }
    void TearDown() override
    {
        if (m_Manager) {
            // DoBeforeDestroy must succeed. Once the manager is gone, the global data slot must be
            // cleared as well.
            EXPECT_TRUE(m_Manager->DoBeforeDestroy());
            m_Manager.reset();
        }
        EXPECT_EQ(g_DataSlot, nullptr);
    }

    std::shared_ptr<TConnector> MakeConnector(TConnectionMode _mode)
    {
        if (_mode != cmUDP)
            return nullptr;
        auto connector = TConnector::Make<TSimulatedConnector>(m_Module);
        // The lock is needed because the manager may make a connector while the test thread reads
        // m_Connectors in Link().
        std::lock_guard lock(m_ConnectorsLock);
        m_Connectors.push_back(connector);
        return connector;
    }
    std::shared_ptr<TSimulatedConnector> Link()
    {
        std::lock_guard lock(m_ConnectorsLock);
        // Gives the most recently made connector, or nullptr before the first connect.
        return m_Connectors.empty() ? nullptr : m_Connectors.back();
    }

    void Connect(const QString& _password)
    {
        // The identity is prepared for the manager's mode before the connect. The password is
        // passed as its MD5 hex digest, and the loopback address is later read back from the
        // connector's LastConfig.
        m_Identity.DoBeforeConnect(m_Manager->ConnectionMode());
        TConnectorConfig config;
        config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        m_Manager->Connect(Md5Hex(_password), config);
    }
    bool WaitConnected(uint32_t _connects = 1)
    {
        return QTest::qWaitFor(
            [&] {
                // For _connects = 2 this waits for the second connect sequence to finish, for
                // example after a reconnect, with the link up and no connect still running.
                return m_Manager->CompletedConnects() >= _connects && m_Manager->Connected()
                    && !m_Manager->Connecting();
            },
            10000);
    }

    // Done without Succeeded means the failure callback ran; Done left false means the wait timed
    // out.
    struct TOutcome
    {
        bool Done = false;
        bool Succeeded = false;
        QString Result;
    };
    // Runs a job through the data worker and waits for its callback.
    TOutcome Run(TJobType _type, const QString& _todo, int _waitMs = 10000)
    {
        // The outcome is held by a shared_ptr that the callbacks capture by value. A callback that
        // arrives after Run has timed out and returned therefore still writes to live memory.
        auto outcome = std::make_shared<TOutcome>();
        TJob job;
        job.JobType = _type;
        // Property jobs take one request per item.
        if (_type == jtRead || _type == jtWrite)
            job.Items = _todo.split(u'\r');
        else
            job.Todo = _todo;
        job.SilentMode = true;
        job.CallbackProcedure = [outcome] {
            outcome->Result = g_DataSlot->ResultText();
            outcome->Succeeded = true;
            outcome->Done = true;
        };
        job.CallbackProcedureCaseOfFailure = [outcome] { outcome->Done = true; };
        EXPECT_TRUE(g_DataSlot->Submit(job));
        // On a timeout, the failure message lists the events collected so far.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->Done; }, _waitMs))
            << m_Events.Texts().join(" | ").toStdString();
        return *outcome;
    }
    int ModuleAccessLevel()
    {
        // Stays -1 if the callback does not run. The level is read inside WithInterpreter, which
        // holds the module while the callback runs; AWriteReturnsWithoutWaitingForTheModule relies
        // on that hold.
        int level = -1;
        m_Module->WithInterpreter(
            [&](TModuleInterpreter& _interpreter) { level = _interpreter.AccessLevel(); });
        return level;
    }

    std::shared_ptr<TSimulatedModule> m_Module;
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
    std::mutex m_ConnectorsLock;
    std::vector<std::shared_ptr<TSimulatedConnector>> m_Connectors;
};

} // namespace

TEST_F(SimulatedConnectorTest, ConnectIdentifiesTheModuleAndTheModuleGrantsThePasswordsLevel)
{
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected()) << m_Events.Texts().join(" | ").toStdString();
    EXPECT_EQ(m_Manager->IsIdentifiedModuleType(), miYes);
    EXPECT_EQ(m_Identity.UidNew(), QStringLiteral("VD3A5C0017E2"));
    EXPECT_TRUE(m_Identity.IsProVersion());
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 1);
    // The password "1234" gives level 1 both in the tool's identity and on the module.
    EXPECT_EQ(ModuleAccessLevel(), 1);
    EXPECT_TRUE(m_Events.Texts().contains(Tr(Texts::ReConnected)));
    EXPECT_EQ(Link()->LastConfig().ModuleIpAddress, QStringLiteral("127.0.0.1"));

    // Closing the link ends the module's session with its rights.
    m_Manager->Disconnect();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() == csDisconnected; }, 10000));
    EXPECT_FALSE(Link()->GetIsConnected());
    EXPECT_EQ(ModuleAccessLevel(), 0);
}

TEST_F(SimulatedConnectorTest, WrittenPropertiesChangeTheModuleAndItsValuesAreRead)
{
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    // Both items go in one write job; each must reach the module's configuration.
    const TOutcome write = Run(jtWrite, QStringLiteral("IPC1:CFG.LFQ=120000\rIPC1:CFG.NAME=Central Z"));
    ASSERT_TRUE(write.Succeeded);
    EXPECT_EQ(m_Module->ConfigurationValue(QStringLiteral("IPC1:CFG.LFQ")), QStringLiteral("120000"));
    EXPECT_EQ(m_Module->ConfigurationValue(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("Central Z"));

    // A change on the module's side is what the next read sees.
    m_Module->WithInterpreter([](TModuleInterpreter& _interpreter) {
        // This changes the value on the module directly, not through the link.
        _interpreter.State().SetConfigurationValue(QStringLiteral("IPC2:CFG.LFQ"), QStringLiteral("60000"));
    });
    const TOutcome read = Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?\rIPC2:CFG.LFQ?"));
    ASSERT_TRUE(read.Succeeded);
    EXPECT_EQ(read.Result, QStringLiteral("IPC1:CFG.LFQ=120000\rIPC2:CFG.LFQ=60000"));

    // A key the module refuses fails the job; nothing is written.
    TInterpreterFaults faults;
    faults.ErrorKeys.insert(QStringLiteral("IPC1:CFG.LFQ"));
    m_Module->SetFaults(faults);
    // The refused key fails the job, and the value stays at the 120000 written above.
    EXPECT_FALSE(Run(jtWrite, QStringLiteral("IPC1:CFG.LFQ=180000")).Succeeded);
    EXPECT_EQ(m_Module->ConfigurationValue(QStringLiteral("IPC1:CFG.LFQ")), QStringLiteral("120000"));
}

TEST_F(SimulatedConnectorTest, ASilentModuleTimesTheJobOutAndAnsweringAgainServesTheNext)
{
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    // The count is taken before the silence; it must grow, which shows the request was written.
    const int before = Link()->RequestCount();
    // Sixty seconds is longer than the 20 s wait. The job therefore fails through the data slot's
    // timeout, which SetUp shortened, and not through an answer.
    Link()->GoSilent(60s);
    const TOutcome silent = Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?"), 20000);
    EXPECT_TRUE(silent.Done);
    EXPECT_FALSE(silent.Succeeded);
    EXPECT_GT(Link()->RequestCount(), before) << "the request was written and went unanswered";

    // A zero duration ends the silence.
    Link()->GoSilent(0ms);
    // The failed job must leave the slot before the next Run submits.
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_DataSlot->HasJob(); }, 10000));
    // Each test gets a fresh fixture, so IPC1 still has the scenario's 60000.
    EXPECT_EQ(Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?")).Result, QStringLiteral("IPC1:CFG.LFQ=60000"));
}

TEST_F(SimulatedConnectorTest, DelayedRepliesServeAndADroppedOneFailsItsJob)
{
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    TSimulatedLinkFaults faults;
    // The first two requests are answered after 30 ms, and the third is dropped, counting from
    // when these faults are set.
    faults.DropEveryNth = 3;
    faults.ReplyDelayMs = 30;
    Link()->SetFaults(faults);
    const TOutcome both = Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?\rIPC2:CFG.LFQ?"));
    EXPECT_TRUE(both.Succeeded);
    // Both values come from the scenario as loaded.
    EXPECT_EQ(both.Result, QStringLiteral("IPC1:CFG.LFQ=60000\rIPC2:CFG.LFQ=90000"));
    // The third request goes unanswered: its job runs out of time.
    EXPECT_FALSE(Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?"), 20000).Succeeded);
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_DataSlot->HasJob(); }, 10000));
    // The fourth request is answered again.
    EXPECT_EQ(Run(jtRead, QStringLiteral("IPC2:CFG.LFQ?")).Result, QStringLiteral("IPC2:CFG.LFQ=90000"));
}

TEST_F(SimulatedConnectorTest, ALinkFailureReconnectsAndAQueuedReadCompletes)
{
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    // The link fails for 300 ms. The read submitted during that time must still succeed once the
    // manager has reconnected, within 15 s.
    Link()->FailLink(300ms);
    const TOutcome read = Run(jtRead, QStringLiteral("IPC1:CFG.LFQ?"), 15000);
    EXPECT_TRUE(read.Succeeded);
    EXPECT_EQ(read.Result, QStringLiteral("IPC1:CFG.LFQ=60000"));
    // The reconnect is the second completed connect sequence.
    ASSERT_TRUE(WaitConnected(2));
    EXPECT_GE(Link()->OpenCount(), 2);
    // The module's rights came back with the new connect sequence.
    EXPECT_EQ(ModuleAccessLevel(), 1);
}

TEST_F(SimulatedConnectorTest, ARestartingModuleTakesTheLinkDownAndIsConnectedAgain)
{
    // Each restart keeps the module away for 300 ms.
    m_Module->SetRestartTime(300ms);
    Connect(QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    // At the end of the day: the module restarts at once, and is away a while.
    const auto asked = std::chrono::steady_clock::now();
    // 86400 seconds into the day means no time is left, so the module restarts at once. The write
    // itself is still answered as successful.
    EXPECT_TRUE(Run(jtWrite, QStringLiteral("IPState:SRTime=86400")).Succeeded);
    // The link goes down and comes back; a slow runner may only see the
    // second half, so the new link is what is waited for.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Link()->OpenCount() >= 2 && m_Manager->State() == csConnected; }, 5000))
        << m_Events.Texts().join(" | ").toStdString();
    // The new link cannot be up before most of the 300 ms restart time has passed.
    EXPECT_GE(std::chrono::steady_clock::now() - asked, 250ms);
    EXPECT_GE(Link()->OpenCount(), 2);
    EXPECT_EQ(ModuleAccessLevel(), 1);
    EXPECT_EQ(Run(jtRead, QStringLiteral("IPC2:CFG.LFQ?")).Result, QStringLiteral("IPC2:CFG.LFQ=90000"));
}

TEST_F(SimulatedConnectorTest, AWriteReturnsWithoutWaitingForTheModule)
{
    // This connector is made outside the manager and opened with a default config.
    auto connector = TConnector::Make<TSimulatedConnector>(m_Module);
    connector->Open(TConnectorConfig());
    ASSERT_TRUE(QTest::qWaitFor([&] { return connector->GetIsConnected(); }, 5000));
    std::future<void> written;
    std::thread writer;
    // While the module is held, a write that handled the request itself could
    // not return: the writer's call must only hand the bytes over.
    m_Module->WithInterpreter([&](TModuleInterpreter&) {
        std::promise<void> returned;
        written = returned.get_future();
        // The promise is moved into the writer thread. The future tells the test thread that Write
        // has returned.
        writer = std::thread([&connector, promise = std::move(returned)]() mutable {
            connector->Write(6, "PROP => IPC1:CFG.LFQ=240000\r\n");
            promise.set_value();
        });
        // The future must be ready within 2 s while this callback still holds the module.
        EXPECT_EQ(written.wait_for(2s), std::future_status::ready);
    });
    // The writer is joined only after the hold is released, so a writer blocked on the module
    // could still finish and the test would not hang.
    writer.join();
    // Then the connector's own thread gets it to the module.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_Module->ConfigurationValue(QStringLiteral("IPC1:CFG.LFQ")) == "240000"; }, 5000));
    connector->Close();
    EXPECT_FALSE(connector->GetIsConnected());
}
