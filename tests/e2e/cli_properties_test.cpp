// read and write of the configuration record against the simulated module:
// the record comes back whole, and a write changes exactly what was edited.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Bound in milliseconds for the simulator to start and to stop.
constexpr int c_WaitMs = 15000;

// Every property the module keeps: the CFG rows' pairs by "GROUP.KEY", and
// the values outside the table.
QMap<QString, QString> ModuleProperties(const QString& _stateFile)
{
    // A file that cannot be opened gives an empty map. Callers assert that the baseline map is not
    // empty, so two missing files never count as equal.
    QFile file(_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each row of the CFG table has a group and [key, value] pairs. For example, group "IPC1:CFG"
    // with the pair ["NAME", "Centre"] becomes the entry "IPC1:CFG.NAME" = "Centre".
    const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    QMap<QString, QString> properties;
    const QJsonArray rows = state.value("tables").toObject().value("CFG").toObject().value("rows").toArray();
    for (const QJsonValue& row : rows) {
        const QString group = row.toObject().value("group").toString();
        for (const QJsonValue& pair : row.toObject().value("pairs").toArray())
            properties.insert(
                group + u'.' + pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    }
    // Values outside the table pass through QVariant to text, so numbers compare as their printed
    // form. A key already filled from the table is overwritten here.
    const QJsonObject values = state.value("values").toObject();
    for (auto it = values.begin(); it != values.end(); ++it)
        properties.insert(it.key(), it.value().toVariant().toString());
    return properties;
}

// Each test starts its own simulator through StartSim or Start, with state saved on stop where
// needed. It then compares saved states against a baseline taken from an untouched simulator.
class CliProperties : public ::testing::Test
{
protected:
    void SetUp() override { TLocalizer::Instance().Reset(); }

    bool StartSim(const QString& _stateFile)
    {
        QString error;
        const bool started = m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--save-state"), _stateFile },
            c_WaitMs, &error);
        // The port is read even if the start failed. Every caller asserts on the returned flag
        // before running a command.
        m_Port = QString::number(m_Sim.Port());
        return started;
    }
    int Run(const QStringList& _command)
    {
        TCliEnvironment environment;
        environment.PasswordVariable = QStringLiteral("1234");
        // Every run uses the same password and a 20-second time-out, with the test's command
        // appended after the connection options.
        return RunCliCapturing(
            QStringList { "--address", "127.0.0.1", "--port", m_Port, "--timeout", "20" } + _command,
            environment, m_Out, m_Err);
    }

    QTemporaryDir m_Dir;
    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

TEST_F(CliProperties, ReadPrintsTheWholeRecordWithDerivedForms)
{
    // The state path must be given even though this test never reads the file back.
    ASSERT_TRUE(StartSim(m_Dir.filePath("state.json")));
    ASSERT_EQ(Run({ "read", "--all", "--json" }), ecSuccess) << m_Err.toStdString();
    const QJsonObject properties
        = QJsonDocument::fromJson(m_Out.toUtf8()).object().value("properties").toObject();
    EXPECT_EQ(properties.value("IPC1:CFG.NAME").toString(), QStringLiteral("Central A"));
    // The raw period and the form the editor shows agree.
    const double period = properties.value("IPC2:CFG.LFQ").toString().toDouble();
    const double shown = properties.value("IPC2:CFG.LFQ.DISPLAY").toString().toDouble();
    const double rate = properties.value("IPC2:CFG.LFQ.RATE").toString().toDouble();
    EXPECT_GT(period, 0);
    EXPECT_DOUBLE_EQ(shown * rate, period);
    EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
}

TEST_F(CliProperties, WriteChangesExactlyWhatWasEdited)
{
    // The first simulator is started and stopped without commands, so its saved state is the
    // untouched baseline. The second simulator is the one the write goes to.
    const QString baseline = m_Dir.filePath("baseline.json");
    ASSERT_TRUE(StartSim(baseline));
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    const QString after = m_Dir.filePath("after.json");
    ASSERT_TRUE(StartSim(after));

    // 120 in the unit the period is shown in (seconds here) is 120000 ms on the module.
    ASSERT_EQ(Run({ "write", "IPC1:CFG.NAME=Centre", "IPC2:CFG.LFQ.DISPLAY=120" }), ecSuccess)
        << m_Err.toStdString();
    // The period is reported under its raw key, not under the DISPLAY form that was written.
    EXPECT_EQ(m_Out, QStringLiteral("written IPC1:CFG.NAME\nwritten IPC2:CFG.LFQ\n"));
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));

    // The expected state is the baseline with only the two edited values replaced. An equal map
    // means nothing else changed.
    QMap<QString, QString> expected = ModuleProperties(baseline);
    ASSERT_FALSE(expected.isEmpty());
    expected.insert("IPC1:CFG.NAME", "Centre");
    expected.insert("IPC2:CFG.LFQ", "120000");
    EXPECT_EQ(ModuleProperties(after), expected);
}

