#include "common/localizer.h"
#include "core/logger.h"
#include "eventsfixture.h"
#include "model/events/dminevents.h"
#include "model/events/dmserviceevents.h"
#include "model/tables/recordstatus.h"

namespace {

const QString c_Etx = QStringLiteral("\x03");

// Two input events read from the module: E1 (input 1) with a transmission and a relay operation, E2
// (input 2) with a relay operation.
class EventEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Resets the localizer so state left by another test does not change the texts compared
        // here.
        TLocalizer::Instance().Reset();
        // Event cells are input number, NAME, UID and CTYPE. Rows stored by a read stay at ssNone.
        ASSERT_FALSE(m_Module.EventTable().StoreSelectResult(SelectResult({
            { QStringLiteral("1"), QStringLiteral("Door"), QStringLiteral("E1"), QStringLiteral("1") },
            { QStringLiteral("2"), QStringLiteral("Hall"), QStringLiteral("E2"), QStringLiteral("1") },
        })));
        // Operation cells are UID, NAME, EV_UID, TYPE, IF and the Base64 command. O1 is E1's only
        // type-2 operation, and the second test shows that this is what sets E1's
        // HAS_TRANSMISSION.
        ASSERT_FALSE(m_Module.OperationTable().StoreSelectResult(SelectResult({
            { QStringLiteral("O1"), QStringLiteral("Report"), QStringLiteral("E1"), QStringLiteral("2"),
                QStringLiteral("0"), Base64(QStringLiteral("rep,NIGHT,130")) },
            { QStringLiteral("O2"), QStringLiteral("Siren"), QStringLiteral("E1"), QStringLiteral("1"),
                QStringLiteral("0"), Base64(QStringLiteral("out,REL1,on")) },
            { QStringLiteral("O3"), QStringLiteral("Light"), QStringLiteral("E2"), QStringLiteral("1"),
                QStringLiteral("0"), Base64(QStringLiteral("out,REL2,switch")) },
        })));
    }

    // Both return the in-memory table under the mirrored one, which holds the focus, edit state
    // and field values the tests use.
    TMemTable& Events() { return m_Module.EventTable().Table(); }
    TMemTable& Evex() { return m_Module.OperationTable().Table(); }

    // UID:STATUS of every stored row.
    static QStringList Statuses(const TMirroredTable& _table)
    {
        // StoredRows also lists rows that the focused-event filter hides, such as O3 while E1 is
        // focused.
        QStringList result;
        for (const auto& row : StoredRows(_table))
            result << QStringLiteral("%1:%2").arg(
                row.value(QStringLiteral("UID")).toString(), row.value(QStringLiteral("STATUS")).toString());
        return result;
    }

    void AddOperation(const QString& _name, const QString& _command)
    {
        // A failing ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(m_Module.AppendInEventsEvex());
        Evex().SetFieldValue(QStringLiteral("NAME"), _name);
        Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), _command);
        ASSERT_TRUE(m_Module.PostInEventsEvex(ssNew));
    }

    // m_Module is built from *m_Inputs, and members are initialized in declaration order, so this
    // one has to stay first.
    std::unique_ptr<TMemTable> m_Inputs = MakeInputTable(6);
    TdmInEvents m_Module { *m_Inputs };
};

TEST_F(EventEditTest, DeletingAnEventMarksItsOperationsSoTheirDeletesGoFirst)
{
    // E1 is focused after the read, so the new operation joins O1 and O2 under it, giving three
    // visible rows.
    AddOperation(QStringLiteral("New"), QStringLiteral("out,REL3,off"));
    ASSERT_EQ(Evex().RecordCount(), 3);

    // Status 3 on O1, O2 and E1 is what BuildTodo turns into the DEL lines below. Focus moves on
    // to E2, so the filtered operation view then holds only O3.
    ASSERT_TRUE(m_Module.DeleteInEvent());
    // The new operation never reached the module: it is gone. The read ones wait for their DEL.
    EXPECT_EQ(Statuses(m_Module.OperationTable()),
        (QStringList { QStringLiteral("O1:3"), QStringLiteral("O2:3"), QStringLiteral("O3:0") }));
    EXPECT_EQ(
        Statuses(m_Module.EventTable()), (QStringList { QStringLiteral("E1:3"), QStringLiteral("E2:0") }));
    EXPECT_EQ(Events().FieldValue(QStringLiteral("UID")).toString(), QStringLiteral("E2"));
    EXPECT_EQ(VisibleValues(m_Module.OperationTable(), QStringLiteral("UID")),
        (QStringList { QStringLiteral("O3") }));

    EXPECT_EQ(m_Module.OperationTable().BuildTodo(wmDelete, false).Todo,
        QStringLiteral("DEL") + c_Etx + QStringLiteral("<uid=O1>\rDEL") + c_Etx + QStringLiteral("<uid=O2>"));
    EXPECT_EQ(m_Module.EventTable().BuildTodo(wmAll, false).Todo,
        QStringLiteral("DEL") + c_Etx + QStringLiteral("<uid=E1>"));

    // A new event deleted before a write leaves nothing to send, its operations neither.
    ASSERT_TRUE(m_Module.AppendInEvents());
    Events().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Fresh"));
    ASSERT_TRUE(m_Module.PostInEvent(ssNew));
    AddOperation(QStringLiteral("Op"), QStringLiteral("rep,DEFAULT,110"));
    // The new event and its new operation were never sent, so deleting them removes the rows
    // instead of marking them. The event statuses and the count of three stored operations stay as
    // they were.
    ASSERT_TRUE(m_Module.DeleteInEvent());
    EXPECT_EQ(
        Statuses(m_Module.EventTable()), (QStringList { QStringLiteral("E1:3"), QStringLiteral("E2:0") }));
    EXPECT_EQ(m_Module.OperationTable().Table().TotalRecordCount(), 3);
}

