// The configuration tables through the command-line tool against the simulated module: a read
// returns the module's tables, a write --from makes the module's tables the file's, sending only
// the differences, and a write refused part-way completes on the next run.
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
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the command-line tool's table reads and writes against a simulator that saves its tables to
// a state file in a temporary folder when it stops. ScenarioTables and RowsInAnyOrder bring the
// scenario file, the saved state and the tool's output to one form that can be compared. SetColumn
// and Without edit a copy of the tables read back from the module, File writes that copy as input
// for a write, and Requests picks out the table changes a write reports. Each test starts the
// simulator itself, so it can pass extra simulator options. Each comparison with the saved state
// comes after Stop, because the state is written then.
constexpr int c_WaitMs = 15000;
// The tables compared. A table missing from the source still gets a key in ScenarioTables, holding
// an empty array.
const QStringList c_Tables = { "EVSCH", "INCF", "INEV", "INEVEX", "SRVEV", "SRVEVEX", "TAMEV", "TAMEVEX" };

// A file that cannot be opened or parsed gives an empty object, and therefore empty tables.
QJsonObject ReadJson(const QString& _path)
{
    QFile file(_path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

// The eight tables of a scenario or a saved state, rows without the module's own index.
QJsonObject ScenarioTables(const QString& _path)
{
    const QJsonObject tables = ReadJson(_path).value("tables").toObject();
    QJsonObject result;
    for (const QString& name : c_Tables) {
        const QJsonValue value = tables.value(name);
        QJsonArray rows;
        // A table may be a bare array of rows or an object holding them under "rows"; both forms
        // are accepted.
        for (const QJsonValue& row :
            value.isArray() ? value.toArray() : value.toObject().value("rows").toArray()) {
            QJsonObject object = row.toObject();
            // The module's own row index is dropped, so rows compare by content whatever index the
            // module gave them.
            object.remove("__index");
            rows.append(object);
        }
        result.insert(name, rows);
    }
    return result;
}

// Removes the rows whose _column is _value.
QJsonArray Without(const QJsonArray& _rows, const char* _column, const QString& _value)
{
    // A row without _column compares as an empty string, so it is kept unless _value is empty.
    QJsonArray rows;
    for (const QJsonValue& row : _rows)
        if (row.toObject().value(_column).toString() != _value)
            rows.append(row);
    return rows;
}

// Sets _column on every row whose _key equals _keyValue, not only on the first. value() returns a
// copy, so the row is written back into the array and the array back into _tables. If no row
// matches, the table is still reinserted, and a missing table becomes an empty array.
void SetColumn(QJsonObject& _tables, const char* _table, const char* _key, const QString& _keyValue,
    const char* _column, const QString& _value)
{
    QJsonArray rows = _tables.value(_table).toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        QJsonObject row = rows.at(i).toObject();
        if (row.value(_key).toString() == _keyValue) {
            row.insert(_column, _value);
            rows[i] = row;
        }
    }
    _tables.insert(_table, rows);
}

class CliTables : public ::testing::Test
{
protected:
    // Only the localizer is reset here. The simulator is started by each test through StartSim, so
    // it can take extra options.
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void StartSim(const QStringList& _extra = {})
    {
        QString error;
        // --save-state makes the simulator keep its tables in m_State, which the tests read after
        // Stop.
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            QStringList { "--port", "0", "--save-state", m_State } + _extra, c_WaitMs, &error))
            << error.toStdString();
        m_Port = QString::number(m_Sim.Port());
    }
    int Run(const QStringList& _command)
    {
        TCliEnvironment environment;
        // Every run uses 1234, the scenario's administrator password.
        environment.PasswordVariable = QStringLiteral("1234");
        return RunCliCapturing(
            QStringList { "--address", "127.0.0.1", "--port", m_Port, "--timeout", "20" } + _command,
            environment, m_Out, m_Err);
    }
    QJsonObject Out() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }
    // A write file holding these tables.
    QString File(const QJsonObject& _tables)
    {
        // Each call makes a new numbered file (config1.json, config2.json, ...), so earlier files
        // are never overwritten.
        const QString path = m_Dir.filePath(QStringLiteral("config%1.json").arg(++m_Files));
        QFile file(path);
        // EXPECT is used instead of ASSERT because gtest's ASSERT cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject { { "tables", _tables } }).toJson());
        return path;
    }
    // The table items of a write's "requests", as "TABLE item" with ETX as "|".
    QStringList Requests() const
    {
        // Requests for the CFG table are skipped, so only table changes are listed. Example: table
        // EVSCH with item "MOD", ETX, "<name=ALARM>" becomes "EVSCH MOD|<name=ALARM>".
        QStringList requests;
        for (const QJsonValue& request : Out().value("requests").toArray())
            if (request.toObject().value("table").toString() != u"CFG")
                requests.append(request.toObject().value("table").toString() + u' '
                    + request.toObject().value("item").toString().replace(u'\x03', u'|'));
        return requests;
    }

    QTemporaryDir m_Dir;
    // m_State is built from m_Dir, so m_Dir must stay declared above it in order to be built
    // first.
    QString m_State = m_Dir.filePath(QStringLiteral("state.json"));
    int m_Files = 0;
    TSpawnedSim m_Sim;
    QString m_Port;
    QString m_Out;
    QString m_Err;
};

} // namespace

