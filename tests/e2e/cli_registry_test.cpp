// The command-line tool's registry commands and a connect by a registered module's name, against the
// simulated module over the real direct IP transport.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/memorysecretstore.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Bound in milliseconds for the simulator to start and to stop.
constexpr int c_WaitMs = 15000;

// No simulator starts in SetUp. The registry is kept in an ini file in the temporary folder,
// secrets go to an in-memory store the test can inspect, and password prompts read m_Stdin.
class CliRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Dir.isValid());
        // The user settings file lives in the temporary folder, so the registry each test builds
        // stays there.
        m_Environment.SettingsPaths.m_UserIniFile = m_Dir.filePath(QStringLiteral("veridan-remoter.local"));
        // The fixture keeps its own pointer to the store to read m_Secrets and m_Writes after a
        // run.
        m_Environment.SecretStore = m_Store;
        // The lambda reads m_Stdin when it is called, so a test sets m_Stdin before the run that
        // asks for a password.
        m_Environment.ReadPasswordLine = [this] { return m_Stdin; };
    }

    int Run(const QString& _command)
    {
        // The command is split on spaces, so no argument can hold a space.
        return RunCliCapturing(_command.split(u' ', Qt::SkipEmptyParts), m_Environment, m_Out, m_Err);
    }
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }
    QStringList Names()
    {
        // The list is checked inside Names, so a failed listing shows up there and the names come
        // back empty.
        EXPECT_EQ(Run(QStringLiteral("registry list --json")), ecSuccess) << m_Err.toStdString();
        QStringList names;
        for (const QJsonValue& module : JsonOut().value("modules").toArray())
            names.append(module.toObject().value("name").toString());
        return names;
    }

    QTemporaryDir m_Dir;
    std::shared_ptr<TMemorySecretStore> m_Store = std::make_shared<TMemorySecretStore>();
    TCliEnvironment m_Environment;
    QString m_Stdin;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliRegistry, AddListShowRemove)
{
    ASSERT_EQ(
        Run(QStringLiteral("registry add Office DIRECT_IP_ADDRESS_A=10.0.0.5 ICCID=89360000000000000012")),
        ecSuccess)
        << m_Err.toStdString();
    // The password given as "-" below is read through the password line. The store then holds it
    // in upper case.
    m_Stdin = QStringLiteral("abcd-bbbb-cccc-dddd-eeee\n");
    ASSERT_EQ(
        Run(QStringLiteral("registry add Central QOR_SERVER=qor.example QOR_PORT=5000 QOR_IDENTIFIER=0a1 "
                           "QOR_SERVER_PASSWORD=-")),
        ecSuccess)
        << m_Err.toStdString();
    // The trimmed output of the add is used as the key under which the store holds the password.
    const QString centralUid = m_Out.trimmed();
    EXPECT_EQ(Names(), (QStringList { QStringLiteral("Office"), QStringLiteral("Central") }));
    // The password went to the store, upper case as the dialog keeps it, and is not shown.
    EXPECT_EQ(m_Store->m_Secrets.value(centralUid), QStringLiteral("ABCD-BBBB-CCCC-DDDD-EEEE"));
    ASSERT_EQ(Run(QStringLiteral("registry show Central --json")), ecSuccess);
    const QJsonObject module = JsonOut().value("module").toObject();
    // The identifier comes back in upper case, and the entry reports QOR as "True". The password
    // does not appear in the output.
    EXPECT_EQ(module.value("QOR_IDENTIFIER").toString(), QStringLiteral("0A1"));
    EXPECT_EQ(module.value("QOR").toString(), QStringLiteral("True"));
    EXPECT_FALSE(m_Out.contains(QStringLiteral("ABCD-BBBB")));

    // The module dialog's refusals, each leaving the registry as it was.
    const std::pair<const char*, int> refused[] = {
        { "registry add Office DIRECT_IP_ADDRESS_A=10.0.0.9", ecFailure }, // name taken
        { "registry add Other DIRECT_IP_ADDRESS_B=10.0.0.5", ecFailure }, // address held as A
        { "registry add Other QOR_IDENTIFIER=0A1", ecFailure }, // identifier held
        { "registry add Other ICCID=123", ecUsage }, // not a SIM identifier
        { "registry add Other QOR_SERVER_PASSWORD=AAAA-BBBB-CCCC-DDDD-EEEE", ecUsage }, // not on the line
        { "registry add Other UID=12345678", ecUsage },
    };
    // Each refused add must end with its listed exit code. Afterwards the registry still has
    // exactly the two names.
    for (const auto& [command, code] : refused)
        EXPECT_EQ(Run(QString::fromLatin1(command)), code) << command;
    EXPECT_EQ(Names().size(), 2);

    // The remove must write to the store and drop the entry's password. A second remove of the
    // same name then fails.
    const int writesBefore = m_Store->m_Writes;
    ASSERT_EQ(Run(QStringLiteral("registry remove Central")), ecSuccess) << m_Err.toStdString();
    EXPECT_GT(m_Store->m_Writes, writesBefore);
    EXPECT_EQ(Names(), QStringList { QStringLiteral("Office") });
    EXPECT_FALSE(m_Store->m_Secrets.contains(centralUid));
    EXPECT_EQ(Run(QStringLiteral("registry remove Central")), ecFailure);
}

