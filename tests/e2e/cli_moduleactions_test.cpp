// The module actions of the command-line tool against the spawned simulator over direct IP: each
// command once, and what the module took from it.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bound in milliseconds for the simulator to start and to stop.
constexpr int c_WaitMs = 15000;

// The simulator writes what it keeps into state.json in the temporary folder. SavedState stops the
// simulator before reading that file, so in each test it comes after every Run.
class CliModuleActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        // The state file path is passed to the simulator at Start, so it has to be set before that
        // call.
        m_StateFile = m_Folder.filePath(QStringLiteral("state.json"));
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--save-state"), m_StateFile },
            c_WaitMs, &error))
            << error.toStdString();
        // The port is turned into text once here, because Run passes it on every call.
        m_Port = QString::number(m_Sim.Port());
    }
    void TearDown() override { m_Sim.Stop(c_WaitMs); }

    // _input: the lines standard input holds.
    int Run(const QStringList& _command, const QString& _password, const QStringList& _input = {})
    {
        // Tests that change passwords pass an empty password here and supply their passwords as
        // lines of standard input instead.
        TCliEnvironment environment;
        environment.PasswordVariable = _password;
        // The list is held through a shared pointer, so every copy of the lambda consumes the same
        // lines. Each call takes the first _count lines and removes them. For example, with three
        // lines, a request for 2 returns the first two and leaves one. A request past the end
        // returns whatever is left, possibly nothing.
        auto input = std::make_shared<QStringList>(_input);
        environment.ReadInputLines = [input](int _count) {
            const QStringList lines = input->mid(0, _count);
            *input = input->mid(_count);
            return lines;
        };
        const QStringList arguments = QStringList { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), m_Port, QStringLiteral("--timeout"), QStringLiteral("20") }
            + _command;
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }
    // Output that is not JSON gives an empty object, so the values read from it come out as false,
    // 0 or empty and the checks fail.
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }
    // What the module kept, once it has stopped.
    QString SavedState()
    {
        // The state file is read only after the simulator has stopped. If the file cannot be
        // opened, the result is empty, so the contains checks fail rather than pass.
        EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
        QFile file(m_StateFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_Folder;
    QString m_StateFile;
    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliModuleActions, PasswordChangeThenOnlyTheNewOneConnects)
{
    // Current, new and its confirmation on standard input.
    ASSERT_EQ(
        Run({ "password", "change", "--level", "admin", "--json" }, QString(), { "1234", "4321", "4321" }),
        ecSuccess)
        << m_Err.toStdString();
    // Each JSON reply is checked right after its own run.
    EXPECT_TRUE(JsonOut().value("changed").toBool());
    // The new password is accepted at access level 1. The old password is refused, and its reply
    // reports level 0.
    ASSERT_EQ(Run({ "identify", "--json" }, QStringLiteral("4321")), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(JsonOut().value("accessLevel").toInt(), 1);
    EXPECT_EQ(Run({ "identify", "--json" }, QStringLiteral("1234")), ecFailure);
    EXPECT_EQ(JsonOut().value("accessLevel").toInt(), 0);

    // An administrator password does not change the super administrator's.
    EXPECT_EQ(Run({ "password", "change", "--level", "super" }, QString(), { "4321", "5678" }), ecFailure);
    // The message is compared through Tr, so it matches the text in whatever language the reset
    // localizer uses.
    EXPECT_TRUE(m_Err.contains(Tr(Texts::InvalidCurrentPassword))) << m_Err.toStdString();
    // Entries the dialog refuses are refused before anything connects.
    EXPECT_EQ(
        Run({ "password", "change", "--level", "admin" }, QString(), { "4321", "5678", "5679" }), ecUsage);
    // A confirmation that differs from the new password is a usage error. A single line of input,
    // too few for the dialog, is refused the same way.
    EXPECT_TRUE(m_Err.contains(Tr(Texts::NewPasswordsDifferrents))) << m_Err.toStdString();
    EXPECT_EQ(Run({ "password", "change", "--level", "admin" }, QString(), { "4321" }), ecUsage);

    // Only the hash of the new password is in the state, and the old one's hash is gone. left(400)
    // keeps the failure print short.
    const QString state = SavedState();
    EXPECT_TRUE(state.contains(Md5Hex(QStringLiteral("4321")))) << state.left(400).toStdString();
    EXPECT_FALSE(state.contains(Md5Hex(QStringLiteral("1234"))));
    // A hash of a password this test never entered is still kept, so none of the refused changes
    // removed it.
    EXPECT_TRUE(state.contains(Md5Hex(QStringLiteral("8765"))));
}

TEST_F(CliModuleActions, EachCommandReachesTheModule)
{
    // All commands in this test run with the starting administrator password.
    const QString admin = QStringLiteral("1234");
    ASSERT_EQ(Run({ "test-message" }, admin), ecSuccess) << m_Err.toStdString();
    ASSERT_EQ(Run({ "cancel-alarms" }, admin), ecSuccess) << m_Err.toStdString();
    // Local time in, UTC out, with the layout in front.
    const QString local = QStringLiteral("2024-03-05 14:30:05");
    // The expected UTC text is derived from the same local string, so the check holds in any time
    // zone the test runs in. For example, at UTC+1, 14:30:05 becomes "2024.03.05. 13:30:05".
    const QString utc = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                            .toUTC()
                            .toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
    ASSERT_EQ(Run({ "time-sync", "--time", local, "--json" }, admin), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(JsonOut().value("time").toString(), utc);
    // Unconfirmed, nothing is sent.
    EXPECT_EQ(Run({ "restart" }, admin, { "n" }), ecFailure);
    // --yes answers the confirmation, so no input lines are needed.
    ASSERT_EQ(Run({ "factory-reset", "--yes" }, admin), ecSuccess) << m_Err.toStdString();

    const QString state = SavedState();
    // Each action leaves a line in the saved state. The clock line is the layout, then "|", then
    // the UTC time computed above.
    for (const QString& line : { QStringLiteral("Test report queued"), QStringLiteral("Alarm stopped"),
             QStringLiteral("Clock set to YYYY.MM.DD. hh:mm:ss|") + utc, QStringLiteral("Factory reset") })
        EXPECT_TRUE(state.contains(line)) << line.toStdString();
    // The restart refused with "n" left no request behind.
    EXPECT_FALSE(state.contains(QStringLiteral("Restart requested")));
}

TEST_F(CliModuleActions, RestartConfirmedOnStandardInput)
{
    // "yes" on standard input confirms the restart. The question itself is printed on standard
    // error.
    ASSERT_EQ(Run({ "restart" }, QStringLiteral("1234"), { "yes" }), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Err.contains(Tr(Texts::ModuleRestartQuestion)));
    EXPECT_TRUE(SavedState().contains(QStringLiteral("Restart requested")));
}