namespace {
// Each table's rows as sorted JSON texts.
QMap<QString, QStringList> RowsInAnyOrder(const QJsonObject& _tables)
{
    // Sorting the compact texts makes the comparison ignore row order but still count duplicate
    // rows. QJsonObject keeps its keys sorted, so key order inside a row does not matter either.
    // Only the keys present in _tables are used, so both sides must have the same table names.
    QMap<QString, QStringList> rows;
    for (auto it = _tables.begin(); it != _tables.end(); ++it) {
        QStringList texts;
        for (const QJsonValue& row : it.value().toArray())
            texts.append(QString::fromUtf8(QJsonDocument(row.toObject()).toJson(QJsonDocument::Compact)));
        texts.sort();
        rows.insert(it.key(), texts);
    }
    return rows;
}
} // namespace

TEST_F(CliTables, ReadReturnsTheModuleTablesAndWritingThemBackSendsNothing)
{
    StartSim();
    ASSERT_EQ(Run({ "read", "--json" }), ecSuccess) << m_Err.toStdString();
    // The rows returned carry no __index, which is why they can be compared with ScenarioTables'
    // rows.
    const QJsonObject tables = Out().value("tables").toObject();
    // The tool keeps inputs and operations in its own order (by input, by event).
    EXPECT_EQ(RowsInAnyOrder(tables),
        RowsInAnyOrder(ScenarioTables(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"))));

    // Writing the unchanged tables back reports nothing written and no table requests.
    ASSERT_EQ(Run({ "write", "--json", "--from", File(tables) }), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(Out().value("written").toObject().isEmpty()) << m_Out.toStdString();
    EXPECT_TRUE(Requests().isEmpty()) << m_Out.toStdString();

    // The text form: TABLE[i].column=value lines after the properties, taken back by write.
    ASSERT_EQ(Run({ "read" }), ecSuccess) << m_Err.toStdString();
    // Row 4 of EVSCH is the ALARM schema in the tool's text form; a cmd cell appears in the same
    // form as in the JSON.
    EXPECT_TRUE(m_Out.contains(QStringLiteral("\nEVSCH[4].name=ALARM\n"))) << m_Out.toStdString();
    EXPECT_TRUE(m_Out.contains(
        QRegularExpression(QStringLiteral("\nINEVEX\\[\\d+\\]\\.cmd=b3V0LFJFTDEsbW9ubywgMTUwMA==\n"))));
    // The cells given make up the whole EVSCH table the write aims at. Row 0 becomes a modify
    // whose unnamed columns (pr2 to pr4) keep the module's values. Every other schema becomes a
    // delete. In text output ETX appears as the escape \x03.
    ASSERT_EQ(Run({ "write", "--dry-run", "EVSCH[0].name=DEFAULT", "EVSCH[0].pr1=m1,0" }), ecSuccess)
        << m_Err.toStdString();
    EXPECT_EQ(m_Out,
        QStringLiteral("EVSCH MOD\\x03<name=DEFAULT>\\x03<pr1=m1,0><pr2=m2,1><pr3=m3,1><pr4=m4,1>\n"
                       "EVSCH DEL\\x03<name=EMPTY>\nEVSCH DEL\\x03<name=1A1B>\nEVSCH DEL\\x03<name=2A2B>\n"
                       "EVSCH DEL\\x03<name=ALARM>\n"));
}

TEST_F(CliTables, AWriteSendsExactlyTheDifferencesAndTheModuleKeepsThem)
{
    StartSim();
    ASSERT_EQ(Run({ "read", "--json" }), ecSuccess) << m_Err.toStdString();
    // The edits go into the tables just read, so every difference in the file comes from the lines
    // below.
    QJsonObject tables = Out().value("tables").toObject();
    SetColumn(tables, "EVSCH", "name", "ALARM", "pr4", "m1,0");
    SetColumn(tables, "INCF", "id", "IN2", "name", "Hall");
    // The event 1E00000001 goes with its two operations; a tamper event comes.
    tables.insert("INEV", Without(tables.value("INEV").toArray(), "uid", "1E00000001"));
    tables.insert("INEVEX", Without(tables.value("INEVEX").toArray(), "ev_uid", "1E00000001"));
    QJsonArray tamper = tables.value("TAMEV").toArray();
    tamper.append(QJsonObject {
        { "inid", "2" }, { "name", "Hall tamper" }, { "uid", "7E00000009" }, { "ctype", "1" } });
    tables.insert("TAMEV", tamper);
    const QString file = File(tables);

    // The list fixes the order of the requests: the schema modify first, each operation deleted
    // before its event, then the tamper add, and the input modify last. The add lists its columns
    // as inid, name, ctype, uid, which is the tool's order and not the file's sorted keys. The
    // INCF modify carries every column of the row, not only the renamed one.
    const QStringList expected = { "EVSCH MOD|<name=ALARM>|<pr1=m1,1><pr2=m3,0><pr3=m2,1><pr4=m1,0>",
        "INEVEX DEL|<uid=1X00000001>", "INEVEX DEL|<uid=1XR0000001>", "INEV DEL|<uid=1E00000001>",
        "TAMEV ADD|<inid=2><name=Hall tamper><ctype=1><uid=7E00000009>",
        "INCF MOD|<id=IN2>|<xid=IN2><pol=NO><isen=500><osen=2000><ed=0><ld=0><h24=0><lim=0><forc=0><fol=1>"
        "<name=Hall><part=01><zone=002><eol=0>" };
    ASSERT_EQ(Run({ "write", "--dry-run", "--json", "--from", file }), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(Requests(), expected);
    // The real write reports exactly the requests the dry run listed.
    ASSERT_EQ(Run({ "write", "--json", "--from", file }), ecSuccess) << m_Err.toStdString();
    EXPECT_EQ(Requests(), expected);
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // Stopping makes the simulator save its tables, which must then match the edited file row for
    // row.
    EXPECT_EQ(RowsInAnyOrder(ScenarioTables(m_State)), RowsInAnyOrder(tables));
}

TEST_F(CliTables, AWriteRefusedPartWayCompletesOnTheNextRun)
{
    // The second table change is refused once.
    StartSim({ "--refuse-table-item", "2" });
    ASSERT_EQ(Run({ "read", "--json" }), ecSuccess) << m_Err.toStdString();
    QJsonObject tables = Out().value("tables").toObject();
    // Two service-event renames after a schema add. The first rename is the refused second change,
    // so the second rename is never reached on the first run.
    SetColumn(tables, "SRVEV", "uid", "5E00000001", "name", "GSM A lost");
    SetColumn(tables, "SRVEV", "uid", "5E00000002", "name", "Network A lost");
    QJsonArray schemas = tables.value("EVSCH").toArray();
    schemas.append(
        QJsonObject { { "name", "BACKUP" }, { "pr1", "m2,0" }, { "pr2", "" }, { "pr3", "" }, { "pr4", "" } });
    tables.insert("EVSCH", schemas);
    const QString file = File(tables);

    // The first run stops at the refusal with ecFailure and an error message.
    EXPECT_EQ(Run({ "write", "--from", file }), ecFailure);
    EXPECT_FALSE(m_Err.isEmpty());
    // The second run compares the file with what the module now holds, so the schema added on the
    // first run is not sent again.
    ASSERT_EQ(Run({ "write", "--json", "--from", file }), ecSuccess) << m_Err.toStdString();
    // The schema reached the module the first time: only the refused modify and the one after it.
    EXPECT_EQ(Requests().join(u'\n').count(QStringLiteral("EVSCH")), 0) << m_Out.toStdString();
    // Two requests: the refused rename and the one after it.
    EXPECT_EQ(Requests().size(), 2) << m_Out.toStdString();
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    EXPECT_EQ(RowsInAnyOrder(ScenarioTables(m_State)), RowsInAnyOrder(tables));
}

TEST_F(CliTables, ARefusedValueStopsBeforeAnythingIsSent)
{
    StartSim();
    ASSERT_EQ(Run({ "read", "--json" }), ecSuccess) << m_Err.toStdString();
    QJsonObject tables = Out().value("tables").toObject();
    // This name is the only change in the file.
    SetColumn(tables, "INEV", "uid", "1E00000003", "name", "Hall > PIR");
    EXPECT_EQ(Run({ "write", "--json", "--from", File(tables) }), ecFailure);
    // With --json the error comes in the output under error.message. It names the table, the row
    // number, the row's uid and the column.
    const QString message = Out().value("error").toObject().value("message").toString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("INEV, row 3 (uid=1E00000003): NAME")))
        << message.toStdString();
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    // The state is compared with the scenario file in order and in full, which shows that nothing
    // reached the module.
    EXPECT_EQ(ScenarioTables(m_State),
        ScenarioTables(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json")));
}
