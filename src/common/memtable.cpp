/*
 * Keeps the structure and editing side of an in-memory table: fields are registered while it is
 * closed, Open and Close switch its state, and Append, Edit, Post, Cancel and Delete move values
 * through one shared edit buffer into owned records. m_Records owns the records in table order,
 * and m_View holds pointers to the records the filter accepts, in the same order; m_Current
 * indexes m_View. Posting goes through PlaceRecord, which finds the sorted place or the end and
 * then notifies observers. Reads go through ActiveValues, which prefers the values under
 * evaluation by a filter or calculation, then the buffer, then the current record. Calculated
 * fields are recomputed on every read and converted to the field's type.
 */
#include "common/memtable.h"

#include <QStringList>

#include <algorithm>

TMemTable::TMemTable(const QString& _name, QObject* _parent)
    : QObject(_parent)
    , m_Name(_name)
{ }

TMemTable::~TMemTable() = default;

// Const so that const lookups such as FieldByName can report failures through the mutable
// m_LastError; a table named "Orders" produces texts like "Orders: field Qty not found".
void TMemTable::SetError(const QString& _text) const
{
    m_LastError = m_Name + QStringLiteral(": ") + _text;
}

// Gate for operations that need an open table; a closed table leaves a reason in LastError.
bool TMemTable::RequireActive() const
{
    if (Active())
        return true;
    SetError(QStringLiteral("the table is closed"));
    return false;
}

// A field's index is its position in m_Fields, and the same index addresses every record's value
// vector and the buffer, which is why fields cannot be added while records exist.
TMemField* TMemTable::AddField(const QString& _name, TMemFieldType _type, int _size)
{
    if (Active()) {
        SetError(QStringLiteral("field %1 cannot be added while the table is open").arg(_name));
        return nullptr;
    }
    // The duplicate check uses the case-folded name, so "Qty" and "qty" cannot both exist, and a
    // lookup that differs only in case has one answer.
    if (_name.isEmpty() || m_FoldedFieldIndex.contains(_name.toCaseFolded())) {
        SetError(QStringLiteral("the field name \"%1\" is empty or already used").arg(_name));
        return nullptr;
    }
    // The index is taken before the push, so the first field gets 0.
    const int index = FieldCount();
    m_Fields.push_back(std::make_unique<TMemField>(*this, index, _name, _type, _size));
    m_FieldIndex.insert(_name, index);
    // The exact map lets FieldIndex skip case folding when a name matches as written; the folded
    // map serves every other spelling.
    m_FoldedFieldIndex.insert(_name.toCaseFolded(), index);
    // While the controls are disabled this turns into the pending reset instead of FieldsChanged.
    FieldLayoutChanged();
    return m_Fields.back().get();
}

// An empty function is rejected before AddField runs, so no calculated field can exist without
// one.
TMemField* TMemTable::AddCalcField(
    const QString& _name, TMemFieldType _type, TMemField::TCalcFunction _function, int _size)
{
    if (!_function) {
        SetError(QStringLiteral("calculated field %1 needs a function").arg(_name));
        return nullptr;
    }
    TMemField* field = AddField(_name, _type, _size);
    if (field)
        field->SetCalcFunction(std::move(_function));
    return field;
}

// Out-of-range indexes give nullptr without touching LastError, unlike FieldByName.
TMemField* TMemTable::Field(int _index) const
{
    if (_index < 0 || _index >= FieldCount())
        return nullptr;
    return m_Fields[size_t(_index)].get();
}

int TMemTable::FieldIndex(const QString& _name) const
{
    const auto exact = m_FieldIndex.constFind(_name);
    if (exact != m_FieldIndex.constEnd())
        return exact.value();
    return m_FoldedFieldIndex.value(_name.toCaseFolded(), -1);
}

// Unknown names are the only failure here, and they leave their reason in LastError.
TMemField* TMemTable::FieldByName(const QString& _name) const
{
    const int index = FieldIndex(_name);
    if (index < 0) {
        SetError(QStringLiteral("field %1 not found").arg(_name));
        return nullptr;
    }
    return m_Fields[size_t(index)].get();
}

