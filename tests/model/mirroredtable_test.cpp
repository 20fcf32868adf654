/*
 * Tests TMirroredTable through TEventTable, a small input-event table that marks which fields go
 * to the module and which one identifies a row. Rows carry a status, and BuildTodo turns new,
 * modified and deleted rows into ADD, MOD and DEL items joined by CR in table order.
 * ApplyWrittenItems and ResetOperationStatus settle the statuses after a write. StoreSelectResult
 * loads a module reply through the read columns. Further tests cover refusals of values that would
 * break an item and the cloning of a row.
 */
#include "common/memtable.h"
#include "model/tables/dbhelper.h"
#include "model/tables/mirroredtable.h"
#include "model/tables/selectresult.h"

#include <gtest/gtest.h>

namespace {

// An input-event table as the module has it: INID, NAME, CTYPE sent, UID the identity.
class TEventTable : public TMirroredTable
{
public:
    TEventTable()
        : TMirroredTable(QStringLiteral("INEV"), QStringLiteral("mdInEvents"), QStringLiteral("uid"))
    {
        TMemTable& table = Table();
        table.AddField(QStringLiteral("STATUS"), ftInteger);
        // Fields tagged c_TagModule are sent in ADD and MOD items, UID keys MOD and DEL items, and
        // the untagged STATUS and HAS_TRANSMISSION never appear in the output.
        table.AddField(QStringLiteral("INID"), ftInteger)->SetTag(c_TagModule);
        table.AddField(QStringLiteral("NAME"), ftString, 40)->SetTag(c_TagModule);
        table.AddField(QStringLiteral("CTYPE"), ftString, 4)->SetTag(c_TagModule);
        table.AddField(QStringLiteral("UID"), ftString, 11)->SetTag(c_TagIdentifier);
        table.AddField(QStringLiteral("HAS_TRANSMISSION"), ftBoolean);
        // Every appended row gets its default values and then a fresh identifier in UID.
        table.SetOnNewRecord([](TMemTable& _table) {
            TDBHelper::InitFieldsOnNewRecord(_table);
            _table.SetFieldValue(QStringLiteral("UID"), TDBHelper::GetNewGuidAsIdentifier());
        });
        // The reply's columns arrive as INID, NAME, UID, CTYPE, not in field order; this list maps
        // them.
        SetReadColumns({ QStringLiteral("INID"), QStringLiteral("NAME"), QStringLiteral("UID"),
            QStringLiteral("CTYPE") });
        Init();
    }

    // Stages a row with any status directly, so tests can mix new, modified and deleted rows.
    void Add(int _status, int _inid, const QString& _name, const QString& _ctype, const QString& _uid)
    {
        TMemTable& table = Table();
        ASSERT_TRUE(table.Append());
        table.SetFieldValue(QStringLiteral("STATUS"), _status);
        table.SetFieldValue(QStringLiteral("INID"), _inid);
        table.SetFieldValue(QStringLiteral("NAME"), _name);
        table.SetFieldValue(QStringLiteral("CTYPE"), _ctype);
        table.SetFieldValue(QStringLiteral("UID"), _uid);
        ASSERT_TRUE(table.Post());
    }

