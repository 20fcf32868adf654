/*
 * Tests TdmEvents, which keeps three in-memory tables: the event queue, the transmissions attached
 * to queue rows, and the operation log. The fixture loads each table from angle-bracketed row
 * text. Change notices passed to ReceiveEvents then alter the tables, and the helpers read every
 * stored row back as pipe-joined strings so one comparison checks a whole table. The tests cover
 * notices for each table, names looked up from an input-events module, the queue size hook and the
 * state letter rules.
 */
#include "model/events/dmevents.h"

#include "model/events/dminevents.h"
#include "model/events/eventsfixture.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

// Builds one row of table text with each cell in angle brackets and the row ended by CR LF, so
// {"0","Q1"} gives "<0><Q1>\r\n"; the Refresh methods take such rows joined together.
QString Row(const QStringList& _cells)
{
    return u'<' + _cells.join(QStringLiteral("><")) + QStringLiteral(">\r\n");
}

// Two queued events Q1 and Q2 with their transmissions, and one operation run for Q1.
class DmEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Q2 is given before Q1, yet Queue() expects Q1 first, so stored order does not follow the
        // order of the text.
        m_Events.RefreshEvqm(Row({ "1", "Q2", "1709646605", "INEV", "E1", "12343130 01 001" })
            + Row({ "0", "Q1", "1709646005", "INEV", "E1", "12341130 01 001" }));
        // The transmission names its queue row in the third cell, and its last four cells become
        // that row's M1 to M4, so Queue() shows "**--" for T1 and "*R--" for T2.
        m_Events.RefreshEvents(
            Row({ "0", "T1", "Q1", "*", "*", "-", "-" }) + Row({ "1", "T2", "Q2", "*", "R", "-", "-" }));
        // The queue row is named in the fifth cell and the state in the last; Log() shows the
        // state through OperationStateText.
        m_Events.RefreshEvexlog(Row({ "0", "L1", "INEVEX", "O1", "Q1", "1" }));
    }

    // "UID|EVENT.UID|M1M2M3M4|CID" per queue row, in table order.
    QStringList Queue()
    {
        QStringList rows;
        TMemTable& table = m_Events.Evqm();
        // TotalRecordCount and StoredValue reach every stored row, not only those the current
        // focus shows.
        for (int i = 0; i < table.TotalRecordCount(); ++i) {
            auto value = [&](const char* _field) {
                return table.StoredValue(i, table.FieldIndex(_field)).toString();
            };
            rows << QStringLiteral("%1|%2|%3%4%5%6|%7")
                        .arg(value("UID"), value("EVENT.UID"), value("M1"), value("M2"), value("M3"),
                            value("M4"), value("CID"));
        }
        return rows;
    }
    // "UID|EVQ_UID|ST" per log row, whatever the filter shows.
    QStringList Log()
    {
        QStringList rows;
        TMemTable& table = m_Events.EvexLog();
        for (int i = 0; i < table.TotalRecordCount(); ++i) {
            auto value = [&](const char* _field) {
                return table.StoredValue(i, table.FieldIndex(_field)).toString();
            };
            rows << QStringLiteral("%1|%2|%3").arg(value("UID"), value("EVQ_UID"), value("ST"));
        }
        return rows;
    }

    TdmEvents m_Events;
};