// Opening an open table does nothing. The table starts with an empty view, so Eof and Bof are both
// true.
void TMemTable::Open()
{
    if (Active())
        return;
    // BeginReset returns false while the controls are disabled; EndReset then emits nothing, and
    // the reset is announced once at EnableControls.
    const bool began = BeginReset();
    m_State = tsBrowse;
    m_Eof = m_Bof = true;
    EndReset(began);
    NotifyState();
}

// Field definitions and m_LastRecId survive, so records added after reopening still get ids never
// used before.
void TMemTable::Close()
{
    if (!Active())
        return;
    const bool began = BeginReset();
    m_Buffer.clear();
    m_View.clear();
    m_Records.clear();
    // With no records left there is nothing waiting to be sorted.
    m_SortPending = false;
    m_Current = -1;
    m_Eof = m_Bof = true;
    m_State = tsInactive;
    EndReset(began);
    NotifyState();
    NotifyCurrent();
}

// 0 is never a RecId, because PostInsert pre-increments from 0.
qint64 TMemTable::RecId() const
{
    return m_Current >= 0 ? m_View[size_t(m_Current)]->m_RecId : 0;
}

// CheckBrowseMode posts any pending edit first; if that post fails, Append fails as well.
bool TMemTable::Append()
{
    if (!RequireActive() || !CheckBrowseMode())
        return false;
    // One null value per field. The record enters m_Records only when it is posted, so nothing
    // shows in the view while inserting.
    m_Buffer.assign(m_Fields.size(), QVariant());
    SetState(tsInsert);
    // Runs after the state is tsInsert, so the handler can assign defaults through WriteField.
    if (m_OnNewRecord)
        m_OnNewRecord(*this);
    return true;
}

// Calling Edit while editing or inserting keeps the current buffer and reports success.
bool TMemTable::Edit()
{
    if (!RequireActive())
        return false;
    if (Editing())
        return true;
    if (m_Current < 0) {
        SetError(QStringLiteral("there is no current record to edit"));
        return false;
    }
    // The stored record stays untouched until Post, so Cancel only has to drop the buffer.
    m_Buffer = m_View[size_t(m_Current)]->m_Values;
    SetState(tsEdit);
    return true;
}

bool TMemTable::Post()
{
    if (m_State == tsInsert)
        return PostInsert();
    if (m_State == tsEdit)
        return PostEdit();
    SetError(QStringLiteral("there is nothing to post: the table is not in edit or insert state"));
    return false;
}

// In browse state this is simply true; while editing, the result is that of Post.
bool TMemTable::CheckBrowseMode()
{
    if (!RequireActive())
        return false;
    return !Editing() || Post();
}

// The state is set directly, so the single StateChanged arrives after PlaceRecord has placed the
// row.
bool TMemTable::PostInsert()
{
    auto record = std::make_unique<TMemRecord>();
    // Pre-increment: the first record gets 1.
    record->m_RecId = ++m_LastRecId;
    record->m_Values = std::move(m_Buffer);
    // The moved-from buffer is cleared so it is empty, not in an unspecified state.
    m_Buffer.clear();
    m_State = tsBrowse;
    PlaceRecord(std::move(record));
    NotifyState();
    return true;
}

