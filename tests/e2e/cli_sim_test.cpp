// The command-line tool against the simulated module over the real direct IP
// transport: connect sequence, password levels, reads and writes.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Runs the command-line tool against a simulator process started for each test on a port the
// system picks, over the loopback address. SetUp starts the simulator and records its port. Run
// puts the connection arguments in front of each command and captures the tool's output and error
// text into the fixture's strings. TearDown stops the simulator. The tests check exit codes and
// the captured text or JSON: identification at each password, a write read back, a refused read,
// and the failure when nothing listens.
constexpr int c_WaitMs = 15000;

class CliAgainstSim : public ::testing::Test
{
protected:
    // Resets the shared localizer so each test starts from the same translation state, since error
    // messages are compared with Tr texts.
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        QString error;
        // Port 0 lets the simulator take any free port, which Port() then reports. A failed start
        // aborts the test and prints the simulator's error text.
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0") }, c_WaitMs, &error))
            << error.toStdString();
        m_Port = QString::number(m_Sim.Port());
    }
    void TearDown() override { m_Sim.Stop(c_WaitMs); }

    // Each call is a separate run of the tool with its own connection. The command is split on
    // spaces, so no argument in it can contain one. The password travels in the environment
    // structure, not on the command line.
    int Run(const QString& _command, const QString& _password = QString())
    {
        TCliEnvironment environment;
        environment.PasswordVariable = _password;
        const QStringList arguments = QStringList { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), m_Port, QStringLiteral("--timeout"), QStringLiteral("20") }
            + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }
    // Parses the last captured output. Output that is not a JSON object gives an empty object, so
    // the lookups that follow fail their expectations instead of crashing.
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }

    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

} // namespace

// An empty password identifies at level 0, and the two scenario passwords at 1 and 2. A wrong
// password ends in ecFailure, yet the identity is still printed, at level 0, with an error object
// carrying the check-password text.
TEST_F(CliAgainstSim, IdentifyWithEachPasswordLevel)
{
    // The default scenario's passwords: 1234 administrator, 8765 super administrator.
    const std::tuple<const char*, int, int> cases[] = {
        { "", ecSuccess, 0 },
        { "1234", ecSuccess, 1 },
        { "8765", ecSuccess, 2 },
        { "4321", ecFailure, 0 },
    };
    for (const auto& [password, code, level] : cases) {
        // Tags any failure inside the loop with the password of that case.
        SCOPED_TRACE(password);
        ASSERT_EQ(Run(QStringLiteral("identify --json"), QString::fromUtf8(password)), code)
            << m_Err.toStdString();
        const QJsonObject identity = JsonOut();
        EXPECT_TRUE(identity.value("identified").toBool());
        EXPECT_TRUE(identity.value("moduleType").toString().startsWith(QStringLiteral("Veridan")));
        EXPECT_FALSE(identity.value("uid").toString().isEmpty());
        EXPECT_EQ(identity.value("accessLevel").toInt(), level);
        if (code == ecFailure) {
            EXPECT_EQ(identity.value("error").toObject().value("code").toInt(), ecFailure);
            EXPECT_TRUE(identity.value("error").toObject().value("message").toString().contains(
                Tr(Texts::CheckPasswordFailed)));
        }
    }
}

TEST_F(CliAgainstSim, WriteThenReadBack)
{
    // Two properties asked for give one NAME=value line each, in the order they were asked.
    ASSERT_EQ(Run(QStringLiteral("get IPC1:CFG.LFQ ID:UID")), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.startsWith(QStringLiteral("IPC1:CFG.LFQ=")));
    EXPECT_TRUE(m_Out.contains(QStringLiteral("\nID:UID=")));

    // The write is made with the administrator password; the reads that follow are made without
    // one.
    ASSERT_EQ(Run(QStringLiteral("set IPC1:CFG.LFQ=120000"), QStringLiteral("1234")), ecSuccess)
        << m_Err.toStdString();
    // With --json placed before the command, the value comes back as the string "120000", not as a
    // number.
    ASSERT_EQ(Run(QStringLiteral("--json get IPC1:CFG.LFQ")), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(
        JsonOut().value("properties").toObject().value("IPC1:CFG.LFQ").toString(), QStringLiteral("120000"));

    // A field of the record the module does not keep: the module's refusal names it.
    EXPECT_EQ(Run(QStringLiteral("get IPC1:CFG.LFQ.DISPLAY")), ecFailure);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("IPC1:CFG.LFQ.DISPLAY: ") + Tr(Texts::ReadFailure)))
        << m_Err.toStdString();
}

// Stopping the simulator first leaves m_Port naming a port where nothing listens.
TEST_F(CliAgainstSim, NoModuleMeansExitStatusThree)
{
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // This run writes through its own text streams into the fixture's strings instead of Run's
    // capture. m_Out is cleared so that text from earlier runs cannot count.
    m_Out.clear();
    QTextStream out(&m_Out);
    QTextStream err(&m_Err);
    TCliIo io { out, err };
    const QStringList arguments { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
        QStringLiteral("--port"), m_Port, QStringLiteral("--timeout"), QStringLiteral("2"),
        QStringLiteral("identify") };
    // No environment is given, so no password is set; the timeout of 2 bounds the wait if the
    // connection hangs.
    EXPECT_EQ(RunCliToEnd(arguments, io, TCliEnvironment {}), ecNoConnection);
    // QTextStream buffers its text, so it is flushed before m_Err is searched.
    err.flush();
    // The closed port answers the first handshake: the reason names the address, at once.
    EXPECT_TRUE(m_Err.contains(QStringLiteral("127.0.0.1:") + m_Port)) << m_Err.toStdString();
    // The timeout wording must be absent from the message.
    EXPECT_FALSE(m_Err.contains(QStringLiteral("within"))) << m_Err.toStdString();
}
