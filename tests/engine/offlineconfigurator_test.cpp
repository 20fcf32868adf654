/*
 * Runs the offline configurator on a fresh main data module and checks that it builds a fixed
 * default configuration over whatever was there. That configuration has a set identity, a cleared
 * import flag and cleared properties, six inputs and the built-in schemas. It also has input,
 * tamper and service events, each with one operation row. Both tests call RunOfflineConfigurator
 * on the fixture's m_Main and inspect the result through the fixture's Table, LiveCount and
 * BuildTodo helpers. The second test checks that a repeated run replaces the rows instead of
 * adding a second set.
 */
#include "common/localizedtexts.h"
#include "model/events/evexcommand.h"
#include "model/events/evextable.h"
#include "model/tables/recordstatus.h"
#include "offlineconfiguratorfixture.h"

namespace {

using OfflineConfiguratorTest = OfflineMainFixture;

TEST_F(OfflineConfiguratorTest, BuildsACompleteDefaultConfigurationOverWhateverWasThere)
{
    // Something of an earlier module: a changed property, an import flag and a stray event.
    SetProperty(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Centre"));
    // Thirty inputs and their filled events go in before the run, so the exact counts below show
    // that earlier rows are replaced, not added to.
    m_Main->SetSetting(QStringLiteral("IMPORT"), true);
    Tables().Inputs().FillInputs(30);
    Tables().InEvents().FillInEvents(false);

    const TOfflineConfiguration built = RunOfflineConfigurator(*m_Main, nullptr);

    EXPECT_EQ(m_Main->Identity().ModuleType(), QStringLiteral("Veridan"));
    EXPECT_FALSE(m_Main->Identity().IsProVersion());
    EXPECT_FALSE(m_Main->Identity().IsWifiVersion());
    EXPECT_FALSE(m_Main->SettingBool(QStringLiteral("IMPORT")));
    // The name set to Centre before the run no longer reads back, so the run resets properties as
    // well as tables.
    EXPECT_EQ(m_Main->Property(QStringLiteral("IPC1:CFG.NAME")), QString());

    EXPECT_EQ(built.Inputs, 6);
    EXPECT_EQ(Table("INCF").LiveCount(), 6);
    // The built-in schemas, DEFAULT among them: every default transmission names it.
    EXPECT_EQ(built.Shemas, Table("EVSCH").LiveCount());
    // A lower bound only, so the test does not depend on the exact list of built-in schemas.
    EXPECT_GE(built.Shemas, 4);
    EXPECT_TRUE(Tables().Shemas().Table().Locate(QStringLiteral("NAME"), QStringLiteral("DEFAULT")));

    EXPECT_EQ(built.InEvents, 12);
    EXPECT_EQ(built.TamEvents, 12);
    EXPECT_EQ(built.ServiceEvents, 13);
    const struct
    {
        const char* Events;
        const char* Operations;
        int Count;
    } tables[] = { { "INEV", "INEVEX", 12 }, { "TAMEV", "TAMEVEX", 12 }, { "SRVEV", "SRVEVEX", 13 } };
    for (const auto& table : tables) {
        EXPECT_EQ(Table(table.Events).LiveCount(), table.Count) << table.Events;
        EXPECT_EQ(Table(table.Operations).LiveCount(), table.Count) << table.Operations;
        // Every row new, so a write creates it; every event has its transmission.
        EXPECT_EQ(Table(table.Events).BuildTodo(wmNew, false).Lines.size(), table.Count) << table.Events;
        EXPECT_EQ(Table(table.Operations).BuildTodo(wmNew, false).Lines.size(), table.Count)
            << table.Operations;
        const TMemTable& events = Table(table.Events).Table();
        // Walks every stored record, not just live ones, so no row of these tables may lack a
        // transmission.
        for (int record = 0; record < events.TotalRecordCount(); ++record)
            EXPECT_TRUE(
                events.StoredValue(record, events.FieldIndex(QStringLiteral("HAS_TRANSMISSION"))).toBool());
    }
    EXPECT_EQ(Duplicates(LivePairs(Table("INEV"))), 0);
    // The expected name is built from the localized Tamper text, so the check follows the
    // fixture's reset language.
    EXPECT_TRUE(LiveNames(Table("TAMEV")).contains(QStringLiteral("IN1 ") + Tr(Texts::Tamper)));
    EXPECT_TRUE(Tables().IsUsedShema(QStringLiteral("DEFAULT")));

    // Each default command is one the operation dialog reads back unchanged.
    const TMemTable& operations = Table("SRVEVEX").Table();
    for (int record = 0; record < operations.TotalRecordCount(); ++record) {
        const QString display
            = operations.StoredValue(record, operations.FieldIndex(QStringLiteral("CMD.DISPLAY"))).toString();
        // A round trip: the display text must parse as a transmission command, and decoding the
        // stored CMD must give back that same display text.
        const std::optional<TEvexCommand> command = ParseEvexCommand(c_EvexTransmission, display);
        ASSERT_TRUE(command) << display.toStdString();
        EXPECT_TRUE(command->WithPartitionZone);
        EXPECT_EQ(
            DecodeEvexCommand(
                operations.StoredValue(record, operations.FieldIndex(QStringLiteral("CMD"))).toString()),
            display);
    }
}

TEST_F(OfflineConfiguratorTest, RunningItTwiceGivesTheSameConfigurationNotADoubleOne)
{
    RunOfflineConfigurator(*m_Main, nullptr);
    // Only the second run's result is checked; its counts equal those of a single run.
    const TOfflineConfiguration again = RunOfflineConfigurator(*m_Main, nullptr);
    EXPECT_EQ(again.InEvents, 12);
    EXPECT_EQ(Table("INEVEX").LiveCount(), 12);
    EXPECT_EQ(Table("INCF").LiveCount(), 6);
}

} // namespace
