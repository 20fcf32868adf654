// The command-line tool in USB mode against the simulator's module behind the
// USB test hook: VERIDAN_USB_DEVICE_SOCKET makes the tool take a local socket
// for the HID device, and the simulator's --usb-socket plays the module there.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Starts the simulator with a local socket in a temporary folder playing the module's USB device.
// The tool is pointed at that socket through an environment variable, which is set after the
// simulator starts and removed in TearDown. Run passes --mode usb with no address or port, so the
// tool finds the device only through that variable. One test identifies, sets a property and reads
// it back; the other stops the simulator first and expects ecNoConnection.
constexpr int c_WaitMs = 15000;

class CliOverUsb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        m_Socket = m_Folder.filePath(QStringLiteral("module.sock"));
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--usb-socket"), m_Socket },
            c_WaitMs, &error))
            << error.toStdString();
        // The variable is process-wide, so it holds for every Run in the test. It is cleared in
        // TearDown so it does not reach later tests.
        qputenv("VERIDAN_USB_DEVICE_SOCKET", m_Socket.toLocal8Bit());
    }
    void TearDown() override
    {
        qunsetenv("VERIDAN_USB_DEVICE_SOCKET");
        m_Sim.Stop(c_WaitMs);
    }

    // _timeoutSeconds lets the no-device test bound its wait at 2 instead of 20.
    int Run(const QString& _command, const QString& _password = QString(), int _timeoutSeconds = 20)
    {
        TCliEnvironment environment;
        environment.PasswordVariable = _password;
        const QStringList arguments = QStringList { QStringLiteral("--mode"), QStringLiteral("usb"),
            QStringLiteral("--timeout"), QString::number(_timeoutSeconds) }
            + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }

    QTemporaryDir m_Folder;
    QString m_Socket;
    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliOverUsb, IdentifiesWritesAndReadsBack)
{
    ASSERT_EQ(Run(QStringLiteral("identify")), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("uid=VD3A5C0017E2"))) << m_Out.toStdString();

    ASSERT_EQ(Run(QStringLiteral("set IPC1:CFG.LFQ=120000"), QStringLiteral("1234")), ecSuccess)
        << m_Err.toStdString();
    ASSERT_EQ(Run(QStringLiteral("get IPC1:CFG.LFQ ID:UID")), ecSuccess) << m_Err.toStdString();
    // The whole output is compared, so both lines must come in the order asked, each ending in a
    // newline.
    EXPECT_EQ(m_Out, QStringLiteral("IPC1:CFG.LFQ=120000\nID:UID=VD3A5C0017E2\n"));
}

TEST_F(CliOverUsb, NoDeviceMeansExitStatusThree)
{
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // The short timeout bounds the run while nothing serves the socket.
    EXPECT_EQ(Run(QStringLiteral("identify"), QString(), 2), ecNoConnection) << m_Err.toStdString();
}