// moves is true when sorting and either the sort field is calculated (its value can depend on any
// field) or its stored value differs from the buffer. Sorted by Price, changing 5 to 7 moves the
// record; changing another field keeps it in place, as long as the filter still accepts it.
bool TMemTable::PostEdit()
{
    const bool moves = m_SortField >= 0
        && (m_Fields[size_t(m_SortField)]->Calculated()
            || MemValueCompare(
                   m_View[size_t(m_Current)]->m_Values[size_t(m_SortField)], m_Buffer[size_t(m_SortField)])
                != 0);
    // Taking a record out of the order needs the order settled; an edit in place does not.
    if (moves)
        SettleOrder();
    // row and record are read after SettleOrder, because settling can change m_Current.
    const int row = m_Current;
    TMemRecord* record = m_View[size_t(row)];
    record->m_Values = std::move(m_Buffer);
    m_Buffer.clear();
    m_State = tsBrowse;
    // The unchanged, still accepted case only needs a redraw of its row.
    if (!moves && Accepts(*record)) {
        NotifyRowChanged(row);
        NotifyState();
        return true;
    }
    // Otherwise the visible row goes first; a moving record is then taken out of m_Records as well
    // and re-placed, which makes it current again when it stays visible.
    NotifyAboutToRemove(row);
    m_View.erase(m_View.begin() + row);
    NotifyRemoved(row);
    bool placed = false;
    if (moves) {
        // The visible row is the search hint, since a record's storage position is never before
        // its visible row.
        const auto position = m_Records.begin() + StoragePos(record, row);
        std::unique_ptr<TMemRecord> owned = std::move(*position);
        m_Records.erase(position);
        placed = PlaceRecord(std::move(owned));
    }
    if (!placed) {
        // The record left the filter: the row that took its place becomes current.
        m_Current = m_View.empty() ? -1 : std::min(row, RecordCount() - 1);
        // Eof and Bof are both true only when no rows remain.
        m_Eof = m_Bof = m_View.empty();
        NotifyCurrent();
    }
    NotifyState();
    return true;
}

// Stored pointers stay valid while records shift inside m_Records, because the unique_ptr keeps
// each record at the same address.
bool TMemTable::PlaceRecord(std::unique_ptr<TMemRecord> _record)
{
    TMemRecord* record = _record.get();
    // With a sort active and the controls disabled, records are appended unsorted and MergePending
    // sorts them later.
    if (m_SortField >= 0 && m_DisableCount > 0) {
        // Nobody watches: the record waits at the end for the one sort that settles the whole run.
        if (!m_SortPending) {
            m_SortPending = true;
            // Only the first waiting record sets the boundary; everything before m_SortedRecords
            // is already sorted.
            m_SortedRecords = m_Records.size();
        }
        m_Records.push_back(std::move(_record));
        if (!Accepts(*record))
            return false;
        // The waiting records' rows stay at the end of the view too, matching their place in
        // m_Records.
        const int row = RecordCount();
        NotifyAboutToInsert(row);
        m_View.push_back(record);
        NotifyInserted(row);
        m_Current = row;
        m_Eof = m_Bof = false;
        NotifyCurrent();
        return true;
    }
    // upper_bound places the record after all equal keys, so records with equal keys keep their
    // posting order.
    auto position = m_Records.end();
    if (m_SortField >= 0)
        position = std::upper_bound(m_Records.begin(), m_Records.end(), record,
            [this](const TMemRecord* _left, const std::unique_ptr<TMemRecord>& _right) {
                return Less(*_left, *_right);
            });
    m_Records.insert(position, std::move(_record));
    if (!Accepts(*record))
        return false;
    // The view is a subsequence of m_Records in the same order, so the same comparison gives the
    // visible row.
    const int row = m_SortField >= 0 ? UpperBound(*record) : RecordCount();
    NotifyAboutToInsert(row);
    m_View.insert(m_View.begin() + row, record);
    NotifyInserted(row);
    m_Current = row;
    m_Eof = m_Bof = false;
    NotifyCurrent();
    return true;
}

// Cancel outside edit and insert states does nothing. An insert leaves nothing behind because its
// record never entered m_Records.
void TMemTable::Cancel()
{
    if (!Editing())
        return;
    const bool wasEdit = m_State == tsEdit;
    m_Buffer.clear();
    SetState(tsBrowse);
    // A grid may have been drawing the buffer for this row through RowValue, so it is told to
    // redraw the stored values.
    if (wasEdit)
        NotifyRowChanged(m_Current);
}

