#pragma once

#include "common/memfield.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum TMemTableState : uint8_t { tsInactive, tsBrowse, tsEdit, tsInsert };
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

// The in-memory table every data module keeps its working data in: named typed fields, records in
// insertion order (or kept sorted by one field), a current row, browse/edit/insert states with Post and
// Cancel, per-field change handlers, calculated fields, a switchable record filter, Locate and
// bookmarks. Lives in the GUI thread. Nothing here throws: failures return false or nullptr and leave
// their reason in LastError().
//
// Observers follow the visible rows through the signals. Between DisableControls and the matching
// EnableControls they hear nothing but one TableAboutToReset before the first change and one TableReset
// at the end.
class TMemTable : public QObject
{
    Q_OBJECT

public:
    using TFilterFunction = std::function<bool(const TMemTable& _table)>;
    using TNewRecordHandler = std::function<void(TMemTable& _table)>;
    // Change handlers that keep assigning each other stop here instead of overflowing the stack.
    static constexpr int MaxChangeDepth = 32;

    explicit TMemTable(const QString& _name, QObject* _parent = nullptr);
    ~TMemTable() override;

    const QString& Name() const { return m_Name; }
    const QString& LastError() const { return m_LastError; }

    // Structure; fields are added while the table is closed.
    TMemField* AddField(const QString& _name, TMemFieldType _type, int _size = 0);
    TMemField* AddCalcField(
        const QString& _name, TMemFieldType _type, TMemField::TCalcFunction _function, int _size = 0);
    int FieldCount() const { return int(m_Fields.size()); }
    TMemField* Field(int _index) const;
    // Exact names are found first, then names that differ only in case; nullptr (and LastError) when
    // the table has no such field.
    TMemField* FieldByName(const QString& _name) const;
    int FieldIndex(const QString& _name) const;

    void Open();
    // Drops every record and any pending edit.
    void Close();
    bool Active() const { return m_State != tsInactive; }
    TMemTableState State() const { return m_State; }
    bool Editing() const { return m_State == tsEdit || m_State == tsInsert; }

    // Navigation over the records the filter lets through. Moving posts a pending edit first.
    int RecordCount() const { return int(m_View.size()); }
    bool IsEmpty() const { return m_View.empty(); }
    int RecNo() const
    {
        SettleOrder();
        return m_Current + 1;
    }
    bool SetRecNo(int _recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_Eof; }
    bool Bof() const { return m_Bof; }
    // Identity of the current record: unique for the table's lifetime, never reused; 0 when none.
    qint64 RecId() const;

    bool Append();
    bool Edit();
    bool Post();
    void Cancel();
    bool Delete();
    // Posts a pending edit or insert; true when the table is browsing afterwards.
    bool CheckBrowseMode();
    // Runs on Append, in insert state, to give the new record its defaults.
    void SetOnNewRecord(TNewRecordHandler _handler) { m_OnNewRecord = std::move(_handler); }

    // The active record's fields by name.
    QVariant FieldValue(const QString& _name) const;
    bool SetFieldValue(const QString& _name, const QVariant& _value);

    // Any visible row without moving to it: what a grid shows (the pending edit for the current row).
    QVariant RowValue(int _row, int _field) const;
    QString RowDisplayText(int _row, int _field) const;
    // Every record in table order, whether the filter lets it through or not.
    int TotalRecordCount() const { return int(m_Records.size()); }
    QVariant StoredValue(int _record, int _field) const;
    // The RecId (bookmark) of a record in table order; 0 when there is none.
    qint64 StoredRecId(int _record) const;

    // The filter is evaluated with the record under test as the active record. Switching it on again
    // re-evaluates every record.
    void SetFilter(TFilterFunction _filter);
    void SetFiltered(bool _filtered);
    bool Filtered() const { return m_Filtered; }

    // Moves to the first visible record whose fields (separated by ';') equal the values. The current
    // record stays when none matches.
    bool Locate(const QString& _fieldNames, const QVariantList& _values, TLocateOptions _options = 0);
    bool Locate(const QString& _fieldName, const QVariant& _value, TLocateOptions _options = 0)
    {
        return Locate(_fieldName, QVariantList { _value }, _options);
    }

    // A bookmark is the record's RecId: it stays valid while that record exists, whatever happens to
    // the others.
    qint64 Bookmark() const { return RecId(); }
    bool BookmarkValid(qint64 _bookmark) const;
    bool GotoBookmark(qint64 _bookmark);