TEST_F(CliProperties, RefusedValuesStopTheWriteBeforeAnythingIsSent)
{
    const QString state = m_Dir.filePath("state.json");
    const QString baseline = m_Dir.filePath("baseline.json");
    ASSERT_TRUE(StartSim(baseline));
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    ASSERT_TRUE(StartSim(state));
    // Each command is refused. In three of them a valid pair comes before the bad one, so a
    // refusal that only came after sending the first pair would show up in the saved state.
    const QStringList refused[] = {
        { "write", "IPC1:CFG.NAME=Centre", "IPC2:CFG.NAME=a~b" }, // a character of the command syntax
        { "write", "IPC1:CFG.NAME=Centre", "IPC2:CFG.LFQ.DISPLAY=3" }, // below the life-signal bound
        { "write", "NO:SUCH.KEY=1" },
        { "set", "IPC1:CFG.NAME=x", "IPC2:CFG.NAME=y\r\nREM:FRESET=1" },
    };
    // Each refusal must fail and must print something on standard error.
    for (const QStringList& command : refused) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        EXPECT_EQ(Run(command), ecFailure);
        EXPECT_FALSE(m_Err.isEmpty());
    }
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // The saved state matching the baseline shows that no part of any refused command reached the
    // module.
    EXPECT_EQ(ModuleProperties(state), ModuleProperties(baseline));
}

} // namespace

