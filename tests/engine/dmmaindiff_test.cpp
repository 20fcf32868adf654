// The main data module's identity steps, the locks on its record, and its configuration compared
// with what the module confirmed and with the defaults.
#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "offlineconfiguratorfixture.h"
#include "support/qtprinters.h"

namespace {

// Offline main fixture whose record is built as at program start. Mark reads a property field's
// tag, which the lock test compares with the c_Mark constants.
class MainDataModule : public OfflineMainFixture
{
protected:
    // The base SetUp runs first, because m_Main comes from it.
    void SetUp() override
    {
        OfflineMainFixture::SetUp();
        // As the program runs after its start: handlers on, the record made with the time zones.
        m_Main->DoAfterCreated();
        m_Main->Properties().InitModuleProperties();
    }
    // The field pointer is not checked, so _key must name a field of PropertiesTable.
    int Mark(const char* _key) { return m_Main->PropertiesTable().FieldByName(QLatin1String(_key))->Tag(); }
    // Sets a column of the live row holding _key and marks the row as the editors would.
    void EditRow(const char* _table, const QString& _key, const char* _column, const QVariant& _value,
        TRecordStatus _status)
    {
        // The scope object lives until the function returns, so it covers both the search and the
        // post. The key column is upper-cased to match the field names.
        TMirroredTable& mirrored = Table(_table);
        const TMirroredTable::TAllLiveScope all(mirrored);
        TMemTable& table = mirrored.Table();
        const QString keyField = mirrored.KeyColumn().toUpper();
        // Linear scan for the row with _key. Reaching Eof means the key is absent, which fails the
        // test.
        for (table.First(); !table.Eof(); table.Next())
            if (table.FieldByName(keyField)->AsString() == _key)
                break;
        ASSERT_FALSE(table.Eof()) << _key.toStdString();
        ASSERT_TRUE(table.Edit());
        // A null column changes only STATUS, as the deleted schema row below does.
        if (_column) {
            ASSERT_TRUE(table.SetFieldValue(QLatin1String(_column), _value))
                << table.LastError().toStdString();
        }
        table.SetFieldValue(QStringLiteral("STATUS"), int(_status));
        ASSERT_TRUE(table.Post()) << table.LastError().toStdString();
    }
    // Returns the key of the first row of _table in the live snapshot, or an empty string when the
    // table is missing or has no rows.
    QString FirstKey(const char* _table)
    {
        // The snapshot is a value: kept here while its table is read.
        const TConfigurationSnapshot snapshot = m_Main->Snapshot();
        const TSnapshotTable* table = snapshot.Table(QLatin1String(_table));
        return table && !table->Rows.isEmpty() ? RowValue(table->Rows.first(), table->KeyColumn) : QString();
    }
};

} // namespace