// In insert state Delete only cancels the unposted record; in edit state the pending changes are
// discarded, not posted.
bool TMemTable::Delete()
{
    if (!RequireActive())
        return false;
    SettleOrder();
    if (m_State == tsInsert) {
        Cancel();
        return true;
    }
    if (m_State == tsEdit) {
        m_Buffer.clear();
        SetState(tsBrowse);
    }
    if (m_Current < 0) {
        SetError(QStringLiteral("there is no current record to delete"));
        return false;
    }
    const int row = m_Current;
    TMemRecord* record = m_View[size_t(row)];
    // Taken before the erase, while the row count still includes the deleted row.
    const bool wasLast = row == RecordCount() - 1;
    NotifyAboutToRemove(row);
    m_View.erase(m_View.begin() + row);
    // The view entry is erased before the storage entry, but the record pointer was saved first;
    // erasing the unique_ptr destroys the record.
    m_Records.erase(m_Records.begin() + StoragePos(record, row));
    NotifyRemoved(row);
    // The current row keeps its index and so lands on the following record. With 3 rows, deleting
    // row 1 leaves row 1 current; deleting row 2 makes row 1 current.
    m_Current = m_View.empty() ? -1 : std::min(row, RecordCount() - 1);
    // Deleting the last row ends a "while not Eof" walk instead of revisiting the new last row.
    m_Eof = m_View.empty() || wasLast;
    m_Bof = m_View.empty();
    NotifyCurrent();
    return true;
}

// An unknown name gives a null QVariant, with the reason in LastError.
QVariant TMemTable::FieldValue(const QString& _name) const
{
    const TMemField* field = FieldByName(_name);
    return field ? ReadField(field->Index()) : QVariant();
}

bool TMemTable::SetFieldValue(const QString& _name, const QVariant& _value)
{
    const TMemField* field = FieldByName(_name);
    return field && WriteField(field->Index(), _value);
}

// During a filter, calculation or OnGetText call, field reads see the record under evaluation.
// Otherwise, while editing or inserting, they see the buffer, and in browse state the current
// record's stored values.
const TMemTable::TValues* TMemTable::ActiveValues() const
{
    if (m_Evaluated)
        return m_Evaluated;
    if (Editing())
        return &m_Buffer;
    if (m_Current >= 0)
        return &m_View[size_t(m_Current)]->m_Values;
    return nullptr;
}

// A calculated field has no stored value of its own: it is computed from the whole value vector on
// each read.
QVariant TMemTable::ValueOf(const TValues& _values, int _field) const
{
    const TMemField& field = *m_Fields[size_t(_field)];
    if (field.Calculated())
        return Calculate(field, _values);
    return size_t(_field) < _values.size() ? _values[size_t(_field)] : QVariant();
}

// Past MaxChangeDepth nested calculations the result is null instead of unbounded recursion.
QVariant TMemTable::Calculate(const TMemField& _field, const TValues& _values) const
{
    if (m_EvaluationDepth >= MaxChangeDepth)
        return QVariant();
    // Saving and restoring m_Evaluated lets a calculation read another calculated field and still
    // see its own record afterwards.
    const TValues* saved = m_Evaluated;
    m_Evaluated = &_values;
    ++m_EvaluationDepth;
    const QVariant result = _field.CalcFunction()(*this);
    --m_EvaluationDepth;
    m_Evaluated = saved;
    QVariant stored;
    QString error;
    // The function's result is converted to the field's type and size, as an assignment would be;
    // a result that does not convert reads as null.
    if (!MemValueFromVariant(_field.DataType(), _field.Size(), result, stored, error))
        return QVariant();
    return stored;
}

QVariant TMemTable::ReadField(int _field) const
{
    if (_field < 0 || _field >= FieldCount())
        return QVariant();
    const TValues* values = ActiveValues();
    return values ? ValueOf(*values, _field) : QVariant();
}