namespace {

// The KEY=VALUE lines of a read as separate arguments, the way a shell's
// $(cat FILE) hands them over.
QStringList WordsOf(const QString& _text)
{
    // Splitting on runs of whitespace gives one word per line. Spaces inside values survive
    // because a read writes them as "\s", for example "Central\sA".
    return _text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(CliProperties, ReadThenWriteBackRestoresTheConfigurationUnchanged)
{
    const QString baseline = m_Dir.filePath("baseline.json");
    ASSERT_TRUE(StartSim(baseline));
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    const QString after = m_Dir.filePath("after.json");
    ASSERT_TRUE(StartSim(after));

    // A plain read prints module keys as KEY=VALUE lines. The derived DISPLAY forms are left out,
    // so writing them back touches raw values only.
    ASSERT_EQ(Run({ "read" }), ecSuccess) << m_Err.toStdString();
    const QString saved = m_Out;
    EXPECT_FALSE(saved.contains(QStringLiteral(".DISPLAY="))) << "module properties only";
    EXPECT_TRUE(saved.contains(QStringLiteral("IPC1:CFG.NAME=Central\\sA\n"))) << saved.toStdString();
    const QString file = m_Dir.filePath("saved.cfg");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(saved.toUtf8());
    }
    // The file written above is fed back through --from.
    ASSERT_EQ(Run({ "write", "--from", file }), ecSuccess) << m_Err.toStdString();
    // The same lines are then passed as separate arguments. Since every value already equals what
    // the module holds, the JSON reply must list nothing as written.
    ASSERT_EQ(Run(QStringList { "--json", "write" } + WordsOf(saved)), ecSuccess) << m_Err.toStdString();
    const QJsonObject written = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_TRUE(written.value("ok").toBool());
    EXPECT_TRUE(written.value("written").toObject().isEmpty()) << m_Out.toStdString();
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // After both write-backs, the saved state must still equal the untouched baseline.
    EXPECT_EQ(ModuleProperties(after), ModuleProperties(baseline));
}

TEST_F(CliProperties, WriteRefusedPartWayNamesWrittenFailedAndUnsent)
{
    QString error;
    // The simulator is told to refuse writes to the second receiver's name.
    ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
        { "--port", "0", "--error-keys", "IPC2:CFG.NAME" }, c_WaitMs, &error))
        << error.toStdString();
    m_Port = QString::number(m_Sim.Port());
    // The three names are written in order: the first succeeds, the second fails, and the third is
    // never sent.
    const QStringList command { "write", "IPC1:CFG.NAME=One", "IPC2:CFG.NAME=Two", "IPC3:CFG.NAME=Three" };
    ASSERT_EQ(Run(QStringList { "--json" } + command), ecFailure) << m_Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_EQ(object.value("written").toObject(), (QJsonObject { { "IPC1:CFG.NAME", "One" } }));
    EXPECT_EQ(object.value("failed").toString(), QStringLiteral("IPC2:CFG.NAME"));
    EXPECT_EQ(object.value("notWritten").toArray(), (QJsonArray { "IPC3:CFG.NAME" }));
    // The JSON error code matches the tool's own exit code for a failure.
    EXPECT_EQ(object.value("error").toObject().value("code").toInt(), ecFailure);

    // Other values: the first run's first one reached the module already.
    ASSERT_EQ(Run({ "write", "IPC1:CFG.NAME=Uno", "IPC2:CFG.NAME=Dos", "IPC3:CFG.NAME=Tres" }), ecFailure);
    EXPECT_EQ(m_Out, QStringLiteral("written IPC1:CFG.NAME\n"));
    EXPECT_TRUE(m_Err.contains(QStringLiteral("written: IPC1:CFG.NAME; not written: IPC3:CFG.NAME")))
        << m_Err.toStdString();
    EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
}

// The time-out bounds the wait for each reply, not the command: a slow module
// that keeps answering is waited for.
TEST_F(CliProperties, TimeOutCountsTimeWithoutAReply)
{
    QString error;
    // The simulator is started with a 400 ms delay on its replies.
    ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
        { "--port", "0", "--delay-ms", "400" }, c_WaitMs, &error))
        << error.toStdString();
    m_Port = QString::number(m_Sim.Port());
    QStringList keys;
    // Four receivers times three names gives 12 keys. If each reply waits 400 ms, the whole get
    // takes about 4.8 seconds, longer than the 3-second time-out.
    for (int receiver = 1; receiver <= 4; ++receiver)
        for (const char* name : { "NAME", "LFQ", "PORT" })
            keys.append(QStringLiteral("IPC%1:CFG.%2").arg(receiver).arg(QString::fromLatin1(name)));
    QElapsedTimer timer;
    timer.start();
    // This test runs the tool on its own streams through RunCliToEnd instead of the capturing
    // helper, so the output strings are cleared first.
    m_Out.clear();
    m_Err.clear();
    QTextStream out(&m_Out);
    QTextStream err(&m_Err);
    TCliIo io { out, err };
    const int code = RunCliToEnd(
        QStringList { "--address", "127.0.0.1", "--port", m_Port, "--timeout", "3", "get" } + keys, io, {});
    // The text streams buffer what they write, so they are flushed before the strings are checked.
    err.flush();
    out.flush();
    EXPECT_EQ(code, ecSuccess) << m_Err.toStdString();
    EXPECT_GT(timer.elapsed(), 3000) << "the command took longer than the time-out";
    // The run must print one line per requested key.
    EXPECT_EQ(m_Out.count(u'\n'), keys.size());
    EXPECT_TRUE(m_Sim.Stop(c_WaitMs));
}