// After an offline build every row is pending as added, and after a confirmed write nothing is
// pending. Then one property, one changed column and one deleted row are listed, with the EVSCH
// change ordered before the INEV one.
TEST_F(MainDataModule, PendingChangesListWhatTheNextWriteSends)
{
    RunOfflineConfigurator(*m_Main, nullptr);
    // Everything built offline is new: the write would add every row.
    TConfigurationDiff pending = m_Main->PendingChanges();
    EXPECT_GT(pending.Count(TConfigurationDiff::dkAdded), 10);
    EXPECT_EQ(pending.Count(TConfigurationDiff::dkRemoved), 0);

    // As after a write the module confirmed: nothing pending.
    m_Main->SuccessWriteOperationStatusCallback();
    EXPECT_TRUE(m_Main->PendingChanges().IsEmpty()) << m_Main->PendingChanges().Text().toStdString();

    SetProperty(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Centre"));
    const QString inev = FirstKey("INEV");
    const QString shema = FirstKey("EVSCH");
    ASSERT_FALSE(inev.isEmpty());
    ASSERT_FALSE(shema.isEmpty());
    EditRow("INEV", inev, "NAME", QStringLiteral("Door"), ssModified);
    EditRow("EVSCH", shema, nullptr, {}, ssDeleted);

    pending = m_Main->PendingChanges();
    ASSERT_EQ(pending.Properties.size(), 1) << pending.Text().toStdString();
    EXPECT_EQ(pending.Properties[0].Name, QStringLiteral("IPC1:CFG.NAME"));
    // The confirmed record had no name, so Old is empty.
    EXPECT_EQ(pending.Properties[0].Old, QString());
    EXPECT_EQ(pending.Properties[0].New, QStringLiteral("Centre"));
    ASSERT_EQ(pending.Rows.size(), 2) << pending.Text().toStdString();
    // The write order: the schemas first.
    EXPECT_EQ(pending.Rows[0].Table, QStringLiteral("EVSCH"));
    EXPECT_EQ(pending.Rows[0].Kind, TConfigurationDiff::dkRemoved);
    EXPECT_EQ(pending.Rows[0].Key, shema);
    EXPECT_EQ(pending.Rows[1].Table, QStringLiteral("INEV"));
    EXPECT_EQ(pending.Rows[1].Kind, TConfigurationDiff::dkChanged);
    ASSERT_EQ(pending.Rows[1].Columns.size(), 1);
    // The diff names the column in lower case, while EditRow set it in upper case.
    EXPECT_EQ(pending.Rows[1].Columns[0].Name, QStringLiteral("name"));
    EXPECT_EQ(pending.Rows[1].Columns[0].New, QStringLiteral("Door"));

    // The live configuration against the confirmed one says the same about the row.
    const TConfigurationDiff diff = DiffConfigurations(m_Main->ConfirmedSnapshot(), m_Main->Snapshot());
    EXPECT_EQ(diff.Properties.size(), 1);
    EXPECT_EQ(diff.Rows.size(), 2);
}

// A fresh record differs from no default. The two changes come back sorted by name rather than in
// the order they were set, with the default as Old (3333 for the port).
TEST_F(MainDataModule, ChangedFromDefault)
{
    EXPECT_TRUE(m_Main->ChangedFromDefault().isEmpty());
    SetProperty(QStringLiteral("IPC2:CFG.PORT"), 4000);
    SetProperty(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Centre"));
    const auto changes = m_Main->ChangedFromDefault();
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes[0].Name, QStringLiteral("IPC1:CFG.NAME"));
    EXPECT_EQ(changes[1].Name, QStringLiteral("IPC2:CFG.PORT"));
    EXPECT_EQ(changes[1].Old, QStringLiteral("3333"));
    EXPECT_EQ(changes[1].New, QStringLiteral("4000"));
}

// Each case starts from an offline build with a name and the IMPORT setting. InitUID then wipes
// the inputs, the INEV rows, the name and IMPORT for a first module, a factory reset, or another
// module whose handler does not keep the data. The cases run in order, so "same module" relies on
// AAA1 from the first case.
TEST_F(MainDataModule, IdentificationWipesTheModuleDataUnlessItIsKept)
{
    struct TCase
    {
        const char* Name;
        const char* Uid;
        bool FactoryReset;
        bool Keep;
        bool Wiped;
    };
    const TCase cases[] = {
        { "first module", "AAA1", false, false, true },
        { "same module", "AAA1", false, false, false },
        { "factory-reset module", "AAA1", true, false, true },
        { "other module, data kept", "BBB2", false, true, false },
        { "other module", "CCC3", false, false, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RunOfflineConfigurator(*m_Main, nullptr);
        SetProperty(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Centre"));
        m_Main->SetSetting(QStringLiteral("IMPORT"), true);
        m_Main->Identity().SetOnFactoryReset(c.FactoryReset);
        // Returning false keeps the data. With the same UID and no factory reset, nothing is wiped
        // whatever the handler returns.
        m_Main->Identity().SetBeforeWipeHandler([&c] { return !c.Keep; });
        m_Main->Identity().InitUID(QStringLiteral("ID:UID=") + QLatin1String(c.Uid), true);
        EXPECT_EQ(m_Main->Identity().UidNew(), QLatin1String(c.Uid));
        EXPECT_EQ(Tables().Inputs().LiveCount() == 0, c.Wiped);
        EXPECT_EQ(Table("INEV").LiveCount() == 0, c.Wiped);
        EXPECT_EQ(m_Main->Property(QStringLiteral("IPC1:CFG.NAME")).isEmpty(), c.Wiped);
        EXPECT_EQ(m_Main->SettingBool(QStringLiteral("IMPORT")), !c.Wiped);
    }
}

// The lock reply sets IPC1:CFG.LFQ to 120000 and its display value to 2, marks the property locked
// and its derived field locked-derived, and sets LOCKED. The item with an unknown key locks
// nothing.
TEST_F(MainDataModule, TheModulesLocksReachTheRecordAndLeaveWithTheConnection)
{
    m_Main->Identity().GetLockSuccess(QStringLiteral("MARVIK:FCFG=000002IPC1:CFG.LFQ=120000$NO:SUCH.KEY=1$"));
    EXPECT_EQ(m_Main->Property(QStringLiteral("IPC1:CFG.LFQ")), QStringLiteral("120000"));
    EXPECT_EQ(m_Main->Property(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")), QStringLiteral("2"));
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkLocked);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.ME"), c_MarkLockedDerived);
    EXPECT_TRUE(m_Main->SettingBool(QStringLiteral("LOCKED")));
    // A locked property refuses a new value with a message that starts with its name.
    const auto refusal
        = m_Main->Properties().SetPropertyValue(QStringLiteral("IPC1:CFG.LFQ"), QStringLiteral("60000"));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->startsWith(QStringLiteral("IPC1:CFG.LFQ: ")));

    // A reset (a failed read, a restart) recreates the record; the module still holds its locks.
    m_Main->ResetModuleData(false);
    // The locked value and its mark both survive the reset.
    EXPECT_EQ(m_Main->Property(QStringLiteral("IPC1:CFG.LFQ")), QStringLiteral("120000"));
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkLocked);

    // Lifting the locks restores the module and derived marks and clears LOCKED.
    m_Main->LiftPropertyLocks();
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkModule);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.DISPLAY"), c_MarkDerived);
    EXPECT_FALSE(m_Main->SettingBool(QStringLiteral("LOCKED")));

    // Only items naming a property of the record lock anything.
    m_Main->Identity().GetLockSuccess(QStringLiteral("MARVIK:FCFG=000001NO:SUCH.KEY=1$"));
    EXPECT_FALSE(m_Main->SettingBool(QStringLiteral("LOCKED")));
}
