/*
 * Tests DiffConfigurations, which compares two configuration snapshots. Each snapshot holds
 * ordered name/value properties and tables of rows keyed by a named column. Rows are matched by
 * key, not by position, and reported as changed, removed or added. A changed row keeps only the
 * columns that differ. The result is rendered both as text lines and as JSON. Also covered are
 * ChangedFromDefault, which compares values against a default list, and SnapshotFromJson, which
 * builds a snapshot from JSON and refuses shapes it does not accept.
 */
#include "model/diff/configurationdiff.h"
#include "support/qtprinters.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Pairs keep the order given, and the diff text prints added and removed rows column by column in
// that order.
TSnapshotRow Row(std::initializer_list<std::pair<const char*, const char*>> _values)
{
    TSnapshotRow row;
    for (const auto& [column, value] : _values)
        row.append({ QLatin1String(column), QLatin1String(value) });
    return row;
}

// The baseline snapshot: INEV is keyed by uid and EVSCH by name. Each test copies it and edits the
// copy.
TConfigurationSnapshot Before()
{
    TConfigurationSnapshot snapshot;
    snapshot.Properties
        = { { "IPC1:CFG.PORT", "3333" }, { "IPC1:CFG.NAME", "Main" }, { "NTP:CFG.H1", "pool" } };
    snapshot.Tables.append({ "INEV", "uid",
        { Row({ { "uid", "1" }, { "inid", "3" }, { "ctype", "1" } }),
            Row({ { "uid", "2" }, { "inid", "4" }, { "ctype", "1" } }),
            Row({ { "uid", "3" }, { "inid", "5" }, { "ctype", "0" } }) } });
    snapshot.Tables.append({ "EVSCH", "name", { Row({ { "name", "A" }, { "ch", "1" } }) } });
    return snapshot;
}

} // namespace

TEST(ConfigurationDiff, EqualConfigurationsHaveNoDifferences)
{
    const TConfigurationDiff diff = DiffConfigurations(Before(), Before());
    EXPECT_TRUE(diff.IsEmpty());
    EXPECT_EQ(diff.Text(), QStringLiteral("no differences\n"));
    EXPECT_TRUE(diff.Json().value("equal").toBool());
}

TEST(ConfigurationDiff, RowsMeetByTheirKeyNotTheirPlace)
{
    TConfigurationSnapshot after = Before();
    // The same rows in another order, one of them changed in one column; one removed, one added.
    QList<TSnapshotRow>& rows = after.Tables[0].Rows;
    // uid 3 only moved, so it is not reported. uid 1 changes ctype from 1 to 2, uid 2 disappears
    // and uid 9 is new.
    rows = { Row({ { "uid", "3" }, { "inid", "5" }, { "ctype", "0" } }),
        Row({ { "uid", "1" }, { "inid", "3" }, { "ctype", "2" } }),
        Row({ { "uid", "9" }, { "inid", "7" }, { "ctype", "1" } }) };
    after.Properties[0].second = QStringLiteral("4000");
    after.Properties.removeAt(2);
    after.Properties.append({ QStringLiteral("SYS:ACC.MPH"), QStringLiteral("+3612") });

    const TConfigurationDiff diff = DiffConfigurations(Before(), after);
    // The expected order is the changed port, then the removed NTP:CFG.H1, then the appended
    // SYS:ACC.MPH.
    ASSERT_EQ(diff.Properties.size(), 3);
    EXPECT_EQ(diff.Properties[0].Name, QStringLiteral("IPC1:CFG.PORT"));
    EXPECT_EQ(diff.Properties[0].Kind, TConfigurationDiff::dkChanged);
    EXPECT_EQ(diff.Properties[1].Kind, TConfigurationDiff::dkRemoved);
    EXPECT_EQ(diff.Properties[2].Kind, TConfigurationDiff::dkAdded);

    ASSERT_EQ(diff.Rows.size(), 3);
    EXPECT_EQ(diff.Rows[0].Key, QStringLiteral("1"));
    EXPECT_EQ(diff.Rows[0].Kind, TConfigurationDiff::dkChanged);
    // A changed row lists only the columns that differ, here ctype.
    ASSERT_EQ(diff.Rows[0].Columns.size(), 1) << "only the changed column";
    EXPECT_EQ(diff.Rows[0].Columns[0].Name, QStringLiteral("ctype"));
    EXPECT_EQ(diff.Rows[1].Key, QStringLiteral("2"));
    EXPECT_EQ(diff.Rows[1].Kind, TConfigurationDiff::dkRemoved);
    EXPECT_EQ(diff.Rows[2].Key, QStringLiteral("9"));
    EXPECT_EQ(diff.Rows[2].Kind, TConfigurationDiff::dkAdded);
    // Count spans properties and rows: one changed property plus the changed uid=1 row gives 2.
    EXPECT_EQ(diff.Count(TConfigurationDiff::dkChanged), 2);

    // "~" marks a change with "old -> new", "-" a removal and "+" an addition. Removed and added
    // rows list every column, indented by four spaces.
    EXPECT_EQ(diff.Text(),
        QStringLiteral("~ IPC1:CFG.PORT: 3333 -> 4000\n"
                       "- NTP:CFG.H1=pool\n"
                       "+ SYS:ACC.MPH=+3612\n"
                       "~ INEV[uid=1]\n"
                       "    ~ ctype: 1 -> 2\n"
                       "- INEV[uid=2]\n"
                       "    uid=2\n"
                       "    inid=4\n"
                       "    ctype=1\n"
                       "+ INEV[uid=9]\n"
                       "    uid=9\n"
                       "    inid=7\n"
                       "    ctype=1\n"));

    const QJsonObject json = diff.Json();
    EXPECT_FALSE(json.value("equal").toBool());
    // Entry 1 is the removed property; its "new" value is null because B has nothing for it.
    const QJsonObject removed = json.value("properties").toArray().at(1).toObject();
    EXPECT_EQ(removed.value("change").toString(), QStringLiteral("removed"));
    EXPECT_TRUE(removed.value("new").isNull());
    const QJsonArray inev = json.value("tables").toObject().value("INEV").toArray();
    ASSERT_EQ(inev.size(), 3);
    EXPECT_EQ(inev.at(0).toObject().value("columns").toArray().at(0).toObject().value("new").toString(),
        QStringLiteral("2"));
    // The added property plus the added uid=9 row give 2.
    EXPECT_EQ(json.value("summary").toObject().value("added").toInt(), 2);
}