TEST_F(EventEditTest, TransmissionsKeepTheEventFlagAndPickTheNextOperationsType)
{
    // E1 has its transmission: a new operation defaults to a relay control.
    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("EV_UID")).toString(), QStringLiteral("E1"));
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("TYPE")).toInt(), 1);
    // A new operation gets a generated UID of ten characters.
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("UID")).toString().size(), 10);
    m_Module.CancelInEventsEvex();

    ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), QStringLiteral("O1")));
    // O1 was E1's only type-2 operation, so deleting it clears HAS_TRANSMISSION, while the marked
    // row stays stored.
    ASSERT_TRUE(m_Module.DeleteInEventsEvex());
    EXPECT_FALSE(Events().FieldValue(QStringLiteral("HAS_TRANSMISSION")).toBool());
    EXPECT_TRUE(m_Module.IsUsedShema(QStringLiteral("NIGHT"))) << "a deleted operation still names it";

    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    // With no transmission left on E1, the default type becomes 2.
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("TYPE")).toInt(), 2);
    Evex().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Day"));
    // For a rep command, setting the text also fills SHEMA.DISPLAY from its second comma-separated
    // item, here DAY.
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,DAY,130"));
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("SHEMA.DISPLAY")).toString(), QStringLiteral("DAY"));
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssNew));
    EXPECT_TRUE(Events().FieldValue(QStringLiteral("HAS_TRANSMISSION")).toBool());
    EXPECT_EQ(Events().FieldValue(QStringLiteral("STATUS")).toInt(), ssNone)
        << "a local flag changes no status";

    // A modified operation is ssModified; a new one stays new through later edits.
    ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), QStringLiteral("O2")));
    // O2 was read from the module, so posting it as modified gives a MOD line with its key and
    // every column, the command again in Base64.
    ASSERT_TRUE(m_Module.ModifyInEventsEvex());
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("out,REL1,off"));
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssModified));
    ASSERT_TRUE(Evex().Locate(QStringLiteral("NAME"), QStringLiteral("Day")));
    ASSERT_TRUE(m_Module.ModifyInEventsEvex());
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssModified));
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("STATUS")).toInt(), ssNew);
    // wmAll collects every pending change; the check looks only for O2's line among them.
    const TTableTodo todo = m_Module.OperationTable().BuildTodo(wmAll, false);
    EXPECT_TRUE(todo.Lines.contains(QStringLiteral("MOD") + c_Etx + QStringLiteral("<uid=O2>") + c_Etx
        + QStringLiteral("<cmd=%1><name=Siren><type=1><if=0><ev_uid=E1>")
              .arg(Base64(QStringLiteral("out,REL1,off")))));
    // The lookup finds O1, now marked deleted, and O3, hidden under E2, so focus and status do not
    // limit it; an unknown UID gives "?".
    EXPECT_EQ(m_Module.GetEvexName(QStringLiteral("O1")), QStringLiteral("Report"));
    EXPECT_EQ(m_Module.GetEvexName(QStringLiteral("O3")), QStringLiteral("Light")) << "not focused";
    EXPECT_EQ(m_Module.GetEvexName(QStringLiteral("O9")), QStringLiteral("?"));
}

