// The status report, the stored debug log and the live information frames,
// from the simulator's module through the command-line tool: the status and
// the log over direct IP, the frames over the USB test hook (the module
// streams them on USB only).
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bound in milliseconds for the simulator to start and to stop, passed to both Start and Stop.
constexpr int c_WaitMs = 15000;

// Each test gets its own simulator with two ways in: a direct IP port that the simulator picks,
// and a USB socket file inside the temporary folder. RunUdp and RunUsb run the tool and capture
// what it prints into m_Out and m_Err, which the checks read after each run.
class CliInformation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The localizer is one shared instance, so resetting it at the start keeps one test's
        // state from reaching the next.
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        // The socket path is needed twice: the simulator gets it at Start, and RunUsb later hands
        // it to the tool through the environment. It lives in the temporary folder, so it goes
        // away with the folder.
        m_Socket = m_Folder.filePath(QStringLiteral("module.sock"));
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--usb-socket"), m_Socket,
                QStringLiteral("--split-status"), QStringLiteral("--debug-log-lines"), QStringLiteral("7"),
                QStringLiteral("--frames-per-second"), QStringLiteral("200") },
            c_WaitMs, &error))
            << error.toStdString();
    }
    void TearDown() override
    {
        // RunUsb sets this variable for the whole test process. Clearing it here keeps it from
        // reaching later tests in the same process.
        qunsetenv("VERIDAN_USB_DEVICE_SOCKET");
        m_Sim.Stop(c_WaitMs);
    }

    // The command is split on spaces, so no single argument can hold a space. No password is set
    // on this path.
    int RunUdp(const QString& _command)
    {
        const QStringList arguments = QStringList { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QString::number(m_Sim.Port()), QStringLiteral("--timeout"),
            QStringLiteral("20") }
            + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, TCliEnvironment {}, m_Out, m_Err);
    }
    int RunUsb(const QString& _command)
    {
        // This variable points the tool's USB mode at the simulator's socket rather than at a
        // device. It has to be set before the run starts.
        qputenv("VERIDAN_USB_DEVICE_SOCKET", m_Socket.toLocal8Bit());
        TCliEnvironment environment;
        environment.PasswordVariable = QStringLiteral("1234");
        const QStringList arguments = QStringList {
            QStringLiteral("--mode"), QStringLiteral("usb"), QStringLiteral("--timeout"), QStringLiteral("20")
        } + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }

    QTemporaryDir m_Folder;
    QString m_Socket;
    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliInformation, StatusComesInTwoPartsAndListsEveryItem)
{
    // Both keys are matched with a newline in front, so each must begin a line of the output
    // rather than appear inside another value.
    ASSERT_EQ(RunUdp(QStringLiteral("status")), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("\nTID="))) << m_Out.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("\nS4S="))) << m_Out.toStdString();

    ASSERT_EQ(RunUdp(QStringLiteral("status --json")), ecSuccess) << m_Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_TRUE(object.value("ok").toBool());
    EXPECT_FALSE(object.value("status").toObject().value("TID").toString().isEmpty());
    const QJsonArray items = object.value("items").toArray();
    // The JSON form lists exactly 60 items. The first item must be FWV, and it must carry a
    // non-empty caption.
    ASSERT_EQ(items.size(), 60);
    EXPECT_EQ(items.first().toObject().value("key").toString(), QStringLiteral("FWV"));
    EXPECT_FALSE(items.first().toObject().value("caption").toString().isEmpty());
}

TEST_F(CliInformation, DebugLogIsFetchedNewestLast)
{
    ASSERT_EQ(RunUdp(QStringLiteral("debuglog --count 3 --json")), ecSuccess) << m_Err.toStdString();
    QJsonArray lines = QJsonDocument::fromJson(m_Out.toUtf8()).object().value("debuglog").toArray();
    ASSERT_EQ(lines.size(), 3) << m_Out.toStdString();
    EXPECT_EQ(lines.last().toObject().value("text").toString(), QStringLiteral("Log line 7"));
    EXPECT_EQ(lines.first().toObject().value("text").toString(), QStringLiteral("Log line 5"));

    ASSERT_EQ(RunUdp(QStringLiteral("debuglog --all --json")), ecSuccess) << m_Err.toStdString();
    lines = QJsonDocument::fromJson(m_Out.toUtf8()).object().value("debuglog").toArray();
    // The scenario's own lines come before the seven added ones.
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.last().toObject().value("text").toString(), QStringLiteral("Log line 7"));

    const QString csv = m_Folder.filePath(QStringLiteral("log.csv"));
    ASSERT_EQ(RunUdp(QStringLiteral("debuglog --count 2 --csv ") + csv), ecSuccess) << m_Err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(";Log line 6\r\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(";Log line 7\r\n"))) << text.toStdString();
}

TEST_F(CliInformation, MonitorPrintsTheFramesOfTheUsbLinkForItsSeconds)
{
    // In JSON mode each frame prints as one JSON object per line, and one last line gives the
    // outcome of the run.
    ASSERT_EQ(RunUsb(QStringLiteral("monitor --seconds 2 --json")), ecSuccess) << m_Err.toStdString();
    const QStringList lines = m_Out.split(u'\n', Qt::SkipEmptyParts);
    // At least three lines are needed: one STATE frame, one frame of the debug kinds, and the
    // outcome line.
    ASSERT_GE(lines.size(), 3) << m_Out.toStdString();
    int status = 0;
    int debug = 0;
    // The bound i + 1 < size stops before the last line, which is the outcome rather than a frame.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QJsonObject frame = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
        const QString tag = frame.value("tag").toString();
        status += tag == u"STATE" ? 1 : 0;
        // A frame tagged with any of these four tags counts toward the debug kind.
        debug += tag == u"DEBUG" || tag == u"MSG" || tag == u"GSMA" || tag == u"GSMB" ? 1 : 0;
        EXPECT_FALSE(frame.value("time").toString().isEmpty());
    }
    EXPECT_GT(status, 0) << m_Out.toStdString();
    EXPECT_GT(debug, 0) << m_Out.toStdString();
    const QJsonObject outcome = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_TRUE(outcome.value("ok").toBool());
    // The outcome's frame count must equal every line but the last. For example, 401 lines means
    // 400 frames.
    EXPECT_EQ(outcome.value("frames").toInt(), lines.size() - 1);
}
