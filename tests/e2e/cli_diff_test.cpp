// diff, read --changed-from-default and the module's locks on the command line, against the
// simulated module.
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

class CliDiff : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Dir.isValid());
    }

    // The default scenario with the module's fixed configuration set to _fixed.
    QString Scenario(const QJsonArray& _fixed)
    {
        QFile source(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"));
        // EXPECT rather than ASSERT, since the helper returns a value. A failed open leaves root
        // empty, and the scenario then holds only fixedConfiguration.
        EXPECT_TRUE(source.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(source.readAll()).object();
        // Replaces any fixedConfiguration of the default scenario; each entry is a [key, value]
        // pair.
        root.insert("fixedConfiguration", _fixed);
        const QString path = m_Dir.filePath("scenario.json");
        QFile target(path);
        EXPECT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(QJsonDocument(root).toJson());
        return path;
    }
    // Returns whether the start succeeded so the test can assert on it; the port is read even
    // after a failed start.
    bool StartSim(const QStringList& _extra = {})
    {
        QString error;
        const bool started = m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            QStringList { QStringLiteral("--port"), QStringLiteral("0") } + _extra, c_WaitMs, &error);
        m_Port = QString::number(m_Sim.Port());
        return started;
    }
    int Run(const QStringList& _command)
    {
        TCliEnvironment environment;
        environment.PasswordVariable = QStringLiteral("1234");
        return RunCliCapturing(
            QStringList { "--address", "127.0.0.1", "--port", m_Port, "--timeout", "20" } + _command,
            environment, m_Out, m_Err);
    }
    // Runs without any connection option: a diff of files needs none.
    int RunOffline(const QStringList& _command)
    {
        return RunCliCapturing(_command, TCliEnvironment {}, m_Out, m_Err);
    }
    // Writes _bytes into the temporary folder under _name and returns the path; a second Save with
    // the same name overwrites it.
    QString Save(const char* _name, const QByteArray& _bytes)
    {
        const QString path = m_Dir.filePath(QLatin1String(_name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(_bytes);
        return path;
    }

    QTemporaryDir m_Dir;
    TSpawnedSim m_Sim;
    // Used as the port if Run is called before StartSim.
    QString m_Port = QStringLiteral("1");
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliDiff, ModuleAgainstAReadAndAfterAWrite)
{
    ASSERT_TRUE(StartSim());
    const QString archive = m_Dir.filePath("before.vdcfg");
    ASSERT_EQ(Run({ "read", "--json", "--out", archive }), ecSuccess) << m_Err.toStdString();
    // The printed JSON of the read, kept as a file so diff can compare it with the archive and
    // with the module.
    const QString before = Save("before.json", m_Out.toUtf8());
    // The same configuration as an archive and as printed.
    EXPECT_EQ(RunOffline({ "diff", archive, before }), ecSuccess)
        << m_Out.toStdString() << m_Err.toStdString();

    // The unchanged module equals the saved read, giving success and no output.
    EXPECT_EQ(Run({ "diff", "module", before }), ecSuccess) << m_Out.toStdString() << m_Err.toStdString();
    EXPECT_EQ(m_Out, QString());

    ASSERT_EQ(Run({ "write", "IPC1:CFG.NAME=Centre", "IPC3:CFG.PORT=4000" }), ecSuccess)
        << m_Err.toStdString();
    // Differences make diff return ecFailure. Each changed property is one "~ key: old -> new"
    // line, with the left argument taken as old.
    EXPECT_EQ(Run({ "diff", before, "module" }), ecFailure) << m_Err.toStdString();
    EXPECT_EQ(m_Out, QStringLiteral("~ IPC1:CFG.NAME: Central A -> Centre\n~ IPC3:CFG.PORT: 7000 -> 4000\n"));
    EXPECT_EQ(Run({ "diff", archive, "module" }), ecFailure) << m_Err.toStdString();
    EXPECT_EQ(m_Out, QStringLiteral("~ IPC1:CFG.NAME: Central A -> Centre\n~ IPC3:CFG.PORT: 7000 -> 4000\n"));

    // With module as the left side, old holds the module's new name Centre. ok stays true because
    // the comparison ran, though the exit code is ecFailure.
    EXPECT_EQ(Run({ "diff", "module", before, "--json" }), ecFailure);
    const QJsonObject json = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_TRUE(json.value("ok").toBool());
    EXPECT_FALSE(json.value("equal").toBool());
    EXPECT_EQ(json.value("summary").toObject().value("changed").toInt(), 2);
    EXPECT_EQ(json.value("properties").toArray().at(0).toObject().value("old").toString(),
        QStringLiteral("Centre"));

    ASSERT_EQ(Run({ "read", "--changed-from-default", "--json" }), ecSuccess) << m_Err.toStdString();
    QStringList changed;
    for (const QJsonValue& change :
        QJsonDocument::fromJson(m_Out.toUtf8()).object().value("changedFromDefault").toArray())
        changed.append(change.toObject().value("key").toString());
    EXPECT_TRUE(changed.contains("IPC1:CFG.NAME"));
    EXPECT_TRUE(changed.contains("IPC3:CFG.PORT"));
    EXPECT_FALSE(changed.contains("IPC1:CFG.PORT")) << "a value at its default is not listed";
    EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
}

TEST_F(CliDiff, FilesAreComparedRowByKeyWithoutAModule)
{
    const QByteArray a = R"({"ok": true, "properties": {"IPC1:CFG.NAME": "A", "NTP:CFG.H1": "pool"},
        "tables": {"EVSCH": [{"name": "DEFAULT", "ch1": "1"}, {"name": "EMPTY", "ch1": "0"}],
                   "INEV": [{"uid": "1", "name": "Door"}, {"uid": "2", "name": "Window"}]}})";
    // The rows in another order, one changed, one gone, one new.
    const QByteArray b = R"({"properties": {"IPC1:CFG.NAME": "A", "NTP:CFG.H1": "pool"},
        "tables": {"EVSCH": [{"name": "EMPTY", "ch1": "0"}],
                   "INEV": [{"uid": "2", "name": "Window"}, {"uid": "7", "name": "Gate"}, {"uid": "1", "name": "Front"}]}})";
    const QString first = Save("a.json", a);
    const QString second = Save("b.json", b);
    EXPECT_EQ(RunOffline({ "diff", first, first }), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(RunOffline({ "diff", first, second }), ecFailure) << m_Err.toStdString();
    // Rows are matched by key (name for EVSCH, uid for INEV), not by position, so Window in
    // another place is unchanged and absent. A removed or added row lists all its fields sorted,
    // and a changed row lists only its changed field. Identical properties give no line, and a's
    // extra ok field gives none either.
    EXPECT_EQ(m_Out,
        QStringLiteral("- EVSCH[name=DEFAULT]\n"
                       "    ch1=1\n"
                       "    name=DEFAULT\n"
                       "~ INEV[uid=1]\n"
                       "    ~ name: Door -> Front\n"
                       "+ INEV[uid=7]\n"
                       "    name=Gate\n"
                       "    uid=7\n"));

    struct TCase
    {
        QStringList Command;
        int Code;
    };
    // Wrong argument counts, and a module side without connection options, are usage errors. A
    // missing file, broken JSON, an unknown table and a file that only starts like a ZIP are
    // ecDiffTrouble.
    const TCase cases[] = {
        { { "diff", first }, ecUsage },
        { { "diff", first, second, "third" }, ecUsage },
        { { "diff", first, m_Dir.filePath("missing.json") }, ecDiffTrouble },
        { { "diff", Save("bad.json", "{\"properties\": "), first }, ecDiffTrouble },
        { { "diff", Save("table.json", R"({"tables": {"NOPE": []}})"), first }, ecDiffTrouble },
        { { "diff", Save("archive.vdcfg", "PK\x03\x04 not really"), first }, ecDiffTrouble },
        // A module side needs the connection options.
        { { "diff", "module", first }, ecUsage },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Command.join(u' ').toStdString());
        EXPECT_EQ(RunOffline(c.Command), c.Code) << m_Err.toStdString();
        // Each failure must also explain itself on standard error.
        EXPECT_FALSE(m_Err.isEmpty());
    }
}