TEST_F(EventEditTest, ACloneTakesItsOperationsAndACancelledCloneLeavesNone)
{
    QStringList prepared;
    // Records each call of the name preparer hook as table name and field, and checks that no row
    // is being edited at that moment.
    m_Module.SetNamePreparer([&](TMemTable& _table, const QString& _field) {
        prepared << _table.Name() + u'.' + _field;
        EXPECT_FALSE(_table.Editing()) << "names are taken from posted rows";
    });
    // E1's bookmark, used to check that a cancelled clone puts the focus back.
    const qint64 original = Events().Bookmark();

    // Cloning leaves the events table inserting a copy of E1 with a fresh UID and status ssNew. It
    // also stores copies of E1's operations under that UID right away, each new and with its own
    // fresh UID.
    ASSERT_TRUE(m_Module.CloneInEvent());
    EXPECT_EQ(Events().State(), tsInsert);
    const QString clone = Events().FieldValue(QStringLiteral("UID")).toString();
    EXPECT_NE(clone, QStringLiteral("E1"));
    EXPECT_EQ(Events().FieldValue(QStringLiteral("STATUS")).toInt(), ssNew);
    // Lists the stored operations of the clone as NAME=command text, checking that each is new and
    // is not O1.
    const auto cloned = [&] {
        QStringList names;
        for (const auto& row : StoredRows(m_Module.OperationTable()))
            if (row.value(QStringLiteral("EV_UID")).toString() == clone) {
                EXPECT_EQ(row.value(QStringLiteral("STATUS")).toInt(), ssNew);
                EXPECT_NE(row.value(QStringLiteral("UID")).toString(), QStringLiteral("O1"));
                names << row.value(QStringLiteral("NAME")).toString() + u'='
                        + row.value(QStringLiteral("CMD.DISPLAY")).toString();
            }
        return names;
    };
    EXPECT_EQ(cloned(),
        (QStringList { QStringLiteral("Report=rep,NIGHT,130"), QStringLiteral("Siren=out,REL1,on") }));

    // Cancelling the clone also removes its copied operations, leaves the three read ones and
    // returns the focus to E1.
    m_Module.CancelInEvent();
    EXPECT_TRUE(cloned().isEmpty());
    EXPECT_EQ(Evex().TotalRecordCount(), 3);
    EXPECT_EQ(Events().Bookmark(), original);

    ASSERT_TRUE(m_Module.CloneInEvent());
    const QString kept = Events().FieldValue(QStringLiteral("UID")).toString();
    Events().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Door 2"));
    Events().SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("3"));
    // The clone is posted with ssModified yet stays ssNew. It keeps E1's transmission flag, and
    // both copied operations show under its UID.
    ASSERT_TRUE(m_Module.PostInEvent(ssModified));
    EXPECT_EQ(Events().FieldValue(QStringLiteral("STATUS")).toInt(), ssNew) << "a clone stays new";
    EXPECT_TRUE(Events().FieldValue(QStringLiteral("HAS_TRANSMISSION")).toBool());
    EXPECT_EQ(
        VisibleValues(m_Module.OperationTable(), QStringLiteral("EV_UID")), (QStringList { kept, kept }));

    // Cancelling an edit of a posted row, unlike a cancelled clone, removes no operation: three
    // read and two copied remain.
    ASSERT_TRUE(m_Module.ModifyInEvent());
    m_Module.CancelInEvent();
    EXPECT_EQ(Evex().TotalRecordCount(), 5) << "cancelling an edit drops nothing";
    // Across the test the hook ran three times, each time for the events table's NAME field.
    EXPECT_EQ(prepared, (QStringList(3, QStringLiteral("mdInEvents.NAME"))));
}

TEST_F(EventEditTest, LookupsAnswerForAnyEventAndDefaultWhenUnknown)
{
    // Looks E2 up without moving the focus off E1; Reference is the input table's name for input
    // 2.
    const TEventParameters hall = m_Module.GetEventParameters(QStringLiteral("E2"));
    EXPECT_EQ(hall.Name, QStringLiteral("Hall"));
    EXPECT_EQ(hall.CType, QStringLiteral("1"));
    EXPECT_EQ(hall.Reference, QStringLiteral("Input2"));
    EXPECT_EQ(Events().FieldValue(QStringLiteral("UID")).toString(), QStringLiteral("E1")) << "focus kept";
    // An unknown UID gives "?" for name and reference and "1" for CTYPE.
    const TEventParameters unknown = m_Module.GetEventParameters(QStringLiteral("XX"));
    EXPECT_EQ(QStringList({ unknown.Name, unknown.CType, unknown.Reference }),
        (QStringList { QStringLiteral("?"), QStringLiteral("1"), QStringLiteral("?") }));
    // Only O1's NIGHT schema is in use, so DAY is not.
    EXPECT_FALSE(m_Module.IsUsedShema(QStringLiteral("DAY")));

    // An input the input table lacks has no name; a deleted event answers no more.
    ASSERT_TRUE(m_Module.ModifyInEvent());
    // Input 9 has no row in the fixture's input table, so the reference falls back to "?".
    Events().SetFieldValue(QStringLiteral("INID"), 9);
    ASSERT_TRUE(m_Module.PostInEvent(ssModified));
    EXPECT_EQ(m_Module.GetEventParameters(QStringLiteral("E1")).Reference, QStringLiteral("?"));
    ASSERT_TRUE(m_Module.DeleteInEvent());
    EXPECT_EQ(m_Module.GetEventParameters(QStringLiteral("E1")).Name, QStringLiteral("?"));
}

