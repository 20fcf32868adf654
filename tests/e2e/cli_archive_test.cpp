// Configuration archives through the command-line tool against the simulator program: read --out
// saves what read prints, archive show prints it back without a module, write --import makes the
// module's configuration the archive's after a backup of what it held, and backups lists it.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Milliseconds the simulator gets to start.
constexpr int c_WaitMs = 15000;

// Each table's rows as sorted JSON texts: the module lists rows it was given anew in its own order.
QMap<QString, QStringList> RowsInAnyOrder(const QJsonObject& _tables)
{
    QMap<QString, QStringList> rows;
    for (auto it = _tables.begin(); it != _tables.end(); ++it) {
        QStringList texts;
        for (const QJsonValue& row : it.value().toArray())
            texts.append(QString::fromUtf8(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact)));
        // Sorting the texts lets two tables compare equal when only their row order differs.
        texts.sort();
        rows.insert(it.key(), texts);
    }
    return rows;
}

class CliArchive : public ::testing::Test
{
protected:
    // Writes a settings override whose work directory lies inside the temporary folder. Backups
    // made by the tool land there and go with the folder, and every Run passes this file.
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        QFile settings(m_Settings);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(("[Common]\nWork.Directory=" + m_Dir.path() + "/work/\n").toUtf8());
    }
    // Port 0 lets the simulator pick a free port, which is read back afterwards. --save-state
    // gives it a state file inside the temporary folder.
    void StartSim()
    {
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            QStringList { "--port", "0", "--save-state", m_State }, c_WaitMs, &error))
            << error.toStdString();
        m_Port = QString::number(m_Sim.Port());
    }
    // The password comes through the environment. With _module false no address, port or timeout
    // is passed, for commands that work on files only.
    int Run(const QStringList& _command, bool _module = true)
    {
        TCliEnvironment environment;
        environment.PasswordVariable = QStringLiteral("1234");
        const QStringList connection = _module
            ? QStringList { "--address", "127.0.0.1", "--port", m_Port, "--timeout", "20" }
            : QStringList {};
        return RunCliCapturing(
            connection + QStringList { "--settings", m_Settings } + _command, environment, m_Out, m_Err);
    }
    // Parses the last run's standard output; output that is not a JSON object gives an empty
    // object.
    QJsonObject Out() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }

    // Declared before m_State and m_Settings, whose initializers use its path, so it must stay
    // first.
    QTemporaryDir m_Dir;
    QString m_State = m_Dir.filePath(QStringLiteral("state.json"));
    QString m_Settings = m_Dir.filePath(QStringLiteral("override.ini"));
    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliArchive, AnExportShowsAsReadPrintedItAndAnImportPutsItBackAfterABackup)
{
    StartSim();
    const QString archive = m_Dir.filePath(QStringLiteral("saved.vdcfg"));
    ASSERT_EQ(Run({ "read", "--json", "--out", archive }), ecSuccess) << m_Err.toStdString();
    const QJsonObject read = Out();
    // read reports where it wrote the archive.
    EXPECT_EQ(read.value("archive").toString(), archive);
    ASSERT_TRUE(QFileInfo(archive).isFile());

    // Without the module flag, archive show reads the file alone and must print the same
    // properties and tables that read printed.
    ASSERT_EQ(Run({ "archive", "show", archive, "--json" }, false), ecSuccess) << m_Out.toStdString();
    const QJsonObject shown = Out();
    EXPECT_EQ(shown.value("properties"), read.value("properties"));
    EXPECT_EQ(shown.value("tables"), read.value("tables"));
    const QJsonObject identification = shown.value("identification").toObject();
    EXPECT_EQ(identification.value("code").toInt(), 0);
    EXPECT_EQ(identification.value("device").toString(), "connected");
    EXPECT_TRUE(identification.value("file").toString().endsWith(".info"));

    // Another configuration on the module, then the archive's back.
    ASSERT_EQ(Run({ "write", "IPC1:CFG.NAME=Elsewhere" }), ecSuccess)
        << m_Out.toStdString() << m_Err.toStdString();
    ASSERT_EQ(Run({ "write", "--import", archive, "--json" }), ecSuccess)
        << m_Out.toStdString() << m_Err.toStdString();
    // requests lists what the import sent; an empty list would mean nothing reached the module.
    const QJsonArray requests = Out().value("requests").toArray();
    EXPECT_FALSE(requests.isEmpty());
    ASSERT_EQ(Run({ "read", "--json" }), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(Out().value("properties"), read.value("properties"));
    EXPECT_EQ(
        RowsInAnyOrder(Out().value("tables").toObject()), RowsInAnyOrder(read.value("tables").toObject()));

    // The import's write kept what the module held before it, the changed name (a property write
    // from the command line reads only the properties, so it has no whole configuration to keep).
    ASSERT_EQ(Run({ "backups", "--json" }, false), ecSuccess) << m_Out.toStdString();
    const QJsonArray backups = Out().value("backups").toArray();
    ASSERT_EQ(backups.size(), 1) << m_Out.toStdString();
    const QString newest = backups.at(0).toObject().value("path").toString();
    // The backup lies under the work directory set in SetUp.
    EXPECT_TRUE(newest.startsWith(m_Dir.path() + "/work/Backups/")) << newest.toStdString();
    ASSERT_EQ(Run({ "archive", "show", newest, "--json" }, false), ecSuccess) << m_Out.toStdString();
    EXPECT_EQ(Out().value("properties").toObject().value("IPC1:CFG.NAME").toString(), "Elsewhere");
}

TEST_F(CliArchive, AnArchiveThatCannotBeLoadedIsRefusedBeforeAnythingIsSent)
{
    const QString broken = m_Dir.filePath(QStringLiteral("broken.vdcfg"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Begins with the ZIP local-header signature but holds nothing after it that loads as an
    // archive.
    file.write("PK\x03\x04 not really");
    file.close();
    // Both show runs come before the simulator starts, since without the module flag no connection
    // is made.
    EXPECT_EQ(Run({ "archive", "show", broken, "--json" }, false), ecFailure);
    EXPECT_FALSE(Out().value("ok").toBool());
    EXPECT_EQ(Run({ "archive", "show", m_Dir.filePath("none.vdcfg") }, false), ecFailure);

    StartSim();
    // The failed import's JSON must name the file and list no requests, so the loading comes
    // before any sending.
    ASSERT_EQ(Run({ "write", "--import", broken, "--json" }), ecFailure) << m_Out.toStdString();
    EXPECT_TRUE(Out().value("error").toObject().value("message").toString().contains("broken.vdcfg"));
    EXPECT_TRUE(Out().value("requests").toArray().isEmpty());
    // --import together with a property assignment is refused as a usage error.
    EXPECT_EQ(Run({ "write", "--import", broken, "IPC1:CFG.NAME=x" }), ecUsage);
}
