// The command-line tool through the simulated monitoring server to the
// simulated module, over the real transport on loopback.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Bound in milliseconds for the simulator to start and to stop.
constexpr int c_WaitMs = 15000;

// No simulator starts in SetUp. Each test calls StartServer, with faults or without, and the tool
// then runs in orbiton mode against that server. The module is named by its hardware address, not
// by a network address.
class CliThroughMonitoringServer : public ::testing::Test
{
protected:
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void TearDown() override { m_Sim.Stop(c_WaitMs); }

    // --serve monitoring makes the simulator act as the monitoring server. The fault text is added
    // as the value of --server-fault, and only when one is given.
    void StartServer(const QString& _faults = QString())
    {
        QStringList arguments { QStringLiteral("--serve"), QStringLiteral("monitoring"),
            QStringLiteral("--port"), QStringLiteral("0") };
        if (!_faults.isEmpty())
            arguments << QStringLiteral("--server-fault") << _faults;
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"), arguments, c_WaitMs, &error))
            << error.toStdString();
    }
    // The time-out defaults to 30 seconds, and the command is split on spaces. Unlike the direct
    // IP tests, no password is set.
    int Run(const QString& _command, int _timeoutSeconds = 30)
    {
        const QStringList arguments
            = QStringList { QStringLiteral("--mode"), QStringLiteral("orbiton"), QStringLiteral("--address"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(m_Sim.Port()),
                  QStringLiteral("--module-mac"), QStringLiteral("00:11:22:33:44:55"),
                  QStringLiteral("--timeout"), QString::number(_timeoutSeconds) }
            + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, TCliEnvironment {}, m_Out, m_Err);
    }
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }

    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliThroughMonitoringServer, IdentifyAndRead)
{
    StartServer();
    // Identification must report success, a module type starting with "Veridan" and a non-empty
    // unique identifier.
    ASSERT_EQ(Run(QStringLiteral("identify --json")), ecSuccess) << m_Err.toStdString();
    const QJsonObject identity = JsonOut();
    EXPECT_TRUE(identity.value("identified").toBool());
    EXPECT_TRUE(identity.value("moduleType").toString().startsWith(QStringLiteral("Veridan")));
    EXPECT_FALSE(identity.value("uid").toString().isEmpty());

    // A full read must return the LFQ property of the first receiver and a non-empty EVSCH table.
    ASSERT_EQ(Run(QStringLiteral("read --json")), ecSuccess) << m_Err.toStdString();
    const QJsonObject read = JsonOut();
    EXPECT_FALSE(read.value("properties").toObject().value("IPC1:CFG.LFQ").toString().isEmpty());
    EXPECT_FALSE(read.value("tables").toObject().value("EVSCH").toArray().isEmpty());
}

TEST_F(CliThroughMonitoringServer, RepliesSplitAcrossRecordsStillRead)
{
    // Under this fault the server spreads its replies over several records. The get must still
    // succeed and print the first requested key first.
    StartServer(QStringLiteral("split-records"));
    ASSERT_EQ(Run(QStringLiteral("get IPC1:CFG.LFQ ID:UID")), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.startsWith(QStringLiteral("IPC1:CFG.LFQ=")));
}

TEST_F(CliThroughMonitoringServer, RefusalsEndTheAttemptWithTheServersWord)
{
    // Each case pairs a refusal fault with the localized text the tool must print when the server
    // refuses.
    const std::pair<const char*, const TLocalizedText*> cases[] = {
        { "busy", &Texts::OrbitonModuleBusy },
        { "unauthorized", &Texts::ReBlockedByServer },
    };
    for (const auto& [fault, text] : cases) {
        SCOPED_TRACE(fault);
        // Each case starts a fresh server, which is stopped at the end of the loop so that the
        // next case starts its own.
        StartServer(QString::fromLatin1(fault));
        QElapsedTimer timer;
        timer.start();
        // The tool is given 60 seconds, but the check below wants it done within 45, so only the
        // refusal can end the run in time.
        EXPECT_NE(Run(QStringLiteral("identify"), 60), ecSuccess);
        // Well before the time-out: the server's answer ends the attempt.
        EXPECT_LT(timer.elapsed(), 45000);
        // The expected text goes through Tr, so it matches the message in the reset localizer's
        // language.
        EXPECT_TRUE(m_Err.contains(Tr(*text))) << m_Err.toStdString();
        m_Sim.Stop(c_WaitMs);
    }
}

TEST_F(CliThroughMonitoringServer, AModuleLostMidReadIsLinkedAgainAndTheReadGoesOn)
{
    // The server loses the module well into the read (the connect sequence
    // takes a handful of requests); the connection manager opens the link
    // again, runs its connect sequence and the paused job resumes.
    StartServer(QStringLiteral("link-lost-after=12"));
    // A 60-second time-out leaves room for the link to be opened again and the connect sequence to
    // rerun.
    ASSERT_EQ(Run(QStringLiteral("read --json"), 60), ecSuccess) << m_Err.toStdString();
    // The read finishes with the property present, so the job went on after the lost link.
    EXPECT_FALSE(JsonOut().value("properties").toObject().value("IPC1:CFG.LFQ").toString().isEmpty());
}
