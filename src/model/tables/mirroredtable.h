#pragma once

#include "model/tables/recordstatus.h"
#include "model/tables/tablevaluecheck.h"
#include "model/tables/tablewriter.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TMemTable;

// A table of the module that the tool keeps a copy of: the schemas, the inputs, the events and
// their operations. A read fills the copy from a select result; the user edits the copy, every
// edited row carrying its TRecordStatus; a write turns the statuses into ADD, MOD and DEL items
// (BuildTableTodo) and clears them for the items the module applied.
//
// The record filter stays on and shows the live rows (RowVisible); the operations that must see
// every row work on the stored records instead. Lives in the GUI thread.
class TMirroredTable
{
public:
    // _keyColumn: the row's key as the module spells it ("uid", "name", "id").
    TMirroredTable(const QString& _moduleTable, const QString& _memTableName, const QString& _keyColumn);
    virtual ~TMirroredTable();
    TMirroredTable(const TMirroredTable&) = delete;
    TMirroredTable& operator=(const TMirroredTable&) = delete;

    const QString& ModuleTable() const { return m_ModuleTable; }
    const QString& KeyColumn() const { return m_KeyColumn; }
    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }

    // The fields a read record holds, in the module's order (after its record index).
    void SetReadColumns(const QStringList& _fields) { m_ReadColumns = _fields; }
    const QStringList& ReadColumns() const { return m_ReadColumns; }
    // The rule a column's value meets before it is sent (besides CheckTableValue's own checks).
    void SetColumnRule(const QString& _field, TColumnRule _rule) { m_Rules.insert(_field, std::move(_rule)); }
    const QHash<QString, TColumnRule>& ColumnRules() const { return m_Rules; }
    // Sender of the log lines of a read ("RefreshInEvents (dmInEvents)").
    void SetRefreshSender(const QString& _sender) { m_RefreshSender = _sender; }

    // Empties the table (opening it) with the filter on.
    virtual void Init();

    // Stores the rows of a select result after what the table holds. A record with too few values
    // or a value its column cannot hold fails the whole result: the error is logged and returned,
    // and the caller fails the read.
    std::optional<QString> StoreSelectResult(const QString& _result);

    // The items of a write. A refusal names the table, the row and the column.
    TTableTodo BuildTodo(TWriteMode _mode, bool _import) const;
    // The first _count items of _todo reached the module: their rows are written (ADD and MOD rows
    // back to ssNone, DEL rows removed), so a retry does not send them again.
    void ApplyWrittenItems(const TTableTodo& _todo, int _count);
    // After a successful write: ssNew and ssModified become ssNone, ssDeleted rows are removed.
    void ResetOperationStatus();

    // Rows the filter shows; the default shows those below ssDeleted.
    virtual bool RowVisible(const TMemTable& _table) const;
    // Number of live rows (below ssDeleted), whatever the filter narrows the view to.
    int LiveCount() const;
    // While set, the filter shows every live row, also where RowVisible narrows the view further
    // (an operation table shows its focused event's operations only): for walks over a whole table.
    void SetShowAllLive(bool _all);
    bool ShowAllLive() const { return m_ShowAllLive; }

    // Shows every live row for its lifetime.
    class TAllLiveScope
    {
    public:
        explicit TAllLiveScope(TMirroredTable& _table)
            : m_Table(_table)
            , m_Was(_table.ShowAllLive())
        {
            m_Table.SetShowAllLive(true);
        }
        ~TAllLiveScope() { m_Table.SetShowAllLive(m_Was); }
        TAllLiveScope(const TAllLiveScope&) = delete;
        TAllLiveScope& operator=(const TAllLiveScope&) = delete;

    private:
        TMirroredTable& m_Table;
        bool m_Was;
    };

protected:
    // Assigns one read record's values to the appended row (in insert state); the default sets the
    // read columns from their text. Returns the fault.
    virtual std::optional<QString> StoreRow(const QStringList& _values);
    // After every row of a read is stored (default fill, derived flags).
    virtual void AfterStore() { }
    // Switches the filter off and on, so that it is evaluated again.
    void Refilter();

private:
    QString m_ModuleTable;
    QString m_KeyColumn;
    std::unique_ptr<TMemTable> m_Table;
    QStringList m_ReadColumns;
    QHash<QString, TColumnRule> m_Rules;
    QString m_RefreshSender;
    bool m_ShowAllLive = false;
};