TEST_F(EventEditTest, TheCommandAndItsTextFollowEachOther)
{
    // Each row sets TYPE and the command text. CMD must become the Base64 of the text, empty for
    // empty text, and SHEMA.DISPLAY is filled only for the rep command.
    const struct
    {
        int Type;
        QString Display;
        QString Schema;
    } texts[] = {
        { 2, QStringLiteral("rep,Hétvége,130,01,001"), QStringLiteral("Hétvége") },
        { 1, QStringLiteral("out,REL1,pulse, 10 100 1 5"), QString() },
        { 10, QStringLiteral("SMS,0,+3612345,Riasztás!"), QString() },
        { 2, QString(), QString() },
    };
    for (const auto& text : texts) {
        ASSERT_TRUE(m_Module.AppendInEventsEvex());
        Evex().SetFieldValue(QStringLiteral("TYPE"), text.Type);
        Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), text.Display);
        EXPECT_EQ(Evex().FieldValue(QStringLiteral("CMD")).toString(),
            text.Display.isEmpty() ? QString() : Base64(text.Display));
        EXPECT_EQ(Evex().FieldValue(QStringLiteral("SHEMA.DISPLAY")).toString(), text.Schema);
        m_Module.CancelInEventsEvex();
    }

    // What the module stores is kept as it is, even when it is not a command the tool can show.
    const struct
    {
        QString Cmd;
        QString Display;
    } commands[] = {
        { Base64(QStringLiteral("rep,DAY,130")), QStringLiteral("rep,DAY,130") },
        { QStringLiteral("cmVw"), QStringLiteral("rep") },
        { QStringLiteral("cmV"), QString() }, // not whole groups
        { QStringLiteral("/w=="), QString() }, // a byte that is no UTF-8
        { QStringLiteral("c*Vw"), QString() },
    };
    // Writing CMD directly fills CMD.DISPLAY only when CMD is whole Base64 groups that decode to
    // UTF-8. Otherwise the display is empty, and in every case CMD keeps the stored text
    // unchanged.
    for (const auto& command : commands) {
        ASSERT_TRUE(m_Module.AppendInEventsEvex());
        Evex().SetFieldValue(QStringLiteral("TYPE"), 2);
        Evex().SetFieldValue(QStringLiteral("CMD"), command.Cmd);
        EXPECT_EQ(Evex().FieldValue(QStringLiteral("CMD.DISPLAY")).toString(), command.Display)
            << command.Cmd.toStdString();
        EXPECT_EQ(Evex().FieldValue(QStringLiteral("CMD")).toString(), command.Cmd);
        m_Module.CancelInEventsEvex();
    }
}

TEST_F(EventEditTest, GarbageIsLoggedAndCountedNeverMarked)
{
    // A second read stores two more rows, both reusing UID O1 and with an empty command.
    ASSERT_FALSE(m_Module.OperationTable().StoreSelectResult(SelectResult({
        { QStringLiteral("O1"), QStringLiteral("Again"), QStringLiteral("E2"), QStringLiteral("1"),
            QStringLiteral("0"), QString() },
        { QStringLiteral("O1"), QStringLiteral("Thrice"), QStringLiteral("E2"), QStringLiteral("1"),
            QStringLiteral("0"), QString() },
    })));
    // CollectGarbage counts two rows in the operation table and none in the event table, and the
    // loop shows it marks nothing: every STATUS stays ssNone.
    EXPECT_EQ(m_Module.CollectGarbage(m_Module.OperationTable()), 2);
    EXPECT_EQ(m_Module.CollectGarbage(m_Module.EventTable()), 0);
    for (const auto& row : StoredRows(m_Module.OperationTable()))
        EXPECT_EQ(row.value(QStringLiteral("STATUS")).toInt(), ssNone);
}

} // namespace
