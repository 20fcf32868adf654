// The connection manager in USB mode over the HID connector and a fake device
// that answers as the module does: the connect sequence of USB mode, and a
// device unplugged under a running read and plugged in again.
#include "common/localizer.h"
#include "common/md5.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "sim/fakehidcontrol.h"
#include "support/qtprinters.h"
#include "transports/usb/hidconnector.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Upper bound for every wait below. Each qWaitFor keeps the event loop running while it polls, so
// the manager's queued work and the fake device's answers can proceed during the wait.
constexpr int c_WaitMs = 15000;

// Each test starts from a manager that has gone through the whole USB connect sequence against one
// fake device on a shared fake HID bus, and has reached csConnected.
class UsbConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        // The device answers from a simulated module built on the loaded scenario. It is kept in a
        // member so tests can inject faults, count requests, and unplug or plug it.
        m_Device = std::make_shared<TFakeHIDDevice>(
            std::make_shared<TSimulatedModule>(state), QStringLiteral("/dev/fake-hidraw0"));
        m_Bus->Add(m_Device);
        // The factory builds a connector only for cmUSB and returns nullptr for any other mode.
        // Each connector gets its own TFakeHIDControl on the same bus, so a device unplugged and
        // plugged back in is seen through it.
        m_Manager
            = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, [this](TConnectionMode _mode) {
                  return _mode == cmUSB
                      ? TConnector::Make<THIDConnector>(std::make_unique<TFakeHIDControl>(m_Bus))
                      : nullptr;
              });
        // Order matters here: the mode is set before Start, and Connect is only called once
        // Ready() reports true.
        m_Manager->SetConnectionMode(cmUSB);
        m_Manager->Start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
        m_Identity.DoBeforeConnect(cmUSB);
        TConnectorConfig config;
        config.Mode = cmUSB;
        // The first argument is the upper-case hex MD5 digest of a password.
        ASSERT_TRUE(m_Manager->Connect(Md5Hex(QStringLiteral("1234")).toUpper(), config));
        // On a timeout the collected event texts are printed joined by " | ", so the failure shows
        // how far the connect sequence got.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->State() == csConnected; }, c_WaitMs))
            << m_Events.Texts().join(" | ").toStdString();
    }
    void TearDown() override
    {
        // If an ASSERT in SetUp failed before the manager was built, there is nothing to shut
        // down.
        if (!m_Manager)
            return;
        // The shutdown order is: request finalize, wait until terminated, call DoBeforeDestroy,
        // and only then destroy the manager.
        m_Manager->RequestFinalize();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
        m_Manager->DoBeforeDestroy();
        m_Manager.reset();
    }

    std::shared_ptr<TFakeHIDBus> m_Bus = std::make_shared<TFakeHIDBus>();
    std::shared_ptr<TFakeHIDDevice> m_Device;
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
};

} // namespace

TEST_F(UsbConnection, AReadCutByAnUnplugResumesOnceTheDeviceIsBack)
{
    // The count follows the state by a moment.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 1; }, c_WaitMs));
    // A silent device takes requests but leaves them unanswered, which keeps the read pending. The
    // count is taken as a baseline so the wait below can tell when the read has reached the
    // device.
    TFakeHIDFaults silent;
    silent.Silent = true;
    m_Device->SetFaults(silent);
    const int before = m_Device->RequestCount();

    QString result;
    bool done = false;
    bool succeeded = false;
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    job.SilentMode = true;
    // The callbacks capture locals by reference. They must run before the test returns, which the
    // wait on done ensures. The result text is read from the global data slot that ran the job.
    job.CallbackProcedure = [&] {
        result = g_DataSlot->ResultText();
        succeeded = true;
        done = true;
    };
    job.CallbackProcedureCaseOfFailure = [&] { done = true; };
    ASSERT_TRUE(g_DataSlot && g_DataSlot->Submit(job));
    // The request is out and unanswered when the device goes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Device->RequestCount() > before; }, c_WaitMs));
    m_Device->Unplug();
    // The manager must drop the connection but keep ConnectRequested true, so it tries again once
    // the device returns. The read must still be neither finished nor failed.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Manager->Connected(); }, c_WaitMs));
    EXPECT_TRUE(m_Manager->ConnectRequested());
    EXPECT_FALSE(done);

    // Faults are cleared before Plug so that the resumed read gets an answer.
    m_Device->SetFaults(TFakeHIDFaults());
    m_Device->Plug();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, c_WaitMs))
        << m_Events.Texts().join(" | ").toStdString();
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(result, QStringLiteral("ID:UID=VD3A5C0017E2"));
    // A second completed connect shows the manager reconnected by itself rather than through a new
    // Connect call.
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->CompletedConnects() == 2; }, c_WaitMs));
    EXPECT_TRUE(m_Manager->Connected());
}
