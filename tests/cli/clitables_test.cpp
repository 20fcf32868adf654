// The tables of a write as the command line takes them: lines, JSON, and the edits they make.
#include "cli/clitables.h"
#include "common/memtable.h"
#include "engine/configurationtables.h"

#include <gtest/gtest.h>

namespace {

// Turns literal pairs into the key/value list that the table functions take.
QList<QPair<QString, QString>> Lines(std::initializer_list<std::pair<const char*, const char*>> _lines)
{
    QList<QPair<QString, QString>> lines;
    for (const auto& [key, value] : _lines)
        lines.append({ QString::fromUtf8(key), QString::fromUtf8(value) });
    return lines;
}

// Lists each record as NAME:STATUS, for example "OLD:3", reading the stored values of the two
// columns by name.
QStringList Statuses(TMirroredTable& _table)
{
    QStringList statuses;
    const TMemTable& table = _table.Table();
    for (int record = 0; record < table.TotalRecordCount(); ++record)
        statuses.append(QStringLiteral("%1:%2").arg(
            table.StoredValue(record, table.FieldIndex(QStringLiteral("NAME"))).toString(),
            table.StoredValue(record, table.FieldIndex(QStringLiteral("STATUS"))).toString()));
    return statuses;
}

} // namespace

// Rows given as TABLE[index].column lines, or under "tables" in JSON, build the same TCliTables,
// while plain properties are passed on as they are.
TEST(CliTables, TableLinesAndJsonGiveTheSameRows)
{
    auto assignments = Lines({ { "IPC1:CFG.NAME", "A" }, { "EVSCH[1].name", "B" }, { "EVSCH[0].name", "A" },
        { "EVSCH[0].pr1", "m1,1" } });
    TCliTables fromLines;
    // False means no refusal. The table lines are removed from the list, leaving only the plain
    // property.
    ASSERT_FALSE(TakeTableAssignments(assignments, fromLines));
    EXPECT_EQ(assignments, Lines({ { "IPC1:CFG.NAME", "A" } }));

    QList<QPair<QString, QString>> properties;
    TCliTables fromJson;
    // The lines gave index 1 before index 0 and the JSON lists the rows in index order, yet both
    // results compare equal.
    ASSERT_FALSE(ParseConfigurationJson(
        R"({"properties": {"IPC1:CFG.NAME": "A"}, "tables": {"EVSCH": [{"name": "A", "pr1": "m1,1"}, {"name": "B"}]}})",
        properties, fromJson));
    EXPECT_EQ(properties, assignments);
    EXPECT_EQ(fromJson, fromLines);

    // Each of these is refused: a top-level array, "table" in place of "tables", a table that is
    // not an array, and a row that is not an object.
    const char* badJson[]
        = { "[]", R"({"table": {}})", R"({"tables": {"EVSCH": {}}})", R"({"tables": {"EVSCH": [1]}})" };
    for (const char* json : badJson) {
        TCliTables tables;
        EXPECT_TRUE(ParseConfigurationJson(json, properties, tables)) << json;
    }
    auto malformed = Lines({ { "EVSCH[x].name", "A" } });
    // A non-numeric index is refused.
    EXPECT_TRUE(TakeTableAssignments(malformed, fromLines));
}

// Given rows are matched to the stored rows by name: DEFAULT is changed, EMPTY matches what is
// stored, OLD is not given, and NEW is added.
TEST(CliTables, RowsAreMatchedByKeyModifiedAddedAndDeleted)
{
    TConfigurationTables tables;
    // As after a read's start: no built-in schemas.
    tables.InitAll();
    TMirroredTable& schemas = *tables.Table(QStringLiteral("EVSCH"));
    // Three stored rows in select-result form, with each field in angle brackets and each row
    // ended by CR.
    ASSERT_FALSE(schemas.StoreSelectResult(
        QStringLiteral("<0><DEFAULT><m1,1><m2,1><><>\r<1><EMPTY><><><><>\r<2><OLD><m3,0><><><>\r")));
    const QList<TCliTableRow> rows = { { { "name", "DEFAULT" }, { "pr2", "m4,0" } },
        { { "name", "EMPTY" }, { "pr1", "" } }, { { "name", "NEW" }, { "pr1", "m2,1" } } };
    ASSERT_FALSE(ApplyTableRows(schemas, rows));
    // The statuses follow those outcomes: DEFAULT 2, EMPTY 0 because its pr1 was already empty,
    // OLD 3 because it was not given, and NEW 1.
    EXPECT_EQ(Statuses(schemas), (QStringList { "DEFAULT:2", "EMPTY:0", "OLD:3", "NEW:1" }));
    // Three lines of work, one for each row whose status is not 0. The modification keeps
    // DEFAULT's pr1, sets its pr2, and puts the key column in its own section.
    const TTableTodo todo = schemas.BuildTodo(wmAll, false);
    ASSERT_EQ(todo.Lines.size(), 3);
    EXPECT_EQ(todo.Lines.at(0), QStringLiteral("MOD\x03<name=DEFAULT>\x03<pr1=m1,1><pr2=m4,0><pr3=><pr4=>"));

    const struct
    {
        QList<TCliTableRow> Rows;
        const char* Refusal;
    } refused[] = {
        { { { { "name", "A" }, { "colour", "red" } } }, "EVSCH, row 1: colour: not a column of the table" },
        { { { { "pr1", "m1,1" } } }, "EVSCH, row 1: no name" },
        { { { { "name", "A" } }, { { "name", "A" } } }, "EVSCH, row 2: name=A is given twice" },
    };
    // Each refusal names the table, the row counted from 1, and the fault.
    for (const auto& item : refused) {
        const auto refusal = ApplyTableRows(schemas, item.Rows);
        ASSERT_TRUE(refusal) << item.Refusal;
        EXPECT_EQ(*refusal, QString::fromUtf8(item.Refusal));
    }
    TMirroredTable& inputs = *tables.Table(QStringLiteral("INCF"));
    // The isen column takes a number, so "fast" is refused, and the message names the column in
    // upper case.
    const auto notNumber = ApplyTableRows(inputs, { { { "id", "IN1" }, { "isen", "fast" } } });
    ASSERT_TRUE(notNumber);
    EXPECT_TRUE(notNumber->startsWith(QStringLiteral("INCF, row 1: ISEN"))) << notNumber->toStdString();
}
