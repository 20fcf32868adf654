// The main data module's configuration compared: with what the module confirmed, and with a new
// record's defaults.
#include "common/memtable.h"
#include "common/memvalue.h"
#include "engine/dmmain.h"
#include "model/properties/settingsaccess.h"

#include <QHash>

namespace {

using TValueChange = TConfigurationDiff::TValueChange;

// Column by column; _old empty: every column of _new counts as added.
QList<TValueChange> RowChanges(const TSnapshotRow& _old, const TSnapshotRow& _new)
{
    // The two rows are wrapped as the Properties of two otherwise empty snapshots, so
    // DiffConfigurations does the column comparison and only its Properties list is returned.
    TConfigurationSnapshot before;
    TConfigurationSnapshot after;
    before.Properties = _old;
    after.Properties = _new;
    return DiffConfigurations(before, after).Properties;
}

// Builds one stored record as a row in ReadColumns order, with column names lowercased to match
// the lowercased key column used for lookups. A read column the memtable lacks (FieldIndex -1)
// still gets an entry with an empty value, so every row has the same column set. The record is
// addressed by index, not by the table's cursor.
TSnapshotRow StoredRow(const TMirroredTable& _table, int _record)
{
    const TMemTable& table = _table.Table();
    TSnapshotRow row;
    for (const QString& column : _table.ReadColumns()) {
        const int field = table.FieldIndex(column);
        row.append(
            { column.toLower(), field >= 0 ? MemValueText(table.StoredValue(_record, field)) : QString() });
    }
    return row;
}

} // namespace

TConfigurationSnapshot TdmMain::Snapshot()
{
    TConfigurationSnapshot snapshot;
    // The properties come first, then one entry per table in read order.
    snapshot.Properties = SnapshotProperties(m_Properties.Properties());
    for (const TMirroredTable* table : m_ConfigurationTables.ReadOrder())
        snapshot.Tables.append(SnapshotTable(*table));
    return snapshot;
}

TConfigurationDiff TdmMain::PendingChanges()
{
    TConfigurationDiff diff;
    const TWriteTodo todo = m_Properties.WriteTodo();
    // A refused value stops the write; what the record asks for is shown all the same.
    QStringList keys = todo.Refusal ? m_Properties.EditedKeys() : todo.Keys;
    // The old value comes from the mirror's current record. If the field is missing, or the mirror
    // is inactive or empty, it is empty instead, so such a key shows as going from empty to its
    // current value.
    const TMemTable& mirror = m_Properties.Mirror();
    for (const QString& key : keys) {
        const int base = mirror.FieldIndex(key);
        const QString old = base >= 0 && mirror.Active() && !mirror.IsEmpty()
            ? MemValueText(mirror.ReadField(base))
            : QString();
        // Every property entry is marked dkChanged, whatever its old value.
        diff.Properties.append({ key, old, m_Properties.Properties().FieldByName(key)->AsString(),
            TConfigurationDiff::dkChanged });
    }
    for (const TMirroredTable* mirrored : m_ConfigurationTables.WriteOrder()) {
        // Null when the confirmed snapshot has no table of this name; then the lookup below stays
        // empty.
        const TSnapshotTable* confirmed = m_Confirmed.Table(mirrored->ModuleTable());
        const QString keyColumn = mirrored->KeyColumn().toLower();
        // Confirmed rows are indexed by their key value. With a duplicate key, QHash::insert keeps
        // the last row.
        QHash<QString, const TSnapshotRow*> before;
        if (confirmed)
            for (const TSnapshotRow& row : confirmed->Rows)
                before.insert(RowValue(row, keyColumn), &row);
        const TMemTable& table = mirrored->Table();
        const int statusField = table.FieldIndex(QStringLiteral("STATUS"));
        // All stored records are walked, so rows marked deleted are seen too. A table without a
        // STATUS column adds no row changes, because the condition fails before the first record.
        for (int record = 0; record < table.TotalRecordCount() && statusField >= 0; ++record) {
            const int status = table.StoredValue(record, statusField).toInt();
            if (status != ssNew && status != ssModified && status != ssDeleted)
                continue;
            const TSnapshotRow row = StoredRow(*mirrored, record);
            TConfigurationDiff::TRowChange change { mirrored->ModuleTable(), keyColumn,
                RowValue(row, keyColumn), TConfigurationDiff::dkChanged, {} };
            // nullptr when the key was not in the confirmed rows.
            const TSnapshotRow* old = before.value(change.Key);
            if (status == ssNew) {
                change.Kind = TConfigurationDiff::dkAdded;
                change.Columns = RowChanges({}, row);
            } else if (status == ssDeleted) {
                change.Kind = TConfigurationDiff::dkRemoved;
                // A deleted row is compared with an empty row. If it was never confirmed, the
                // stored row stands in as its old value.
                change.Columns = RowChanges(old ? *old : row, {});
            } else {
                // A modified row that has no confirmed match is compared with an empty row, so all
                // of its columns count as added, as for a new row.
                change.Columns = RowChanges(old ? *old : TSnapshotRow {}, row);
            }
            diff.Rows.append(change);
        }
    }
    return diff;
}

QList<QPair<QString, QString>> TdmMain::DefaultProperties()
{
    // A record of its own over the same settings and time zones: the defaults as a new module
    // record gets them, handlers and derived values included.
    TModuleProperties fresh(SettingsTable());
    // fresh is a local object, so the defaults are computed without touching m_Properties. Its
    // values are copied into the returned list before it is destroyed.
    fresh.SetTimeZones(&m_SettingsModule.TimeZones().Table());
    fresh.SetInitPhase(false);
    fresh.InitModuleProperties();
    return SnapshotProperties(fresh.Properties());
}

QList<TConfigurationDiff::TValueChange> TdmMain::ChangedFromDefault()
{
    // The :: prefix selects the free function; unqualified, the name would resolve to this member
    // and call itself.
    return ::ChangedFromDefault(DefaultProperties(), SnapshotProperties(m_Properties.Properties()));
}