// The checks run in order: known field, editing, not calculated, not inside a filter or
// calculation, nesting depth, then conversion. Each failure leaves its reason in LastError and
// changes nothing.
bool TMemTable::WriteField(int _field, const QVariant& _value)
{
    TMemField* field = Field(_field);
    if (!field) {
        SetError(QStringLiteral("there is no field %1").arg(_field));
        return false;
    }
    const QString& name = field->FieldName();
    if (!Editing()) {
        SetError(QStringLiteral("%1 cannot be assigned: the table is not in edit or insert state").arg(name));
        return false;
    }
    if (field->Calculated()) {
        SetError(QStringLiteral("%1 is calculated and cannot be assigned").arg(name));
        return false;
    }
    // Filters and calculations run with m_Evaluated set; refusing writes then keeps them from
    // changing the buffer while it may be under evaluation.
    if (m_Evaluated) {
        SetError(QStringLiteral("%1 cannot be assigned while a filter or a calculation runs").arg(name));
        return false;
    }
    if (m_ChangeDepth >= MaxChangeDepth) {
        SetError(QStringLiteral("%1 not assigned: change handlers nested deeper than %2 levels")
                     .arg(name)
                     .arg(MaxChangeDepth));
        return false;
    }
    QVariant stored;
    QString error;
    if (!MemValueFromVariant(field->DataType(), field->Size(), _value, stored, error)) {
        SetError(name + QStringLiteral(": ") + error);
        return false;
    }
    // Only the buffer changes; the record takes the value at Post.
    m_Buffer[size_t(_field)] = std::move(stored);
    // In insert state the new record has no visible row to redraw.
    if (m_State == tsEdit)
        NotifyRowChanged(m_Current);
    if (field->OnChange()) {
        // A copy, so a handler that replaces itself does not pull the code from under its own feet.
        const TMemField::TChangeHandler handler = field->OnChange();
        // The depth counter bounds handlers that keep assigning fields whose own handlers assign
        // back.
        ++m_ChangeDepth;
        handler(*field);
        --m_ChangeDepth;
    }
    return true;
}

// For the current row in edit state this returns the buffer, so a grid shows unposted changes; an
// inserted record has no row until it is posted.
QVariant TMemTable::RowValue(int _row, int _field) const
{
    SettleOrder();
    if (_row < 0 || _row >= RecordCount() || _field < 0 || _field >= FieldCount())
        return QVariant();
    const TValues& values
        = _row == m_Current && m_State == tsEdit ? m_Buffer : m_View[size_t(_row)]->m_Values;
    return ValueOf(values, _field);
}

// Without an OnGetText handler this is the value's plain text. With one, m_Evaluated points at the
// row's values, so the handler's field reads see that row rather than the current one.
QString TMemTable::RowDisplayText(int _row, int _field) const
{
    SettleOrder();
    const TMemField* field = Field(_field);
    if (!field || _row < 0 || _row >= RecordCount())
        return QString();
    if (!field->OnGetText())
        return MemValueText(RowValue(_row, _field));
    const TValues& values
        = _row == m_Current && m_State == tsEdit ? m_Buffer : m_View[size_t(_row)]->m_Values;
    const TValues* saved = m_Evaluated;
    m_Evaluated = &values;
    const QString text = field->OnGetText()(*field);
    m_Evaluated = saved;
    return text;
}

// Indexes m_Records, so filtered-out records are reachable too; after SettleOrder this is the
// sorted table order.
QVariant TMemTable::StoredValue(int _record, int _field) const
{
    SettleOrder();
    if (_record < 0 || _record >= TotalRecordCount() || _field < 0 || _field >= FieldCount())
        return QVariant();
    return ValueOf(m_Records[size_t(_record)]->m_Values, _field);
}

qint64 TMemTable::StoredRecId(int _record) const
{
    SettleOrder();
    return _record >= 0 && _record < TotalRecordCount() ? m_Records[size_t(_record)]->m_RecId : 0;
}

// While the controls are disabled, Frozen marks a pending reset and observers learn of the new
// layout through TableReset at EnableControls.
void TMemTable::FieldLayoutChanged()
{
    if (Frozen())
        return;
    Q_EMIT FieldsChanged();
}
