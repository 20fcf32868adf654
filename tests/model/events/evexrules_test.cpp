/*
 * Drives TdmInEvents through the calls the event and operation dialogs make and checks the rules
 * enforced at Post. The module is loaded from select-result text; each operation's command is
 * stored as Base64 in CMD, while CMD.DISPLAY holds its clear text. The operation table is filtered
 * by event, so tests locate the owning event before working on its operations, and StoredRows
 * reads every stored row to see what would be sent. A refused Post leaves the row in edit mode and
 * the reason in LastRefusal.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "core/logger.h"
#include "eventsfixture.h"
#include "model/events/dminevents.h"
#include "model/events/dmserviceevents.h"
#include "model/events/evexcommand.h"
#include "model/tables/recordstatus.h"

namespace {

// Input events read from the module: E1 (input 1, alarm) with a transmission through NIGHT and a mono
// relay, E2 (input 2, alarm) with a pulse relay.
class EvexRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        // StoreSelectResult gives a false value when the text was taken; anything else stops the
        // setup.
        ASSERT_FALSE(m_Module.EventTable().StoreSelectResult(SelectResult({
            { QStringLiteral("1"), QStringLiteral("Door"), QStringLiteral("E1"), QStringLiteral("1") },
            { QStringLiteral("2"), QStringLiteral("Hall"), QStringLiteral("E2"), QStringLiteral("1") },
        })));
        // O1 is E1's transmission through NIGHT; O2 and O3 are relay operations, O3's pulse text
        // spaced unlike the builder's own form.
        ASSERT_FALSE(m_Module.OperationTable().StoreSelectResult(SelectResult({
            { QStringLiteral("O1"), QStringLiteral("Report"), QStringLiteral("E1"), QStringLiteral("2"),
                QStringLiteral("0"), Base64(QStringLiteral("rep,NIGHT,130")) },
            { QStringLiteral("O2"), QStringLiteral("Siren"), QStringLiteral("E1"), QStringLiteral("1"),
                QStringLiteral("0"), Base64(QStringLiteral("out,REL1,mono, 1500")) },
            { QStringLiteral("O3"), QStringLiteral("Light"), QStringLiteral("E2"), QStringLiteral("1"),
                QStringLiteral("0"),
                Base64(QStringLiteral("out,REL2,pulse,  200 300 3 1000,500 500 2 2000")) },
        })));
    }

    TMemTable& Events() { return m_Module.EventTable().Table(); }
    TMemTable& Evex() { return m_Module.OperationTable().Table(); }

    // What the operation dialog does on an unchanged OK: read the fields, build the command again.
    void ReopenAndConfirm(const QString& _uid)
    {
        ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), _uid));
        ASSERT_TRUE(m_Module.ModifyInEventsEvex());
        const std::optional<TEvexCommand> command
            = ParseEvexCommand(Evex().FieldValue(QStringLiteral("TYPE")).toInt(),
                Evex().FieldValue(QStringLiteral("CMD.DISPLAY")).toString());
        ASSERT_TRUE(command);
        // Writing back the rebuilt text mirrors an unchanged OK; Post must then leave the stored
        // CMD as it was.
        Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), BuildEvexCommand(*command));
        ASSERT_TRUE(m_Module.PostInEventsEvex(ssModified)) << m_Module.LastRefusal().toStdString();
    }

    // Declared before the module, so the input table exists when the module is built on it and is
    // destroyed after it.
    std::unique_ptr<TMemTable> m_Inputs = MakeInputTable(6);
    TdmInEvents m_Module { *m_Inputs };
};

TEST_F(EvexRulesTest, UnchangedEditsOfRelayOperationsSendNothingNew)
{
    // Three rounds, switching the current event before each operation so the located row is among
    // those shown.
    for (int round = 0; round < 3; ++round) {
        ReopenAndConfirm(QStringLiteral("O2"));
        ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E2")));
        ReopenAndConfirm(QStringLiteral("O3"));
        ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E1")));
    }
    // Stored rows, not visible ones, so the check covers what would be sent whatever event is
    // current; both commands must still equal their original Base64, odd blanks included.
    for (const auto& row : StoredRows(m_Module.OperationTable())) {
        const QString uid = row.value(QStringLiteral("UID")).toString();
        if (uid == u"O2") {
            EXPECT_EQ(
                row.value(QStringLiteral("CMD")).toString(), Base64(QStringLiteral("out,REL1,mono, 1500")));
        }
        if (uid == u"O3") {
            EXPECT_EQ(row.value(QStringLiteral("CMD")).toString(),
                Base64(QStringLiteral("out,REL2,pulse,  200 300 3 1000,500 500 2 2000")));
        }
    }
}

// An SMS whose Base64 form would not fit the 300-character column is refused at Post with the reason,
// and nothing cut is ever stored.
TEST_F(EvexRulesTest, AnSmsTooLongForTheCommandColumnIsRefusedNotCut)
{
    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    Evex().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Text"));
    Evex().SetFieldValue(QStringLiteral("TYPE"), c_EvexSms);
    // The prefix is 15 one-byte characters and each ő takes two bytes: 275 bytes, 368 Base64
    // characters, over the 300 limit.
    const QString display = QStringLiteral("SMS,0,+3630123,") + QString(130, QChar(u'ő'));
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), display);
    // CMD is filled at Post, not when the clear text is set.
    EXPECT_TRUE(Evex().FieldValue(QStringLiteral("CMD")).toString().isEmpty());
    EXPECT_FALSE(m_Module.PostInEventsEvex(ssNew));
    EXPECT_TRUE(m_Module.LastRefusal().contains(QStringLiteral("300")))
        << m_Module.LastRefusal().toStdString();
    EXPECT_TRUE(Evex().Editing()) << "the dialog stays open with its values";

    // Shortened, it fits and is stored whole.
    const QString shorter = QStringLiteral("SMS,0,+3630123,") + QString(60, QChar(u'ő'));
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), shorter);
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssNew)) << m_Module.LastRefusal().toStdString();
    EXPECT_EQ(DecodeEvexCommand(Evex().FieldValue(QStringLiteral("CMD")).toString()), shorter);
}

TEST_F(EvexRulesTest, OneLiveTransmissionPerEventWhoeverPosts)
{
    // A second transmission for E1 is refused, also when the type is switched to one later.
    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    Evex().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Second"));
    Evex().SetFieldValue(QStringLiteral("TYPE"), c_EvexTransmission);
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,DAY,130"));
    // E1 already holds O1 as its transmission.
    EXPECT_FALSE(m_Module.PostInEventsEvex(ssNew));
    EXPECT_EQ(m_Module.LastRefusal(), Tr(Texts::DuplicateWarning));
    m_Module.CancelInEventsEvex();

    ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), QStringLiteral("O2")));
    ASSERT_TRUE(m_Module.ModifyInEventsEvex());
    // Turning the relay O2 into a transmission clashes with O1 the same way.
    Evex().SetFieldValue(QStringLiteral("TYPE"), c_EvexTransmission);
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,DAY,130"));
    EXPECT_FALSE(m_Module.PostInEventsEvex(ssModified));
    m_Module.CancelInEventsEvex();

    // The one transmission itself may change; once deleted, another may take its place.
    ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), QStringLiteral("O1")));
    ASSERT_TRUE(m_Module.ModifyInEventsEvex());
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,NIGHT,131"));
    // O1 is not counted against its own change.
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssModified)) << m_Module.LastRefusal().toStdString();
    ASSERT_TRUE(m_Module.DeleteInEventsEvex());
    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    // With the transmission gone, the new row starts as a transmission.
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("TYPE")).toInt(), c_EvexTransmission);
    Evex().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Day"));
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,DAY,130"));
    EXPECT_TRUE(m_Module.PostInEventsEvex(ssNew)) << m_Module.LastRefusal().toStdString();

    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    EXPECT_FALSE(m_Module.PostInEventsEvex(ssNew)) << "an operation needs a name";
    EXPECT_EQ(m_Module.LastRefusal(), Tr(Texts::NameIsRequired));
}

TEST_F(EvexRulesTest, AnEventsNameAndPairStayUniqueWhoeverPosts)
{
    ASSERT_TRUE(m_Module.AppendInEvents());
    Events().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Door"));
    Events().SetFieldValue(QStringLiteral("INID"), 3);
    // Door already names E1.
    EXPECT_FALSE(m_Module.PostInEvent(ssNew));
    EXPECT_EQ(m_Module.LastRefusal(), Tr(Texts::NameIsNotUnique));
    Events().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Window"));
    // Input 2 with the new row's starting type is E2's pair, so only the type change below lets it
    // through.
    Events().SetFieldValue(QStringLiteral("INID"), 2);
    EXPECT_FALSE(m_Module.PostInEvent(ssNew));
    EXPECT_EQ(m_Module.LastRefusal(), Tr(Texts::InEventIsNotUnique));
    Events().SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("3"));
    EXPECT_TRUE(m_Module.PostInEvent(ssNew)) << "input 2 with the other type";

    // Unchanged pair and name of the row itself pass; a deleted event frees its pair.
    ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E1")));
    ASSERT_TRUE(m_Module.ModifyInEvent());
    // The row's own name and pair do not count against it.
    EXPECT_TRUE(m_Module.PostInEvent(ssModified));
    ASSERT_TRUE(m_Module.DeleteInEvent());
    ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E2")));
    ASSERT_TRUE(m_Module.ModifyInEvent());
    // E1 is deleted, so its input 1 pair is free for E2.
    Events().SetFieldValue(QStringLiteral("INID"), 1);
    EXPECT_TRUE(m_Module.PostInEvent(ssModified)) << m_Module.LastRefusal().toStdString();

    // Service events keep the same rule: the rows FillServiceEvents provides already hold the TST
    // pair with the starting type of a new row, so the post is refused.
    TdmServiceEvents service;
    service.FillServiceEvents();
    ASSERT_TRUE(service.AppendServiceEvents());
    service.EventTable().Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Extra"));
    service.EventTable().Table().SetFieldValue(QStringLiteral("ETYPE"), QStringLiteral("TST"));
    EXPECT_FALSE(service.PostServiceEvent(ssNew));
    EXPECT_EQ(service.LastRefusal(), Tr(Texts::ServiceEventIsNotUnique));
}

// A schema stays in use while any operation names it: another event's, a deleted one's, one whose
// type was chosen after its command, whatever the filter shows.
TEST_F(EvexRulesTest, ASchemaIsInUseWhateverRowAndFilterNameIt)
{
    ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E2")));
    // E2 is current, yet O1 of E1 still counts.
    EXPECT_TRUE(m_Module.IsUsedShema(QStringLiteral("NIGHT"))) << "an operation of another event";
    EXPECT_FALSE(m_Module.IsUsedShema(QStringLiteral("DAY")));
    // An empty schema name is not reported as used.
    EXPECT_FALSE(m_Module.IsUsedShema(QString()));

    ASSERT_TRUE(m_Module.AppendInEventsEvex());
    Evex().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Late"));
    Evex().SetFieldValue(QStringLiteral("TYPE"), c_EvexRelayControl);
    Evex().SetFieldValue(QStringLiteral("CMD.DISPLAY"), QStringLiteral("rep,DAY,130"));
    // The type becomes transmission only after the command text is set, and the edited row counts
    // before it is posted.
    Evex().SetFieldValue(QStringLiteral("TYPE"), c_EvexTransmission);
    EXPECT_TRUE(m_Module.IsUsedShema(QStringLiteral("DAY"))) << "the row being posted";
    ASSERT_TRUE(m_Module.PostInEventsEvex(ssNew)) << m_Module.LastRefusal().toStdString();
    // Post fills SHEMA.DISPLAY from the command.
    EXPECT_EQ(Evex().FieldValue(QStringLiteral("SHEMA.DISPLAY")).toString(), QStringLiteral("DAY"));
    ASSERT_TRUE(m_Module.DeleteInEventsEvex());
    ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("E1")));
    ASSERT_TRUE(Evex().Locate(QStringLiteral("UID"), QStringLiteral("O1")));
    ASSERT_TRUE(m_Module.DeleteInEventsEvex());
    // A locally deleted operation keeps its schema in use until its deletion is sent.
    EXPECT_TRUE(m_Module.IsUsedShema(QStringLiteral("NIGHT"))) << "deleted, its DEL not yet sent";
    Events().SetFiltered(false);
    Evex().SetFiltered(false);
    // Lifting both filters gives the same answer.
    EXPECT_TRUE(m_Module.IsUsedShema(QStringLiteral("NIGHT")));
}

} // namespace
