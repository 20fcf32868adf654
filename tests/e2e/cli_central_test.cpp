// The command-line tool through the simulated central server over the real
// TCP transport: identify, read, and the server's refusals.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/centralkeys.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Milliseconds given to start and to stop the simulator.
constexpr int c_WaitMs = 15000;

class CliThroughCentralServer : public ::testing::Test
{
protected:
    // Starts the simulator serving as the central server on a free port, with any faults joined by
    // commas into one --central-fault value. The localizer is reset here, as the fixture has no
    // SetUp.
    void Start(const QStringList& _faults = {})
    {
        TLocalizer::Instance().Reset();
        QString error;
        QStringList arguments { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--serve"),
            QStringLiteral("central") };
        if (!_faults.isEmpty())
            arguments << QStringLiteral("--central-fault") << _faults.join(u',');
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"), arguments, c_WaitMs, &error))
            << error.toStdString();
        m_Port = QString::number(m_Sim.Port());
    }
    // Stops the simulator and resets TCentralKeys after each test, including those that passed
    // other central values through a settings file.
    void TearDown() override
    {
        m_Sim.Stop(c_WaitMs);
        TCentralKeys::Reset();
    }

    // Fixed options for qor mode, with own and module identities, come first, then _extra, then
    // the command split at spaces. The password is empty unless given.
    int Run(const QString& _command, const QStringList& _extra = {}, const QString& _password = QString())
    {
        TCliEnvironment environment;
        environment.PasswordVariable = _password;
        const QStringList arguments = QStringList { QStringLiteral("--mode"), QStringLiteral("qor"),
            QStringLiteral("--address"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), m_Port,
            QStringLiteral("--own-id"), QStringLiteral("0AAFFE"), QStringLiteral("--module-id"),
            QStringLiteral("0AA123"), QStringLiteral("--timeout"), QStringLiteral("10") }
            + _extra + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }
    // Truncates and rewrites the same central.ini on every call, with one line in its [Central]
    // section, and returns its path.
    QString SettingsFile(const QString& _central)
    {
        const QString path = m_Folder.filePath(QStringLiteral("central.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("[Central]\n" + _central + "\n").toUtf8());
        return path;
    }

    QTemporaryDir m_Folder;
    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliThroughCentralServer, IdentifyAndReadThroughTheServer)
{
    Start({ QStringLiteral("split-records") });
    ASSERT_EQ(Run(QStringLiteral("identify --json"), {}, QStringLiteral("1234")), ecSuccess)
        << m_Err.toStdString();
    const QJsonObject identity = JsonOut();
    EXPECT_TRUE(identity.value("identified").toBool());
    EXPECT_EQ(identity.value("accessLevel").toInt(), 1);
    EXPECT_FALSE(identity.value("uid").toString().isEmpty());

    // The read passes no password.
    ASSERT_EQ(Run(QStringLiteral("read --json")), ecSuccess) << m_Err.toStdString();
    const QJsonObject read = JsonOut();
    // Properties and at least one EVSCH row must come through the server.
    EXPECT_FALSE(read.value("properties").toObject().isEmpty());
    EXPECT_FALSE(read.value("tables").toObject().value("EVSCH").toArray().isEmpty());
}

TEST_F(CliThroughCentralServer, RefusedOrMisconfiguredToolGetsNoConnection)
{
    Start();
    // Values the server does not share: it refuses the tool.
    const QStringList other { QStringLiteral("--settings"),
        SettingsFile(QStringLiteral("SystemKey=0123456789ABCDEF0123456789ABCDEF")) };
    EXPECT_EQ(Run(QStringLiteral("identify"), other), ecNoConnection) << m_Err.toStdString();
    // A malformed value is named before anything is sent.
    const QStringList malformed { QStringLiteral("--settings"),
        SettingsFile(QStringLiteral("AuthValue=12")) };
    // A malformed value gives the same exit code as a refusal; only the error text, which names
    // AuthValue, tells them apart.
    EXPECT_EQ(Run(QStringLiteral("identify"), malformed), ecNoConnection);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("AuthValue"))) << m_Err.toStdString();
}
