// The command-line tool in cloud mode against the simulator playing the cloud
// service with its module behind it: the same commands as over direct IP,
// through the service's login, with its refusals.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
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

constexpr int c_WaitMs = 15000;
// The same identifier names the simulated device to the simulator and to the tool's --sim-id, and
// is expected in the service's offline message.
const QString c_Device = QStringLiteral("0A:1B:2C:3D:4E:5F");

class CliOverCloud : public ::testing::Test
{
protected:
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void TearDown() override { m_Sim.Stop(c_WaitMs); }

    // An ASSERT inside a void helper only leaves the helper. Each test therefore wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop at a failed start.
    void StartSim(const QStringList& _extra = {})
    {
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            QStringList { QStringLiteral("--serve"), QStringLiteral("cloud"), QStringLiteral("--port"),
                QStringLiteral("0"), QStringLiteral("--cloud-device"), c_Device }
                + _extra,
            c_WaitMs, &error))
            << error.toStdString();
    }
    // The port is read from the running simulator on every call, and _extra goes between the fixed
    // options and the command.
    int Run(const QString& _command, const QStringList& _extra = {}, const QString& _password = QString())
    {
        TCliEnvironment environment;
        environment.PasswordVariable = _password;
        const QStringList arguments
            = QStringList { QStringLiteral("--mode"), QStringLiteral("cloud"), QStringLiteral("--address"),
                  QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(m_Sim.Port()),
                  QStringLiteral("--sim-id"), c_Device, QStringLiteral("--timeout"), QStringLiteral("20") }
            + _extra + _command.split(u' ', Qt::SkipEmptyParts);
        return RunCliCapturing(arguments, environment, m_Out, m_Err);
    }
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }

    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliOverCloud, IdentifiesAndReadsThroughTheService)
{
    // Every message in pieces of a few bytes, and no acknowledgements.
    ASSERT_NO_FATAL_FAILURE(
        StartSim({ QStringLiteral("--cloud-fault"), QStringLiteral("split-records,no-ack") }));
    ASSERT_EQ(Run(QStringLiteral("identify --json"), {}, QStringLiteral("1234")), ecSuccess)
        << m_Err.toStdString();
    const QJsonObject identity = JsonOut();
    EXPECT_TRUE(identity.value("identified").toBool());
    // A module type beginning with Veridan shows the identity came from the module behind the
    // service.
    EXPECT_TRUE(identity.value("moduleType").toString().startsWith(QStringLiteral("Veridan")));
    EXPECT_EQ(identity.value("accessLevel").toInt(), 1);

    ASSERT_EQ(Run(QStringLiteral("read")), ecSuccess) << m_Err.toStdString();
    // In plain text, read prints properties as KEY=value and table rows with an index, as in
    // IPC1:CFG.LFQ= and EVSCH[0].
    EXPECT_TRUE(m_Out.contains(QStringLiteral("IPC1:CFG.LFQ="))) << m_Out.left(500).toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("EVSCH[0].")));
}

TEST_F(CliOverCloud, TheServicesRefusalIsTheCommandsError)
{
    ASSERT_NO_FATAL_FAILURE(StartSim({ QStringLiteral("--cloud-fault"), QStringLiteral("module-offline") }));
    EXPECT_EQ(Run(QStringLiteral("identify")), ecNoConnection);
    // The error must hold the localized offline text filled in with the device identifier.
    EXPECT_TRUE(m_Err.contains(Tr(Texts::CloudModuleOffline).arg(c_Device))) << m_Err.toStdString();
}

TEST_F(CliOverCloud, TheAgreedTextComesFromTheSettings)
{
    // The simulator expects R2D as its agreed text; without a settings file naming it, the tool's
    // login is refused.
    ASSERT_NO_FATAL_FAILURE(StartSim({ QStringLiteral("--cloud-auth-text"), QStringLiteral("R2D") }));
    EXPECT_EQ(Run(QStringLiteral("get ID:UID")), ecNoConnection);
    EXPECT_TRUE(m_Err.contains(Tr(Texts::CloudLoginRefused))) << m_Err.toStdString();

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Writes a [Cloud] section with AuthText set to _value into one file, overwritten on each
    // call, and returns the --settings options that name it.
    const auto settings = [&folder](const QByteArray& _value) {
        const QString path = folder.filePath(QStringLiteral("cloud.ini"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Cloud]\nAuthText=" + _value + "\n");
        return QStringList { QStringLiteral("--settings"), path };
    };
    EXPECT_EQ(Run(QStringLiteral("get ID:UID"), settings("R2D")), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.startsWith(QStringLiteral("ID:UID="))) << m_Out.toStdString();
    // A malformed value is named at once, never used.
    EXPECT_EQ(Run(QStringLiteral("get ID:UID"), settings("r2d2")), ecNoConnection);
    // r2d2 is rejected as invalid before any login, so the error is CloudAuthTextInvalid rather
    // than CloudLoginRefused.
    EXPECT_TRUE(m_Err.contains(Tr(Texts::CloudAuthTextInvalid))) << m_Err.toStdString();
}

TEST_F(CliOverCloud, AServiceThatNeverAnswersTheLoginIsNoConnection)
{
    ASSERT_NO_FATAL_FAILURE(StartSim({ QStringLiteral("--cloud-fault"), QStringLiteral("silent-login") }));
    // The extra --timeout 2 follows the fixed --timeout 20 in the arguments.
    EXPECT_EQ(Run(QStringLiteral("identify"), { QStringLiteral("--timeout"), QStringLiteral("2") }),
        ecNoConnection);
    // Only that some error text is printed is checked.
    EXPECT_FALSE(m_Err.isEmpty());
}