TEST_F(CliRegistry, ExportAndImportAFile)
{
    ASSERT_EQ(Run(QStringLiteral("registry add Office DIRECT_IP_ADDRESS_A=10.0.0.5")), ecSuccess);
    const QString file = m_Dir.filePath(QStringLiteral("modules.mmd2"));
    // Export, remove and import must bring the same single name back.
    ASSERT_EQ(Run(QStringLiteral("registry export ") + file), ecSuccess) << m_Err.toStdString();
    ASSERT_EQ(Run(QStringLiteral("registry remove Office")), ecSuccess);
    ASSERT_EQ(Run(QStringLiteral("registry import ") + file), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(Names(), QStringList { QStringLiteral("Office") });
    // Importing a file that does not exist fails and leaves the registry as it was.
    EXPECT_EQ(
        Run(QStringLiteral("registry import ") + m_Dir.filePath(QStringLiteral("none.mmd2"))), ecFailure);
    EXPECT_EQ(Names(), QStringList { QStringLiteral("Office") });
}

TEST_F(CliRegistry, IdentifyARegisteredModuleByItsName)
{
    // The simulator belongs to this test only and is stopped at its end.
    TSpawnedSim sim;
    QString error;
    ASSERT_TRUE(sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
        { QStringLiteral("--port"), QStringLiteral("0") }, c_WaitMs, &error))
        << error.toStdString();
    // The entry holds only an address. The port is given on the command line when the name is
    // used.
    ASSERT_EQ(Run(QStringLiteral("registry add Sim DIRECT_IP_ADDRESS_A=127.0.0.1")), ecSuccess);
    // The password is set on the shared environment, so it also applies to the runs below.
    m_Environment.PasswordVariable = QStringLiteral("1234");
    EXPECT_EQ(
        Run(QStringLiteral("--name Sim --port %1 --timeout 20 identify --json").arg(sim.Port())), ecSuccess)
        << m_Err.toStdString() << m_Out.toStdString();
    EXPECT_TRUE(JsonOut().value("identified").toBool());
    EXPECT_EQ(JsonOut().value("accessLevel").toInt(), 1);

    // A name the registry does not have, and a mode the row has no parameters for.
    EXPECT_EQ(Run(QStringLiteral("--name Nobody identify")), ecUsage);
    EXPECT_EQ(Run(QStringLiteral("--name Sim --mode orbiton identify")), ecUsage);
    EXPECT_EQ(Run(QStringLiteral("--name Sim --address 127.0.0.1 identify")), ecUsage);
    sim.Stop(c_WaitMs);
}