TEST_F(CliDiff, LockedPropertiesAreRefusedByWriteAndPassedOverByRead)
{
    QJsonArray fixed;
    // Locks IPC1:CFG.LFQ at 120000 in the scenario's fixed configuration.
    fixed.append(QJsonArray { "IPC1:CFG.LFQ", "120000" });
    ASSERT_TRUE(StartSim({ "--scenario", Scenario(fixed) }));
    // The locked key and two of its subkeys are each refused.
    for (const char* assignment : { "IPC1:CFG.LFQ=60000", "IPC1:CFG.LFQ.DISPLAY=5", "IPC1:CFG.LFQ.ME=2" }) {
        SCOPED_TRACE(assignment);
        EXPECT_EQ(Run({ "write", "IPC1:CFG.NAME=Centre", assignment }), ecFailure);
        EXPECT_TRUE(m_Err.contains(QString::fromLatin1(assignment).section(u'=', 0, 0) + ": locked"))
            << m_Err.toStdString();
        // The whole write is refused, so not even the unlocked IPC1:CFG.NAME is written.
        EXPECT_EQ(m_Out, QString()) << "nothing is written";
    }
    ASSERT_EQ(Run({ "identify", "--json" }), ecSuccess);
    EXPECT_TRUE(QJsonDocument::fromJson(m_Out.toUtf8()).object().value("locked").toBool());
    // The value it holds may be named: a configuration read goes back whole.
    ASSERT_EQ(Run({ "write", "IPC1:CFG.NAME=Centre", "IPC1:CFG.LFQ=120000" }), ecSuccess)
        << m_Err.toStdString();
    // Only the name is reported as written; the locked key, named with the value it holds, is
    // passed over.
    EXPECT_EQ(m_Out, QStringLiteral("written IPC1:CFG.NAME\n"));
    ASSERT_EQ(Run({ "read", "--all", "--json" }), ecSuccess);
    const QJsonObject properties
        = QJsonDocument::fromJson(m_Out.toUtf8()).object().value("properties").toObject();
    EXPECT_EQ(properties.value("IPC1:CFG.LFQ").toString(), QStringLiteral("120000"));
    // The refused DISPLAY write of 5 left the value at 2.
    EXPECT_EQ(properties.value("IPC1:CFG.LFQ.DISPLAY").toString(), QStringLiteral("2"));
    EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
}