TEST_F(DmEventsTest, NoticesChangeTheirOwnTableAndMalformedOnesNothing)
{
    const QString success = TdmEvents::OperationStateText("1");
    const QString failure = TdmEvents::OperationStateText("2");
    // The CID column keeps the notice's last cell without its first four characters, so "12341130
    // 01 001" is stored as "1130 01 001".
    const QStringList queue { "Q1|T1|**--|1130 01 001", "Q2|T2|*R--|3130 01 001" };
    const QStringList log { "Q1|Q1|" };
    const QStringList initialLog { "L1|Q1|" + success };
    struct TCase
    {
        const char* Name;
        const char* Notice;
        QStringList Queue;
        QStringList Log;
    };
    // Each notice names a table and a change: add with its cells, mod with a key and
    // ":<field=value>:" pairs, del with a key. In "transmission add", T3 replaces T2 on Q2 and the
    // unknown letter P is stored as "?", giving "*E?-". Every malformed or refused notice must
    // leave both tables at their starting rows.
    const std::vector<TCase> cases = {
        { "queue add", "(1)EVQM$add$7$<Q3><1709648405><SRVEV><E9><12341302 00 000>",
            { queue.at(0), queue.at(1), "Q3|||1302 00 000" }, initialLog },
        { "transmission add", "(2)EVENTS$add$8$<T3><Q2><*><E><P><->",
            { queue.at(0), "Q2|T3|*E?-|3130 01 001" }, initialLog },
        { "transmission of an unknown entry", "(2)EVENTS$add$8$<T3><Q9><*><E><*><->", queue, initialLog },
        { "operation add", "(3)EVEXLOG$add$9$<L2><INEVEX><O1><Q2><2>", queue,
            { "L1|Q1|" + success, "L2|Q2|" + failure } },
        { "transmission change", "(4)EVENTS$mod$T1$:<m2=R>:", { "Q1|T1|*R--|1130 01 001", queue.at(1) },
            initialLog },
        { "unknown state letter", "(4)EVENTS$mod$T1$:<m1=+>:", { "Q1|T1|?*--|1130 01 001", queue.at(1) },
            initialLog },
        { "operation change", "(5)EVEXLOG$mod$L1$:<st=2>:", queue, { "L1|Q1|" + failure } },
        { "queue key may not change", "(5)EVQM$mod$Q1$:<uid=ZZ>:", queue, initialLog },
        { "transmission key may not change", "(5)EVENTS$mod$T1$:<evq_uid=Q2>:", queue, initialLog },
        { "unknown column", "(5)EVQM$mod$Q1$:<nosuch=1>:", queue, initialLog },
        { "display column", "(5)EVQM$mod$Q1$:<EV_UID.DISPLAY=x>:", queue, initialLog },
        { "change of an unknown row", "(5)EVENTS$mod$T9$:<m1=E>:", queue, initialLog },
        { "queue delete", "(6)EVQM$del$Q2", { queue.at(0) }, initialLog },
        { "transmission delete keeps the event", "(7)EVENTS$del$T1", { "Q1|||1130 01 001", queue.at(1) },
            initialLog },
        { "operation delete", "(8)EVEXLOG$del$L1", queue, {} },
        { "no change named", "(9)EVQM$add", queue, initialLog },
        { "unknown table", "(9)NOTABLE$add$1$<x><y>", queue, initialLog },
        { "unknown change", "(9)EVQM$upd$Q1$<x>", queue, initialLog },
        { "queue row too short", "(9)EVQM$add$1$<Q9><1>", queue, initialLog },
        { "nothing", "", queue, initialLog },
    };
    // The tables are emptied and reloaded before each case, so every notice meets the same two
    // queue rows and one log row; the ASSERT confirms that starting point.
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        m_Events.InitEvqm();
        m_Events.InitEvexLog();
        SetUp();
        ASSERT_EQ(Queue(), queue);
        m_Events.ReceiveEvents("DBEV", entry.Notice);
        EXPECT_EQ(Queue(), entry.Queue);
        EXPECT_EQ(Log(), entry.Log);
    }
}

