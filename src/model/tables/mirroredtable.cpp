/*
 * Keeps the local copy of a module table in a TMemTable, filtered to the rows that are shown. The
 * STATUS column tracks each row through read, edit and write. A read parses a select result and
 * appends rows with ssNone. A write builds its items from the statuses, then ApplyWrittenItems or
 * ResetOperationStatus clear or remove those rows. The filter lambda reads m_ShowAllLive each time
 * it runs, so a change shows only after Refilter. Methods that must reach hidden rows either
 * switch the filter off or read the stored records directly, and afterwards return to the previous
 * row by bookmark.
 */
#include "model/tables/mirroredtable.h"

#include "common/memtable.h"
#include "core/logger.h"
#include "model/tables/selectresult.h"

namespace {
const QString c_Status = QStringLiteral("STATUS");
} // namespace

TMirroredTable::TMirroredTable(
    const QString& _moduleTable, const QString& _memTableName, const QString& _keyColumn)
    : m_ModuleTable(_moduleTable)
    , m_KeyColumn(_keyColumn)
    , m_Table(std::make_unique<TMemTable>(_memTableName))
    , m_RefreshSender(QStringLiteral("Refresh%1 (dmMain)").arg(_moduleTable))
{
    // The lambda captures this, and the table it filters is owned by this object. RowVisible is
    // virtual, so subclasses can narrow the view, for example to one event's operations.
    m_Table->SetFilter([this](const TMemTable& _table) {
        return m_ShowAllLive ? _table.FieldValue(c_Status).toInt() < ssDeleted : RowVisible(_table);
    });
}

TMirroredTable::~TMirroredTable() = default;

bool TMirroredTable::RowVisible(const TMemTable& _table) const
{
    return _table.FieldValue(c_Status).toInt() < ssDeleted;
}

void TMirroredTable::Init()
{
    m_Table->Close();
    m_Table->Open();
    m_Table->SetFiltered(true);
}

void TMirroredTable::Refilter()
{
    m_Table->SetFiltered(false);
    m_Table->SetFiltered(true);
}

int TMirroredTable::LiveCount() const
{
    // Counts over the stored records, so rows hidden by the filter are included. Only rows below
    // ssDeleted count.
    const int statusField = m_Table->FieldIndex(c_Status);
    int live = 0;
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record)
        if (m_Table->StoredValue(record, statusField).toInt() < ssDeleted)
            ++live;
    return live;
}

void TMirroredTable::SetShowAllLive(bool _all)
{
    if (m_ShowAllLive == _all)
        return;
    // Pending edits are settled before the filter changes underneath the current row.
    m_Table->CheckBrowseMode();
    m_ShowAllLive = _all;
    // A closed table keeps only the flag, which takes effect the next time it is filtered.
    if (m_Table->Active())
        Refilter();
}

std::optional<QString> TMirroredTable::StoreRow(const QStringList& _values)
{
    // Values are matched to the read columns by position. ParseSelectResult guarantees at least
    // that many values, and any extra values are ignored.
    for (int i = 0; i < m_ReadColumns.size(); ++i) {
        TMemField* field = m_Table->FieldByName(m_ReadColumns.at(i));
        if (!field)
            return m_Table->LastError();
        if (!field->SetAsString(_values.at(i)))
            return QStringLiteral("%1: %2").arg(m_ReadColumns.at(i), m_Table->LastError());
    }
    // A row just read matches the module, so it starts with no pending operation.
    m_Table->SetFieldValue(c_Status, int(ssNone));
    return std::nullopt;
}

std::optional<QString> TMirroredTable::StoreSelectResult(const QString& _result)
{
    // A parse error stops the loop before any row is stored. The table is still opened, moved to
    // its first row and re-enabled.
    const TSelectRecords records = ParseSelectResult(_result, int(m_ReadColumns.size()));
    std::optional<QString> fault = records.Error;
    if (!m_Table->Active())
        m_Table->Open();
    // No path between this call and EnableControls returns early, so the two always pair up.
    m_Table->DisableControls();
    for (const QStringList& values : records.Rows) {
        if (fault)
            break;
        Log(ltDebug, m_RefreshSender, values.join(u'<'));
        if (!m_Table->Append()) {
            fault = m_Table->LastError();
            break;
        }
        // A row whose values fail is cancelled. Rows posted before it stay in the table.
        fault = StoreRow(values);
        if (fault)
            m_Table->Cancel();
        else if (!m_Table->Post())
            fault = m_Table->LastError();
    }
    // AfterStore runs only when every row of the result was stored.
    if (!fault)
        AfterStore();
    m_Table->First();
    m_Table->EnableControls();
    if (fault) {
        const QString text = QStringLiteral("%1: %2").arg(m_ModuleTable, *fault);
        Log(ltError, m_RefreshSender, text);
        return text;
    }
    return std::nullopt;
}

