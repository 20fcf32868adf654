#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "eventsfixture.h"
#include "model/events/dminevents.h"
#include "model/events/dmserviceevents.h"
#include "model/events/dmtamevents.h"
#include "model/tables/recordstatus.h"

namespace {

const QString c_Etx = QStringLiteral("\x03");

class EventReadTest : public ::testing::Test
{
protected:
    // Resets the localizer so each test starts from the same state.
    void SetUp() override { TLocalizer::Instance().Reset(); }

    // Eight inputs, so the input and tamper defaults make two events per input, 16 in all.
    std::unique_ptr<TMemTable> m_Inputs = MakeInputTable(8);
};

// One default event per input and type, each with the one transmission that reports it.
TEST_F(EventReadTest, AReadWithoutEventsLeavesTheDefaultsWithOneTransmissionEach)
{
    TdmInEvents inEvents(*m_Inputs);
    TdmTamEvents tamEvents(*m_Inputs);
    TdmServiceEvents serviceEvents;
    const struct
    {
        TdmBase* Module;
        int Events;
        QString FirstName;
        QString SecondName;
        QString FirstCommand;
    } cases[] = {
        { &inEvents, 16, QStringLiteral("Input1 Riasztás"), QStringLiteral("Input1 Helyreállás"),
            QStringLiteral("rep,DEFAULT,110") },
        { &tamEvents, 16, QStringLiteral("Input1 Szabotázs"), QStringLiteral("Input1 Helyreállás"),
            QStringLiteral("rep,DEFAULT,370") },
        { &serviceEvents, 13, QStringLiteral("GSM hiba A Riasztás"), QStringLiteral("GSM hiba A Helyreállás"),
            QStringLiteral("rep,DEFAULT,351,01,000") },
    };
    for (const auto& item : cases) {
        // Names the module in any failure output from this loop.
        SCOPED_TRACE(item.Module->ModuleName().toStdString());
        TdmBase& module = *item.Module;
        // An empty event read and an operation read holding only CR both store no rows, which
        // leaves each module with its defaults.
        ASSERT_FALSE(module.EventTable().StoreSelectResult(QString()));
        ASSERT_FALSE(module.OperationTable().StoreSelectResult(QStringLiteral("\r")));
        const auto events = StoredRows(module.EventTable());
        const auto operations = StoredRows(module.OperationTable());
        // Input and tamper defaults give two events per input, the first with CTYPE 1 and the
        // second with CTYPE 3; the service module gives 13.
        ASSERT_EQ(events.size(), item.Events);
        ASSERT_EQ(operations.size(), item.Events);
        EXPECT_EQ(events.at(0).value(QStringLiteral("NAME")).toString(), item.FirstName);
        EXPECT_EQ(events.at(1).value(QStringLiteral("NAME")).toString(), item.SecondName);
        EXPECT_EQ(events.at(0).value(QStringLiteral("CTYPE")).toString(), QStringLiteral("1"));
        EXPECT_EQ(events.at(1).value(QStringLiteral("CTYPE")).toString(), QStringLiteral("3"));
        QSet<QString> eventUids;
        for (const auto& event : events) {
            EXPECT_EQ(event.value(QStringLiteral("STATUS")).toInt(), ssNew);
            EXPECT_TRUE(event.value(QStringLiteral("HAS_TRANSMISSION")).toBool());
            eventUids.insert(event.value(QStringLiteral("UID")).toString());
        }
        EXPECT_EQ(eventUids.size(), item.Events) << "every event its own UID";
        // Removing each EV_UID from the set, together with the equal counts, shows that every
        // event has exactly one operation.
        for (const auto& operation : operations) {
            EXPECT_EQ(operation.value(QStringLiteral("STATUS")).toInt(), ssNew);
            EXPECT_EQ(operation.value(QStringLiteral("TYPE")).toInt(), 2);
            EXPECT_EQ(operation.value(QStringLiteral("NAME")).toString(), QStringLiteral("DEFAULT"));
            EXPECT_EQ(operation.value(QStringLiteral("SHEMA.DISPLAY")).toString(), QStringLiteral("DEFAULT"));
            EXPECT_TRUE(eventUids.remove(operation.value(QStringLiteral("EV_UID")).toString()))
                << "one operation per event";
        }
        // The operations lie sorted by their event; the first event's one carries its command.
        const QString firstUid = events.at(0).value(QStringLiteral("UID")).toString();
        for (const auto& operation : operations)
            if (operation.value(QStringLiteral("EV_UID")).toString() == firstUid) {
                EXPECT_EQ(operation.value(QStringLiteral("CMD.DISPLAY")).toString(), item.FirstCommand);
                EXPECT_EQ(operation.value(QStringLiteral("CMD")).toString(), Base64(item.FirstCommand));
            }
        // The next write creates all of them.
        const TTableTodo todo = module.EventTable().BuildTodo(wmAll, false);
        // The message is streamed only when the assertion fails, so Refusal is dereferenced only
        // when it holds a value.
        ASSERT_FALSE(todo.Refusal) << todo.Refusal->toStdString();
        // Every default row is new, so the write holds one ADD line per event.
        EXPECT_EQ(todo.Lines.size(), item.Events);
        EXPECT_FALSE(module.OperationTable().BuildTodo(wmAll, false).Refusal);
    }

    // The extension board's defaults only: inputs 7 and 8, on the extension-board position.
    inEvents.InitInEvents();
    inEvents.InitInEventsEvex();
    // With both tables emptied, FillInEvents(true) builds defaults for inputs 7 and 8 only, two
    // events each, all at position 3.
    inEvents.FillInEvents(true);
    EXPECT_EQ(VisibleValues(inEvents.EventTable(), QStringLiteral("INID")),
        (QStringList { QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("8") }));
    const QStringList positions = VisibleValues(inEvents.EventTable(), QStringLiteral("POSITION"));
    EXPECT_EQ(positions.count(QStringLiteral("3")), 4);
    // A default ADD line lists inid, name, ctype and uid, the uid taken from the first stored
    // event.
    EXPECT_EQ(inEvents.EventTable().BuildTodo(wmAll, false).Lines.first(),
        QStringLiteral("ADD") + c_Etx
            + QStringLiteral("<inid=7><name=Input7 Riasztás><ctype=1><uid=%1>")
                  .arg(StoredRows(inEvents.EventTable()).first().value(QStringLiteral("UID")).toString()));
}

TEST_F(EventReadTest, OperationsAreDecodedLinkedAndFollowTheFocusedEvent)
{
    TdmInEvents module(*m_Inputs);
    // Events on inputs 6 and 7; the expected POSITION values are 2 for the first and 3 for the
    // second.
    ASSERT_FALSE(module.EventTable().StoreSelectResult(SelectResult({
        { QStringLiteral("6"), QStringLiteral("Hall"), QStringLiteral("E1"), QStringLiteral("1") },
        { QStringLiteral("7"), QStringLiteral("Gate"), QStringLiteral("E2"), QStringLiteral("3") },
    })));
    const QString relay = QStringLiteral("out,REL2,mono, 1500");
    const QString report = QStringLiteral("rep,Éjszaka,130");
    // O3 belongs to the second event but is sent first, and O2's command is not Base64; the read
    // must still store all three rows.
    ASSERT_FALSE(module.OperationTable().StoreSelectResult(SelectResult({
        { QStringLiteral("O3"), QStringLiteral("Siren"), QStringLiteral("E2"), QStringLiteral("1"),
            QStringLiteral("0"), Base64(relay) },
        { QStringLiteral("O1"), QStringLiteral("Report"), QStringLiteral("E1"), QStringLiteral("2"),
            QStringLiteral("7"), Base64(report) },
        { QStringLiteral("O2"), QStringLiteral("Broken"), QStringLiteral("E1"), QStringLiteral("1"),
            QStringLiteral("0"), QStringLiteral("not*base64") },
    })));

    TMemTable& events = module.EventTable().Table();
    EXPECT_EQ(VisibleValues(module.EventTable(), QStringLiteral("POSITION")),
        (QStringList { QStringLiteral("2"), QStringLiteral("3") }));
    // Only E1 has a type-2 operation, O1, so only E1 gets HAS_TRANSMISSION.
    EXPECT_EQ(VisibleValues(module.EventTable(), QStringLiteral("HAS_TRANSMISSION")),
        (QStringList { QStringLiteral("true"), QStringLiteral("false") }));
    EXPECT_EQ(events.RecNo(), 1) << "the read ends on the first event";

    // Only the focused event's operations show; the broken command keeps its row and its CMD.
    EXPECT_EQ(VisibleValues(module.OperationTable(), QStringLiteral("UID")),
        (QStringList { QStringLiteral("O1"), QStringLiteral("O2") }));
    EXPECT_EQ(VisibleValues(module.OperationTable(), QStringLiteral("CMD.DISPLAY")),
        (QStringList { report, QString() }));
    EXPECT_EQ(VisibleValues(module.OperationTable(), QStringLiteral("SHEMA.DISPLAY")),
        (QStringList { QStringLiteral("Éjszaka"), QString() }));
    EXPECT_EQ(
        VisibleValues(module.OperationTable(), QStringLiteral("CMD")).at(1), QStringLiteral("not*base64"));
    EXPECT_EQ(VisibleValues(module.OperationTable(), QStringLiteral("IF")).at(0), QStringLiteral("7"));

    // Moving to E2 switches the operation view to O3 alone, a relay command with no schema.
    events.Next();
    EXPECT_EQ(VisibleValues(module.OperationTable(), QStringLiteral("CMD.DISPLAY")), (QStringList { relay }));
    EXPECT_EQ(
        VisibleValues(module.OperationTable(), QStringLiteral("SHEMA.DISPLAY")), (QStringList { QString() }));
    // Stored by event, whatever order the module sent them in.
    EXPECT_EQ(module.OperationTable().Table().StoredValue(2, 1).toString(), QStringLiteral("O3"));
    EXPECT_TRUE(module.OperationTable().BuildTodo(wmAll, false).Todo.isEmpty());
}

TEST_F(EventReadTest, ServiceEventsKeepPropAndTheirTypeFollowsTheErrorType)
{
    TdmServiceEvents module;
    // Service event cells are ETYPE, NAME, UID, CTYPE and PROP. S2's Reference is the text the
    // module holds for ETYPE PWR.
    ASSERT_FALSE(module.EventTable().StoreSelectResult(SelectResult({
        { QStringLiteral("TST"), QStringLiteral("Test"), QStringLiteral("S1"), QStringLiteral("1"),
            QStringLiteral("p1") },
        { QStringLiteral("PWR"), QStringLiteral("Power back"), QStringLiteral("S2"), QStringLiteral("3"),
            QString() },
    })));
    TMemTable& events = module.EventTable().Table();
    EXPECT_EQ(VisibleValues(module.EventTable(), QStringLiteral("CTYPE")),
        (QStringList { QStringLiteral("1"), QStringLiteral("3") }));
    EXPECT_EQ(
        module.GetEventParameters(QStringLiteral("S2")).Reference, QStringLiteral("Tápfeszültség alacsony"));

    events.First();
    ASSERT_TRUE(module.ModifyServiceEvent());
    events.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Test 2"));
    ASSERT_TRUE(module.PostServiceEvent(ssModified));
    // The MOD line still carries PROP p1 although only NAME was edited.
    EXPECT_EQ(module.EventTable().BuildTodo(wmAll, false).Todo,
        QStringLiteral("MOD") + c_Etx + QStringLiteral("<uid=S1>") + c_Etx
            + QStringLiteral("<name=Test 2><ctype=1><etype=TST><prop=p1>"));

    const struct
    {
        const char* From;
        const char* ErrorType;
        const char* Type;
    } follows[] = {
        { "3", "TST", "1" }, // no recovery: the alarm only
        { "3", "GSMB", "3" }, // a recovering type keeps the type chosen
        { "1", "NWA", "1" },
        { "1", "LDS", "3" },
    };
    // Every new service event starts with ETYPE NWA. Setting ETYPE after CTYPE can change CTYPE:
    // TST forces 1, LDS forces 3, while GSMB and NWA keep what was set.
    for (const auto& follow : follows) {
        ASSERT_TRUE(module.AppendServiceEvents());
        EXPECT_EQ(events.FieldValue(QStringLiteral("ETYPE")).toString(), QStringLiteral("NWA"));
        events.SetFieldValue(QStringLiteral("CTYPE"), QString::fromLatin1(follow.From));
        events.SetFieldValue(QStringLiteral("ETYPE"), QString::fromLatin1(follow.ErrorType));
        EXPECT_EQ(events.FieldValue(QStringLiteral("CTYPE")).toString(), QString::fromLatin1(follow.Type))
            << follow.ErrorType;
        module.CancelServiceEvent();
    }
}

TEST_F(EventReadTest, ColumnRulesRefuseWhatTheModuleCannotTake)
{
    // Each case posts one new event with NAME Door and one other column set, then checks whether
    // BuildTodo refuses the write. INID 0 and 31 are refused but 30 is not, whatever the eight-row
    // input table holds.
    const struct
    {
        const char* Field;
        QVariant Value;
        bool Refused;
    } cases[] = {
        { "NAME", QStringLiteral("Door & window"), true },
        { "NAME", QStringLiteral("Ajtó 1."), false },
        { "CTYPE", QStringLiteral("2"), true },
        { "INID", 31, true },
        { "INID", 0, true },
        { "INID", 30, false },
    };
    for (const auto& item : cases) {
        TdmInEvents module(*m_Inputs);
        ASSERT_TRUE(module.AppendInEvents());
        module.EventTable().Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Door"));
        module.EventTable().Table().SetFieldValue(QString::fromLatin1(item.Field), item.Value);
        ASSERT_TRUE(module.PostInEvent(ssNew));
        EXPECT_EQ(bool(module.EventTable().BuildTodo(wmAll, false).Refusal), item.Refused)
            << item.Field << " " << item.Value.toString().toStdString();
    }

    // A service event whose ETYPE the module does not know is refused.
    TdmServiceEvents service;
    ASSERT_TRUE(service.AppendServiceEvents());
    service.EventTable().Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Odd"));
    service.EventTable().Table().SetFieldValue(QStringLiteral("ETYPE"), QStringLiteral("XYZ"));
    ASSERT_TRUE(service.PostServiceEvent(ssNew));
    EXPECT_TRUE(service.EventTable().BuildTodo(wmAll, false).Refusal);

    // An operation of TYPE 5 is refused as well.
    ASSERT_TRUE(service.AppendServiceEventsEvex());
    TMemTable& evex = service.OperationTable().Table();
    evex.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Op"));
    evex.SetFieldValue(QStringLiteral("TYPE"), 5);
    ASSERT_TRUE(service.PostServiceEventsEvex(ssNew));
    EXPECT_TRUE(service.OperationTable().BuildTodo(wmAll, false).Refusal);
}

} // namespace