TEST_F(DmEventsTest, AQueueRowGetsItsTimeAndNamesAndTheLogFollowsTheFocusedEntry)
{
    std::unique_ptr<TMemTable> inputTable = MakeInputTable(2);
    TdmInEvents inEvents(*inputTable);
    ASSERT_FALSE(inEvents.EventTable().StoreSelectResult(SelectResult({ { "1", "Door", "E1", "3" } })));
    ASSERT_FALSE(inEvents.OperationTable().StoreSelectResult(
        SelectResult({ { "O1", "Siren", "E1", "1", "0", Base64("out,REL2,mono, 1500") } })));
    TdmEvents events;
    // Only the input-events module is given, so the unknown event NOSUCH and operation O9 show "?"
    // as their names.
    events.SetEventModules(&inEvents, nullptr, nullptr);
    events.RefreshEvqm(Row({ "0", "Q1", "1709646005", "INEV", "E1", "12341130 01 001" })
        + Row({ "1", "Q2", "not a time", "INEV", "NOSUCH", "12341130 01 001" }));
    // L2 has five cells, one fewer than L1, and its ST comes out empty.
    events.RefreshEvexlog(
        Row({ "0", "L1", "INEVEX", "O1", "Q1", "0" }) + Row({ "1", "L2", "INEVEX", "O9", "Q2" }));
    TMemTable& queue = events.Evqm();
    ASSERT_EQ(queue.RecordCount(), 2);
    // The page lists the newest first; the table keeps the oldest first.
    queue.First();
    EXPECT_EQ(queue.FieldValue("UID").toString(), "Q2");
    EXPECT_EQ(queue.FieldValue("TSTAMP").toString(), "");
    EXPECT_EQ(queue.FieldValue("EV_UID.DISPLAY").toString(), "?");
    // The log shows only the rows of the focused queue entry: one row for Q2 here, one for Q1
    // after Next().
    EXPECT_EQ(events.EvexLog().RecordCount(), 1);
    EXPECT_EQ(events.EvexLog().FieldValue("EUID.DISPLAY").toString(), "?");
    EXPECT_EQ(events.EvexLog().FieldValue("ST").toString(), "");
    queue.Next();
    EXPECT_EQ(queue.FieldValue("TSTAMP").toString(), TdmEvents::LocalTimeOf("1709646005"));
    EXPECT_FALSE(queue.FieldValue("TSTAMP").toString().isEmpty());
    EXPECT_EQ(queue.FieldValue("EV_UID.DISPLAY").toString(), "Door");
    EXPECT_EQ(queue.FieldValue("EV_UID.CTYPE").toString(), "3");
    ASSERT_EQ(events.EvexLog().RecordCount(), 1);
    EXPECT_EQ(events.EvexLog().FieldValue("UID").toString(), "L1");
    EXPECT_EQ(events.EvexLog().FieldValue("EUID.DISPLAY").toString(), "Siren");
    EXPECT_EQ(events.EvexLog().FieldValue("ST").toString(), TdmEvents::OperationStateText("0"));
}

TEST_F(DmEventsTest, AFullQueueDropsItsOldestRowForANewOne)
{
    TdmEvents events;
    TdmEvents::THooks hooks;
    // With a limit of three, the fourth add removes Q1, the oldest stored row.
    hooks.QueueLimit = [] { return 3; };
    events.SetHooks(hooks);
    for (int i = 1; i <= 4; ++i)
        events.ReceiveEvents(
            "DBEV", QStringLiteral("(1)EVQM$add$%1$<Q%1><1709646005><INEV><E1><12341130 01 001>").arg(i));
    QStringList uids;
    for (int i = 0; i < events.Evqm().TotalRecordCount(); ++i)
        uids << events.Evqm().StoredValue(i, 0).toString();
    EXPECT_EQ(uids, (QStringList { "Q2", "Q3", "Q4" }));
}

TEST(DmEventsStates, StoredLettersAndCaptions)
{
    // NormalizedState keeps these seven letters and turns any other text, the empty one included,
    // into "?".
    for (const char* kept : { "?", "*", "R", "E", "-", "T", "S" })
        EXPECT_EQ(TdmEvents::NormalizedState(kept), kept);
    for (const char* replaced : { "P", "+", "x", "" })
        EXPECT_EQ(TdmEvents::NormalizedState(replaced), "?");
    // StateCaption returns "-" as it is but gives "*" a caption other than the letter.
    EXPECT_EQ(TdmEvents::StateCaption("-"), "-");
    EXPECT_NE(TdmEvents::StateCaption("*"), "*");
}

} // namespace