TTableTodo TMirroredTable::BuildTodo(TWriteMode _mode, bool _import) const
{
    m_Table->CheckBrowseMode();
    // The refusal is prefixed with the table, the row, the key column and its value, as in
    // "<table>, row 5 (uid=AB12): <reason>".
    TTableTodo todo = BuildTableTodo(*m_Table, m_KeyColumn, _mode, _import, m_Rules);
    if (todo.Refusal)
        todo.Refusal = QStringLiteral("%1, row %2 (%3=%4): %5")
                           .arg(m_ModuleTable)
                           .arg(todo.RefusedRow)
                           .arg(m_KeyColumn, todo.RefusedKey, *todo.Refusal);
    return todo;
}

void TMirroredTable::ApplyWrittenItems(const TTableTodo& _todo, int _count)
{
    // _count is clamped to the number of items. RecIds and Statuses are indexed in parallel.
    const int applied = std::min<int>(_count, int(_todo.RecIds.size()));
    if (applied <= 0)
        return;
    m_Table->CheckBrowseMode();
    const qint64 current = m_Table->Bookmark();
    m_Table->DisableControls();
    // The filter goes off so that rows at ssDeleted, which the filter hides, can be reached by
    // bookmark. Bookmarks that no longer resolve are skipped.
    m_Table->SetFiltered(false);
    for (int i = 0; i < applied; ++i) {
        if (!m_Table->GotoBookmark(_todo.RecIds[size_t(i)]))
            continue;
        if (_todo.Statuses[size_t(i)] == ssDeleted) {
            m_Table->Delete();
        } else if (m_Table->Edit()) {
            m_Table->SetFieldValue(c_Status, int(ssNone));
            m_Table->Post();
        }
    }
    m_Table->SetFiltered(true);
    // The previous row may have been one of those deleted, so it is only restored when its
    // bookmark still exists.
    if (m_Table->BookmarkValid(current))
        m_Table->GotoBookmark(current);
    m_Table->EnableControls();
}

void TMirroredTable::ResetOperationStatus()
{
    const QString sender = QStringLiteral("ResetOperationStatus (dmBase)");
    Log(ltDebug, sender, QStringLiteral("MemData = ") + m_Table->Name());
    if (!m_Table->Active())
        return;
    m_Table->CheckBrowseMode();
    const qint64 current = m_Table->Bookmark();
    const int nameField = m_Table->FieldIndex(QStringLiteral("NAME"));
    const int statusField = m_Table->FieldIndex(c_Status);
    m_Table->DisableControls();
    m_Table->SetFiltered(false);
    // Changes wait until the scan ends, because deleting during the scan would alter the record
    // count the loop runs against.
    std::vector<qint64> changed;
    std::vector<qint64> removed;
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record) {
        const int status = m_Table->StoredValue(record, statusField).toInt();
        // NAME is optional and is used only in the log lines.
        const QString name = nameField >= 0 ? m_Table->StoredValue(record, nameField).toString() : QString();
        if (status == ssNew || status == ssModified) {
            Log(ltDebug, sender, QStringLiteral("%1 change from %2 to 0").arg(name).arg(status));
            changed.push_back(m_Table->StoredRecId(record));
        } else if (status == ssDeleted) {
            Log(ltDebug, sender, name + QStringLiteral(" delete"));
            removed.push_back(m_Table->StoredRecId(record));
        } else {
            Log(ltDebug, sender, QStringLiteral("%1 not change (%2)").arg(name).arg(status));
        }
    }
    for (const qint64 id : changed)
        if (m_Table->GotoBookmark(id) && m_Table->Edit()) {
            m_Table->SetFieldValue(c_Status, int(ssNone));
            m_Table->Post();
        }
    for (const qint64 id : removed)
        if (m_Table->GotoBookmark(id))
            m_Table->Delete();
    m_Table->SetFiltered(true);
    if (m_Table->BookmarkValid(current))
        m_Table->GotoBookmark(current);
    m_Table->EnableControls();
}