    // Keeps the records sorted by the field (stable: equal keys stay in insertion order); posted
    // records move to their place. An empty name stops sorting and keeps the present order.
    // While the controls are disabled, posted records wait at the end and are merged into place the
    // first time anything asks for a position (and at the outermost EnableControls), so a bulk load
    // costs one sort instead of a shift of the whole table per record.
    bool SetSortField(const QString& _name, bool _descending = false);
    QString SortField() const;
    bool SortDescending() const { return m_SortDescending; }

    // Nestable; observers hear about the whole change once, at the outermost EnableControls.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_DisableCount > 0; }

    // Bulk replacement of every record (file loading): begin empties the table (opening it if needed)
    // with the controls disabled; rollback brings the previous records and the current row back.
    void BeginReplaceRecords();
    void CommitReplaceRecords();
    void RollbackReplaceRecords();

    // Used by TMemField.
    QVariant ReadField(int _field) const;
    bool WriteField(int _field, const QVariant& _value);
    void FieldLayoutChanged();

Q_SIGNALS:
    void TableAboutToReset();
    void TableReset();
    void RowAboutToBeInserted(int _row);
    void RowInserted(int _row);
    void RowAboutToBeRemoved(int _row);
    void RowRemoved(int _row);
    void RowChanged(int _row);
    void CurrentChanged(int _row);
    void StateChanged();
    void FieldsChanged();

private:
    struct TMemRecord
    {
        qint64 m_RecId = 0;
        std::vector<QVariant> m_Values;
    };
    using TValues = std::vector<QVariant>;

    void SetError(const QString& _text) const;
    const TValues* ActiveValues() const;
    QVariant ValueOf(const TValues& _values, int _field) const;
    QVariant Calculate(const TMemField& _field, const TValues& _values) const;
    bool Accepts(const TMemRecord& _record) const;
    bool Less(const TMemRecord& _left, const TMemRecord& _right) const;
    // Visible row after every row that does not sort behind the record.
    int UpperBound(const TMemRecord& _record) const;
    // Position in table order; it is never before the record's visible row.
    qsizetype StoragePos(const TMemRecord* _record, int _hint) const;
    int RowOf(qint64 _recId) const;
    void RebuildView(qint64 _keep);
    bool PostInsert();
    bool PostEdit();
    // Puts a record into table order (its sorted place or the end) and, when the filter lets it
    // through, makes it the current row; false when it is filtered out.
    bool PlaceRecord(std::unique_ptr<TMemRecord> _record);
    // Sorts the records posted while the controls were disabled into their places. Const because
    // the order the table reports is always the sorted one; the waiting tail is only a faster road
    // to it, never seen from outside.
    void SettleOrder() const;
    void MergePending();
    void SetState(TMemTableState _state);
    void MoveTo(int _row);
    bool RequireActive() const;

    // Observer notifications; all of them fold into one reset while the controls are disabled.
    bool Frozen();
    bool BeginReset();
    void EndReset(bool _began);
    void NotifyState();
    void NotifyAboutToInsert(int _row);
    void NotifyInserted(int _row);
    void NotifyAboutToRemove(int _row);
    void NotifyRemoved(int _row);
    void NotifyRowChanged(int _row);
    void NotifyCurrent();

    QString m_Name;
    mutable QString m_LastError;
    std::vector<std::unique_ptr<TMemField>> m_Fields;
    QHash<QString, int> m_FieldIndex;
    QHash<QString, int> m_FoldedFieldIndex;

    TMemTableState m_State = tsInactive;
    std::vector<std::unique_ptr<TMemRecord>> m_Records;
    std::vector<TMemRecord*> m_View;
    int m_Current = -1;
    bool m_Eof = true;
    bool m_Bof = true;
    TValues m_Buffer;
    qint64 m_LastRecId = 0;

    TFilterFunction m_Filter;
    bool m_Filtered = false;
    int m_SortField = -1;
    bool m_SortDescending = false;
    TNewRecordHandler m_OnNewRecord;
    // Records from this count on were posted while the controls were disabled and still wait, in
    // posting order, for their sorted place (their visible rows likewise at the end of the view).
    bool m_SortPending = false;
    size_t m_SortedRecords = 0;

    int m_ChangeDepth = 0;
    mutable const TValues* m_Evaluated = nullptr;
    mutable int m_EvaluationDepth = 0;

    int m_DisableCount = 0;
    bool m_ResetPending = false;
    bool m_CurrentPending = false;

    bool m_Replacing = false;
    std::vector<std::unique_ptr<TMemRecord>> m_SetAside;
    qint64 m_SetAsideCurrent = 0;
};