    QStringList Statuses()
    {
        QStringList result;
        // Reads stored values by position, 4 for UID and 0 for STATUS, over every stored row, so
        // rows hidden as deleted still show as uid:status.
        for (int record = 0; record < Table().TotalRecordCount(); ++record)
            result << QStringLiteral("%1:%2").arg(
                Table().StoredValue(record, 4).toString(), Table().StoredValue(record, 0).toString());
        return result;
    }
};

const QString c_Etx = QStringLiteral("\x03");

TEST(MirroredTable, WritesNewModifiedAndDeletedRowsInTableOrder)
{
    TEventTable events;
    // The unchanged row produces no item.
    events.Add(ssNone, 1, QStringLiteral("Same"), QStringLiteral("1"), QStringLiteral("0000000000"));
    events.Add(ssNew, 3, QStringLiteral("Door"), QStringLiteral("1"), QStringLiteral("5F2C0A91B3"));
    events.Add(ssModified, 2, QStringLiteral("Hall"), QStringLiteral("3"), QStringLiteral("07AB33C2D1"));
    events.Add(ssDeleted, 4, QStringLiteral("Gone"), QStringLiteral("1"), QStringLiteral("9C01D2E4F5"));

    const TTableTodo todo = events.BuildTodo(wmAll, false);
    ASSERT_FALSE(todo.Refusal);
    // ADD fields follow table order inid, name, ctype, uid; a MOD puts the uid key between two
    // separators before the other fields, a DEL sends only the key, and no CR follows the last
    // item.
    EXPECT_EQ(todo.Todo,
        QStringLiteral("ADD") + c_Etx + QStringLiteral("<inid=3><name=Door><ctype=1><uid=5F2C0A91B3>\r")
            + QStringLiteral("MOD") + c_Etx + QStringLiteral("<uid=07AB33C2D1>") + c_Etx
            + QStringLiteral("<inid=2><name=Hall><ctype=3>\r") + QStringLiteral("DEL") + c_Etx
            + QStringLiteral("<uid=9C01D2E4F5>"));
    // The deleted row is hidden but still there for the writer.
    EXPECT_EQ(events.LiveCount(), 3);

    // After an import every live row is added and the delete has nothing left to delete.
    const TTableTodo imported = events.BuildTodo(wmAll, true);
    // With the import flag the unchanged row is added too, giving three ADD lines, and the
    // modified Hall row is written in full with its uid.
    ASSERT_EQ(imported.Lines.size(), 3);
    EXPECT_TRUE(imported.Lines.at(2).startsWith(
        QStringLiteral("ADD") + c_Etx + QStringLiteral("<inid=2><name=Hall><ctype=3><uid=07AB33C2D1>")));

    const struct
    {
        TWriteMode Mode;
        qsizetype Lines;
    } modes[] = { { wmNew, 1 }, { wmModify, 1 }, { wnNewAndMod, 2 }, { wmDelete, 1 } };
    // Each mode picks its kind of row: one new, one modified, both of these, or one deleted.
    for (const auto& mode : modes)
        EXPECT_EQ(events.BuildTodo(mode.Mode, false).Lines.size(), mode.Lines) << int(mode.Mode);
}

TEST(MirroredTable, AppliedItemsAreClearedAndAResetEndsTheWrite)
{
    TEventTable events;
    events.Add(ssNew, 3, QStringLiteral("Door"), QStringLiteral("1"), QStringLiteral("A"));
    events.Add(ssDeleted, 4, QStringLiteral("Gone"), QStringLiteral("1"), QStringLiteral("B"));
    events.Add(ssModified, 2, QStringLiteral("Hall"), QStringLiteral("3"), QStringLiteral("C"));
    const TTableTodo todo = events.BuildTodo(wmAll, false);
    ASSERT_EQ(todo.Lines.size(), 3);

    // The module applied the ADD and the DEL, then refused the MOD.
    events.ApplyWrittenItems(todo, 2);
    EXPECT_EQ(events.Statuses(), (QStringList { QStringLiteral("A:0"), QStringLiteral("C:2") }));
    const TTableTodo retry = events.BuildTodo(wmAll, false);
    ASSERT_EQ(retry.Lines.size(), 1);
    EXPECT_TRUE(retry.Lines.at(0).startsWith(QStringLiteral("MOD")));

    events.Add(ssDeleted, 5, QStringLiteral("Old"), QStringLiteral("1"), QStringLiteral("D"));
    // A reset ends the write: the freshly deleted D leaves storage and C's status is cleared to 0.
    events.ResetOperationStatus();
    EXPECT_EQ(events.Statuses(), (QStringList { QStringLiteral("A:0"), QStringLiteral("C:0") }));
}

TEST(MirroredTable, RefusesAValueThatWouldBreakTheItem)
{
    // A CR, an angle bracket or the separator in a value could end or split an item, so each must
    // be refused.
    const QString badNames[] = { QStringLiteral("a\rDEL"), QStringLiteral("x<y"), QStringLiteral("x>y"),
        QStringLiteral("a") + c_Etx };
    for (const QString& name : badNames) {
        TEventTable events;
        events.Add(ssNone, 1, QStringLiteral("Fine"), QStringLiteral("1"), QStringLiteral("A"));
        events.Add(ssNew, 2, name, QStringLiteral("1"), QStringLiteral("B"));
        const TTableTodo todo = events.BuildTodo(wmAll, false);
        ASSERT_TRUE(todo.Refusal) << name.toStdString();
        EXPECT_TRUE(todo.Refusal->startsWith(QStringLiteral("INEV, row 2 (uid=B): NAME")))
            << todo.Refusal->toStdString();
        EXPECT_TRUE(todo.Todo.isEmpty());
    }
    TEventTable events;
    events.SetColumnRule(QStringLiteral("CTYPE"), [](const QString& _value) -> std::optional<QString> {
        if (_value == u"1" || _value == u"3")
            return std::nullopt;
        return QStringLiteral("not an event type");
    });
    events.Add(ssModified, 1, QStringLiteral("Fine"), QStringLiteral("7"), QStringLiteral("A"));
    EXPECT_TRUE(events.BuildTodo(wmAll, false).Refusal);
}

TEST(MirroredTable, StoresASelectResultAndFailsOnAShortRecord)
{
    TEventTable events;
    // The first name holds a '>' in the reply, and the stored name comes back as "Door open".
    ASSERT_FALSE(
        events.StoreSelectResult(QStringLiteral("<0><1><Door >open><A1><1>\r<1><2><Hall><A2><3>\r")));
    ASSERT_EQ(events.LiveCount(), 2);
    events.Table().First();
    EXPECT_EQ(events.Table().FieldValue(QStringLiteral("NAME")).toString(), QStringLiteral("Door open"));
    EXPECT_EQ(events.Table().FieldValue(QStringLiteral("STATUS")).toInt(), 0);
    // Rows loaded from the module are unchanged, so nothing is to be written.
    EXPECT_TRUE(events.BuildTodo(wmAll, false).Todo.isEmpty());

    const struct
    {
        const char* Text;
        int Rows;
        bool Fails;
    } cases[] = { { "", 0, false }, { "\r", 0, false }, { "<0><1><Door><A1><1>", 0, false },
        { "<0><1><Door><A1>\r", 0, true }, { "<0><x><Door><A1><1>\r", 0, true } };
    // Empty text, a lone CR and a record without its closing CR give no rows and no failure; a
    // record one field short or with INID x fails. Row counts are compared only when the store
    // succeeds.
    for (const auto& item : cases) {
        const TSelectRecords records = ParseSelectResult(QString::fromLatin1(item.Text), 4);
        TEventTable table;
        const bool failed = bool(table.StoreSelectResult(QString::fromLatin1(item.Text)));
        EXPECT_EQ(failed, item.Fails) << item.Text;
        if (!item.Fails) {
            EXPECT_EQ(records.Rows.size(), item.Rows) << item.Text;
        }
    }
}

TEST(MirroredTable, ClonesTheCurrentRowAsNew)
{
    TEventTable events;
    events.Add(ssNone, 1, QStringLiteral("Door"), QStringLiteral("1"), QStringLiteral("AAAAAAAAAA"));
    // The copy stays in insert state: NAME is copied, while the uid is new, ten characters long
    // and different, and the status is ssNew.
    ASSERT_TRUE(TDBHelper::CloneRecord(events.Table()));
    EXPECT_EQ(events.Table().State(), tsInsert);
    const QString uid = events.Table().FieldValue(QStringLiteral("UID")).toString();
    EXPECT_EQ(uid.size(), 10);
    EXPECT_NE(uid, QStringLiteral("AAAAAAAAAA"));
    EXPECT_EQ(events.Table().FieldValue(QStringLiteral("NAME")).toString(), QStringLiteral("Door"));
    EXPECT_EQ(events.Table().FieldValue(QStringLiteral("STATUS")).toInt(), int(ssNew));
}

} // namespace
