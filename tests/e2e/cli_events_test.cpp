// The module's reported events through the command-line tool: the queue over direct IP, and
// following over the USB test hook, where the simulator reports a new event every second.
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

constexpr int c_WaitMs = 15000;

class CliEvents : public ::testing::Test
{
protected:
    // Starts a simulator for each test, on a free port and on a USB test socket in the temporary
    // folder. It runs verbosely and reports a new event every second.
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        m_Socket = m_Folder.filePath(QStringLiteral("module.sock"));
        m_SimLog = m_Folder.filePath(QStringLiteral("sim.err"));
        // Set before Start so the simulator's error output goes to sim.err, which the follow test
        // reads back.
        m_Sim.SetStderrFile(m_SimLog);
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--verbose"),
                QStringLiteral("--usb-socket"), m_Socket, QStringLiteral("--event-every-seconds"),
                QStringLiteral("1") },
            c_WaitMs, &error))
            << error.toStdString();
    }
    // The socket variable set by RunUsb is process-wide, so it is removed after each test.
    void TearDown() override
    {
        qunsetenv("VERIDAN_USB_DEVICE_SOCKET");
        m_Sim.Stop(c_WaitMs);
    }

    // Connects by address and port, with no password.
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
        // Points the tool, in usb mode, to the simulator's socket; the password comes through the
        // environment.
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
    QString m_SimLog;
    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliEvents, TheQueueComesWithItsChannelStatesAndOperations)
{
    ASSERT_EQ(RunUdp(QStringLiteral("events --all --json")), ecSuccess) << m_Err.toStdString();
    const QJsonObject report = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    const QJsonArray events = report.value("events").toArray();
    // At least five events, since the checks below reach the fifth.
    ASSERT_GE(events.size(), 5) << m_Out.toStdString();
    // The scenario's queue, oldest first; Q4 failed on m1, succeeded on m2 and timed out on m3.
    const QJsonObject first = events.at(0).toObject();
    EXPECT_EQ(first.value("uid").toString(), "Q000000001");
    EXPECT_EQ(first.value("cid").toString(), "1130 01 001");
    EXPECT_FALSE(first.value("time").toString().isEmpty());
    EXPECT_EQ(first.value("operations").toArray().size(), 1);
    const QJsonObject fourth = events.at(3).toObject();
    EXPECT_EQ(fourth.value("uid").toString(), "Q000000004");
    const QJsonObject channels = fourth.value("channels").toObject();
    EXPECT_EQ(channels.value("m1").toString(), "E");
    EXPECT_EQ(channels.value("m2").toString(), "*");
    EXPECT_EQ(channels.value("m3").toString(), "T");
    EXPECT_EQ(channels.value("m4").toString(), "-");
    // "+" is no stored state.
    EXPECT_EQ(events.at(4).toObject().value("channels").toObject().value("m2").toString(), "?");

    ASSERT_EQ(RunUdp(QStringLiteral("events --last 2 --json")), ecSuccess) << m_Err.toStdString();
    // --last 2 limits the list to two events.
    EXPECT_EQ(QJsonDocument::fromJson(m_Out.toUtf8()).object().value("events").toArray().size(), 2);
}

TEST_F(CliEvents, FollowingPrintsTheReportedChangesAndSwitchesTheNoticesOffAtTheEnd)
{
    // Follows for three seconds, long enough for events reported every second to arrive.
    ASSERT_EQ(RunUsb(QStringLiteral("events --follow --seconds 3 --json")), ecSuccess) << m_Err.toStdString();
    // The first line is the snapshot, the last is the outcome, and each line between is one
    // change.
    const QStringList lines = m_Out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3) << m_Out.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(lines.first().toUtf8()).object().contains("events"));
    int added = 0;
    int changed = 0;
    // Skips the first and last lines.
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
        const QJsonObject change = QJsonDocument::fromJson(lines.at(i).toUtf8()).object();
        added += change.value("table").toString() == u"EVQM" && change.value("change").toString() == u"add"
            ? 1
            : 0;
        // A modified EVENTS entry must report m1 as "*".
        if (change.value("table").toString() == u"EVENTS" && change.value("change").toString() == u"mod") {
            ++changed;
            EXPECT_EQ(
                change.value("event").toObject().value("channels").toObject().value("m1").toString(), "*");
        }
    }
    EXPECT_GE(added, 1) << m_Out.toStdString();
    EXPECT_GE(changed, 1) << m_Out.toStdString();
    const QJsonObject outcome = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_TRUE(outcome.value("ok").toBool());
    // changes must count every line between the first and the last.
    EXPECT_EQ(outcome.value("changes").toInt(), lines.size() - 2);

    // The module was told to stop reporting before the tool went.
    QFile log(m_SimLog);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString requests = QString::fromUtf8(log.readAll());
    // For each of the three tables and each of the three report kinds, the log must show a request
    // setting it to 0.
    for (const char* table : { "EVQM", "EVENTS", "EVEXLOG" })
        for (const char* kind : { "EVREP_ADD", "EVREP_CHONE", "EVREP_DEL" })
            EXPECT_TRUE(requests.contains(QStringLiteral("TAB => %1<00>%2=0").arg(table, kind)))
                << table << kind;
    // The last switch-on of EVREP_ADD must come before its last switch-off.
    EXPECT_LT(requests.lastIndexOf("EVREP_ADD=1"), requests.lastIndexOf("EVREP_ADD=0"));
}

TEST_F(CliEvents, FollowingNeedsUsb)
{
    // Following over direct IP is a usage error.
    EXPECT_EQ(RunUdp(QStringLiteral("events --follow --seconds 1")), ecUsage);
}
