#include "engine/expansionboard.h"
#include "model/tables/recordstatus.h"
#include "offlineconfiguratorfixture.h"

namespace {

// Starts from the offline configuration: six inputs, each with its default input and tamper events.
class ExpansionBoardTest : public OfflineMainFixture
{
protected:
    void SetUp() override
    {
        OfflineMainFixture::SetUp();
        RunOfflineConfigurator(*m_Main, nullptr);
    }

    // As after a successful write: every row is the module's.
    void Written()
    {
        for (TMirroredTable* table : Tables().ResetOrder())
            table->ResetOperationStatus();
    }
};

TEST_F(ExpansionBoardTest, OnOffOnLeavesOneEventPerPairAndNoRepeatedName)
{
    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    EXPECT_EQ(Table("INCF").LiveCount(), 30);
    EXPECT_EQ(Table("INEV").LiveCount(), 60);
    EXPECT_EQ(Table("TAMEV").LiveCount(), 60);
    EXPECT_EQ(Table("TAMEVEX").LiveCount(), 60);

    SetProperty(QStringLiteral("SEI:CFG.EN"), 0);
    // Never written, so simply gone, operations and all.
    EXPECT_EQ(Table("INEV").LiveCount(), 12);
    EXPECT_EQ(Table("INEVEX").Table().TotalRecordCount(), 12);
    EXPECT_EQ(Table("TAMEV").LiveCount(), 12);

    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    for (const char* name : { "INEV", "TAMEV" }) {
        EXPECT_EQ(Table(name).LiveCount(), 60) << name;
        EXPECT_EQ(Duplicates(LivePairs(Table(name))), 0) << name;
        EXPECT_EQ(Duplicates(LiveNames(Table(name))), 0) << name;
    }
    EXPECT_EQ(Table("INEVEX").LiveCount(), 60);
}

TEST_F(ExpansionBoardTest, SwitchingOnAgainAddsOnlyThePairsNoLiveEventHolds)
{
    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    Written();
    TdmInEvents& events = Tables().InEvents();
    TMemTable& table = events.EventTable().Table();
    // The user deletes the alarm of XIN1 and names an own input's event like the board's default.
    ASSERT_TRUE(table.Locate(QStringLiteral("INID;CTYPE"), { 7, QStringLiteral("1") }));
    const QString freed = table.FieldValue(QStringLiteral("NAME")).toString();
    ASSERT_TRUE(events.DeleteInEvent());
    ASSERT_TRUE(table.Locate(QStringLiteral("INID;CTYPE"), { 1, QStringLiteral("1") }));
    ASSERT_TRUE(events.ModifyInEvent());
    table.SetFieldValue(QStringLiteral("NAME"), freed);
    ASSERT_TRUE(events.PostInEvent(ssModified)) << events.LastRefusal().toStdString();

    const TExpansionBoardChange change = ApplyExpansionBoard(Tables(), true);
    EXPECT_EQ(change.InputsAdded, 0);
    EXPECT_EQ(change.EventsAdded, 1);
    EXPECT_EQ(Table("INEV").LiveCount(), 60);
    EXPECT_EQ(Duplicates(LivePairs(Table("INEV"))), 0);
    EXPECT_EQ(Duplicates(LiveNames(Table("INEV"))), 0);
    EXPECT_TRUE(LiveNames(Table("INEV")).contains(freed + QStringLiteral(" 2")));
    // One ADD for the new event (the old one still goes as its DEL).
    const TTableTodo todo = Table("INEV").BuildTodo(wmAll, false);
    EXPECT_EQ(todo.Lines.filter(QStringLiteral("ADD")).size(), 1);
    EXPECT_EQ(todo.Lines.filter(QStringLiteral("DEL")).size(), 1);
}

TEST_F(ExpansionBoardTest, SwitchingOffDeletesTheBoardsWrittenEventsForTheNextWrite)
{
    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    Written();
    SetProperty(QStringLiteral("SEI:CFG.EN"), 0);
    EXPECT_EQ(Table("INEV").LiveCount(), 12);
    EXPECT_EQ(Table("INEV").BuildTodo(wmAll, false).Lines.size(), 48);
    EXPECT_EQ(Table("INEVEX").BuildTodo(wmAll, false).Lines.size(), 48);
    // The input rows stay: the module keeps its input configuration.
    EXPECT_EQ(Table("INCF").LiveCount(), 30);
}

TEST_F(ExpansionBoardTest, NothingChangesWhileAReadOrWriteRuns)
{
    m_Main->SetSetting(QStringLiteral("READ_WRITE_OPERATION_STATUS"), 3);
    SetProperty(QStringLiteral("SEI:CFG.EN"), 1);
    EXPECT_EQ(Table("INCF").LiveCount(), 6);
    EXPECT_EQ(Table("INEV").LiveCount(), 12);
}

} // namespace