TEST(ConfigurationDiff, ATableOnlyOneSideHoldsAndRepeatedKeys)
{
    TConfigurationSnapshot after = Before();
    // B lacks EVSCH altogether, so its only row is reported as removed.
    after.Tables.removeAt(1);
    // This adds a second row with uid 1, duplicating an existing key.
    after.Tables[0].Rows.append(Row({ { "uid", "1" }, { "inid", "8" }, { "ctype", "1" } }));
    const TConfigurationDiff diff = DiffConfigurations(Before(), after);
    ASSERT_EQ(diff.Rows.size(), 2);
    // The second row with key 1 meets nothing in A.
    EXPECT_EQ(diff.Rows[0].Key, QStringLiteral("1"));
    EXPECT_EQ(diff.Rows[0].Kind, TConfigurationDiff::dkAdded);
    // RowValue looks a value up by column name; a one-column row with inid "x" returns "x".
    EXPECT_EQ(RowValue(TSnapshotRow { { "inid", "x" } }, QStringLiteral("inid")), QStringLiteral("x"));
    EXPECT_EQ(diff.Rows[1].Table, QStringLiteral("EVSCH"));
    EXPECT_EQ(diff.Rows[1].Kind, TConfigurationDiff::dkRemoved);
}

TEST(ConfigurationDiff, ValuesWithLineBreaksStayOnTheirLine)
{
    TConfigurationSnapshot after = Before();
    // The CR LF pair is written as the escapes \r\n, so the change stays on one text line.
    after.Properties[1].second = QStringLiteral("a\r\nb");
    EXPECT_EQ(
        DiffConfigurations(Before(), after).Text(), QStringLiteral("~ IPC1:CFG.NAME: Main -> a\\r\\nb\n"));
}

TEST(ConfigurationDiff, ChangedFromDefaultListsOnlyChangedValues)
{
    const QList<QPair<QString, QString>> defaults = { { "A", "1" }, { "B", "" }, { "C", "x" } };
    // Only names present in the defaults are compared: A is equal, D has no default and C has no
    // current value, so only B ("" -> "y") remains.
    const auto changes = ChangedFromDefault(defaults, { { "A", "1" }, { "B", "y" }, { "D", "new" } });
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].Name, QStringLiteral("B"));
    EXPECT_EQ(changes[0].Old, QString());
    EXPECT_EQ(changes[0].New, QStringLiteral("y"));
}

TEST(ConfigurationSnapshot, FromJsonTakesTheReadShapeAndRefusesOthers)
{
    const QList<QPair<QString, QString>> keys = { { "INEV", "uid" } };
    TConfigurationSnapshot snapshot;
    // On success SnapshotFromJson returns an empty optional; it holds a value only when the input
    // is refused. The top-level "ok" member does not cause a refusal.
    ASSERT_FALSE(SnapshotFromJson(
        R"({"ok": true, "properties": {"IPC1:CFG.PORT": "3333", "N": 5}, "tables": {"INEV": [{"UID": "1", "inid": 3}]}})",
        keys, snapshot));
    // The numeric 5 is read as the string "5".
    EXPECT_EQ(
        snapshot.Properties, (QList<QPair<QString, QString>> { { "IPC1:CFG.PORT", "3333" }, { "N", "5" } }));
    ASSERT_NE(snapshot.Table("INEV"), nullptr);
    // The key column comes from the keys list, and RowValue finds "uid" even though the JSON wrote
    // "UID".
    EXPECT_EQ(snapshot.Table("INEV")->KeyColumn, QStringLiteral("uid"));
    EXPECT_EQ(RowValue(snapshot.Table("INEV")->Rows.at(0), "uid"), QStringLiteral("1"));

    // These inputs are refused: a non-object top level, truncated JSON, no tables, a table missing
    // from the keys list, a table that is not an array, and a row that is not an object.
    for (const char* bad : { "[1]", "{", R"({"ok": true})", R"({"tables": {"XYZ": []}})",
             R"({"tables": {"INEV": {}}})", R"({"tables": {"INEV": [1]}})" }) {
        SCOPED_TRACE(bad);
        TConfigurationSnapshot ignored;
        EXPECT_TRUE(SnapshotFromJson(bad, keys, ignored).has_value());
    }
}
