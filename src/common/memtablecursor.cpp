// TMemTable: the current row, the visible rows (filter and sort), locate, bookmarks and the
// notification of observers.
#include "common/memtable.h"

#include <QStringList>

#include <algorithm>

// Eof and Bof are cleared even when the row stays the same; CurrentChanged fires only on an actual
// move.
void TMemTable::MoveTo(int _row)
{
    m_Eof = m_Bof = false;
    if (_row == m_Current)
        return;
    m_Current = _row;
    NotifyCurrent();
}

// Record numbers are 1-based: SetRecNo(3) moves to view row 2.
bool TMemTable::SetRecNo(int _recNo)
{
    if (!CheckBrowseMode())
        return false;
    SettleOrder();
    if (_recNo < 1 || _recNo > RecordCount()) {
        SetError(QStringLiteral("record number %1 is outside 1..%2").arg(_recNo).arg(RecordCount()));
        return false;
    }
    MoveTo(_recNo - 1);
    return true;
}

// Bof is true after First even when rows exist; on an empty view Eof is true as well.
void TMemTable::First()
{
    if (!CheckBrowseMode())
        return;
    SettleOrder();
    if (!m_View.empty())
        MoveTo(0);
    m_Bof = true;
    m_Eof = m_View.empty();
}

void TMemTable::Last()
{
    if (!CheckBrowseMode())
        return;
    SettleOrder();
    if (!m_View.empty())
        MoveTo(RecordCount() - 1);
    m_Eof = true;
    m_Bof = m_View.empty();
}

// On the last row Next stays put and sets Eof, so a "while not Eof" walk ends after visiting that
// row.
void TMemTable::Next()
{
    if (!CheckBrowseMode())
        return;
    SettleOrder();
    if (m_Current + 1 < RecordCount()) {
        MoveTo(m_Current + 1);
        return;
    }
    m_Eof = true;
    m_Bof = m_View.empty();
}

// On the first row Prior stays put and sets Bof.
void TMemTable::Prior()
{
    if (!CheckBrowseMode())
        return;
    SettleOrder();
    if (m_Current > 0) {
        MoveTo(m_Current - 1);
        return;
    }
    m_Bof = true;
    m_Eof = m_View.empty();
}

void TMemTable::SetState(TMemTableState _state)
{
    if (m_State == _state)
        return;
    m_State = _state;
    NotifyState();
}

// Without a filter function, or with filtering off, every record is accepted. Otherwise
// m_Evaluated points at the record's values, so the filter reads the record under test through the
// usual field accessors.
bool TMemTable::Accepts(const TMemRecord& _record) const
{
    if (!m_Filtered || !m_Filter)
        return true;
    const TValues* saved = m_Evaluated;
    m_Evaluated = &_record.m_Values;
    ++m_EvaluationDepth;
    const bool accepted = m_Filter(*this);
    --m_EvaluationDepth;
    m_Evaluated = saved;
    return accepted;
}

// For equal keys this is false in both directions, which the stable sorts and upper_bound rely on
// to keep posting order among equals.
bool TMemTable::Less(const TMemRecord& _left, const TMemRecord& _right) const
{
    const int order
        = MemValueCompare(ValueOf(_left.m_Values, m_SortField), ValueOf(_right.m_Values, m_SortField));
    return m_SortDescending ? order > 0 : order < 0;
}

// The view is kept sorted by the same comparison, so a binary search gives the row after the
// record's equals.
int TMemTable::UpperBound(const TMemRecord& _record) const
{
    const auto position = std::upper_bound(m_View.begin(), m_View.end(), &_record,
        [this](const TMemRecord* _left, const TMemRecord* _right) { return Less(*_left, *_right); });
    return int(position - m_View.begin());
}

// The search starts at the hint and wraps to the beginning only when the record is not found
// there. A record on visible row 4 is at storage position 4 or later, so the first pass finds it.
qsizetype TMemTable::StoragePos(const TMemRecord* _record, int _hint) const
{
    const auto first = m_Records.begin() + std::clamp<qsizetype>(_hint, 0, qsizetype(m_Records.size()));
    const auto isRecord
        = [_record](const std::unique_ptr<TMemRecord>& _item) { return _item.get() == _record; };
    auto position = std::find_if(first, m_Records.end(), isRecord);
    if (position == m_Records.end())
        position = std::find_if(m_Records.begin(), first, isRecord);
    return position - m_Records.begin();
}

// A linear scan of the visible rows. Ids of 0 or less are never assigned, so they return -1 at
// once.
int TMemTable::RowOf(qint64 _recId) const
{
    if (_recId <= 0)
        return -1;
    const auto position = std::find_if(m_View.begin(), m_View.end(),
        [_recId](const TMemRecord* _record) { return _record->m_RecId == _recId; });
    return position == m_View.end() ? -1 : int(position - m_View.begin());
}

// Re-runs the filter over every record. The record with RecId _keep stays current when it is still
// visible; otherwise the first row becomes current, or none when the view is empty.
void TMemTable::RebuildView(qint64 _keep)
{
    SettleOrder();
    const bool began = BeginReset();
    m_View.clear();
    m_View.reserve(m_Records.size());
    for (const auto& record : m_Records)
        if (Accepts(*record))
            m_View.push_back(record.get());
    const int row = RowOf(_keep);
    m_Current = row >= 0 ? row : (m_View.empty() ? -1 : 0);
    m_Eof = m_Bof = m_View.empty();
    EndReset(began);
    NotifyCurrent();
}

// The view is rebuilt only when filtering is on and a pending edit posts; otherwise the function
// is just stored until SetFiltered turns it on.
void TMemTable::SetFilter(TFilterFunction _filter)
{
    m_Filter = std::move(_filter);
    if (m_Filtered && CheckBrowseMode())
        RebuildView(RecId());
}

// Switching on while already on still rebuilds, which re-evaluates every record. On a closed table
// only the flag changes.
void TMemTable::SetFiltered(bool _filtered)
{
    if (!_filtered && !m_Filtered)
        return;
    if (Active() && !CheckBrowseMode())
        return;
    m_Filtered = _filtered;
    if (Active())
        RebuildView(RecId());
}

// Every field name (split on ';' and trimmed) and key is checked and converted before anything is
// posted or moved, so a bad argument leaves the state unchanged.
bool TMemTable::Locate(const QString& _fieldNames, const QVariantList& _values, TLocateOptions _options)
{
    if (!RequireActive())
        return false;
    const QStringList names = _fieldNames.split(QLatin1Char(';'));
    if (names.size() != _values.size()) {
        SetError(QStringLiteral("Locate got %1 fields and %2 values").arg(names.size()).arg(_values.size()));
        return false;
    }
    std::vector<int> fields;
    std::vector<QVariant> keys;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TMemField* field = FieldByName(names[i].trimmed());
        if (!field)
            return false;
        QVariant key;
        QString error;
        // The key is not cut to the field's width: a longer key matches nothing.
        if (!MemValueFromVariant(field->DataType(), 0, _values[i], key, error)) {
            SetError(field->FieldName() + QStringLiteral(": ") + error);
            return false;
        }
        fields.push_back(field->Index());
        keys.push_back(key);
    }
    if (!CheckBrowseMode())
        return false;
    SettleOrder();
    const Qt::CaseSensitivity sensitivity
        = (_options & loCaseInsensitive) != 0 ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const auto matches = [&](const TMemRecord& _record) {
        for (size_t i = 0; i < fields.size(); ++i) {
            const QVariant value = ValueOf(_record.m_Values, fields[i]);
            // Only string fields with options go through text comparison; for example,
            // loPartialKey together with loCaseInsensitive lets "ab" match "ABC". Every other case
            // uses MemValueCompare equality.
            if (m_Fields[size_t(fields[i])]->DataType() == ftString && _options != 0) {
                const QString text = MemValueText(value);
                const QString key = MemValueText(keys[i]);
                const bool equal = (_options & loPartialKey) != 0 ? text.startsWith(key, sensitivity)
                                                                  : text.compare(key, sensitivity) == 0;
                if (!equal)
                    return false;
            } else if (MemValueCompare(value, keys[i]) != 0) {
                return false;
            }
        }
        return true;
    };
    // The visible rows are scanned in order, so the first match in the current sort order wins.
    for (int row = 0; row < RecordCount(); ++row) {
        if (matches(*m_View[size_t(row)])) {
            MoveTo(row);
            return true;
        }
    }
    return false;
}

// Only visible records count: the bookmark of a filtered-out record reports false.
bool TMemTable::BookmarkValid(qint64 _bookmark) const
{
    return RowOf(_bookmark) >= 0;
}

bool TMemTable::GotoBookmark(qint64 _bookmark)
{
    if (!CheckBrowseMode())
        return false;
    const int row = RowOf(_bookmark);
    if (row < 0) {
        SetError(QStringLiteral("the bookmarked record is gone or filtered out"));
        return false;
    }
    MoveTo(row);
    return true;
}

// An empty name only clears the sort and leaves records where they are. On a closed table the
// field is just remembered.
bool TMemTable::SetSortField(const QString& _name, bool _descending)
{
    SettleOrder();
    if (_name.isEmpty()) {
        m_SortField = -1;
        m_SortDescending = false;
        return true;
    }
    const TMemField* field = FieldByName(_name);
    if (!field || (Active() && !CheckBrowseMode()))
        return false;
    m_SortField = field->Index();
    m_SortDescending = _descending;
    if (!Active())
        return true;
    const bool began = BeginReset();
    const qint64 current = RecId();
    const auto less = [this](const auto& _left, const auto& _right) { return Less(*_left, *_right); };
    // Stable sorts keep insertion order among equal keys, as the header promises.
    std::stable_sort(m_Records.begin(), m_Records.end(), less);
    // The visible rows are a part of the records in the same order, so sorting them alike keeps both
    // orders in step.
    std::stable_sort(m_View.begin(), m_View.end(), less);
    // The current row is found again by RecId, since the sort can move it.
    m_Current = RowOf(current);
    EndReset(began);
    NotifyCurrent();
    return true;
}

// Const callers such as RowValue still see the sorted order; the const_cast only settles storage
// that reads must never observe unsorted.
void TMemTable::SettleOrder() const
{
    if (m_SortPending)
        const_cast<TMemTable*>(this)->MergePending();
}

// The flag is cleared first, so the lookups below do not re-enter the merge.
void TMemTable::MergePending()
{
    m_SortPending = false;
    if (m_SortField < 0)
        return;
    // The current record is held by pointer because its row changes during the merge.
    const TMemRecord* current = m_Current >= 0 ? m_View[size_t(m_Current)] : nullptr;
    const size_t count = m_Records.size();
    // The visible rows are a part of the records in the same order: which ones, by position.
    std::vector<char> visible(count, 0);
    // Both sequences are walked in parallel; since the view is an ordered subsequence of
    // m_Records, each view entry matches the next equal record.
    for (size_t record = 0, row = 0; record < count && row < m_View.size(); ++record)
        if (m_Records[record].get() == m_View[row]) {
            visible[record] = 1;
            ++row;
        }
    // Each key read once, side by side: the sort compares them without chasing every record.
    struct TKey
    {
        QVariant Value;
        size_t Position;
    };
    std::vector<TKey> keys;
    keys.reserve(count);
    for (size_t record = 0; record < count; ++record)
        keys.push_back({ ValueOf(m_Records[record]->m_Values, m_SortField), record });
    const auto less = [this](const TKey& _left, const TKey& _right) {
        const int order = MemValueCompare(_left.Value, _right.Value);
        return m_SortDescending ? order > 0 : order < 0;
    };
    // Stable sort of the waiting run, then a stable merge that puts equal keys of the settled part
    // first: the same order as placing each record after its equals when it was posted.
    const auto waiting = keys.begin() + qsizetype(std::min(m_SortedRecords, count));
    std::stable_sort(waiting, keys.end(), less);
    std::inplace_merge(keys.begin(), waiting, keys.end(), less);
    std::vector<std::unique_ptr<TMemRecord>> records;
    records.reserve(count);
    m_View.clear();
    for (const TKey& key : keys) {
        if (visible[key.Position] != 0)
            m_View.push_back(m_Records[key.Position].get());
        records.push_back(std::move(m_Records[key.Position]));
    }
    m_Records = std::move(records);
    // When the current record is not in the rebuilt view, the result is the view size rather than
    // -1.
    m_Current = current ? int(std::find(m_View.begin(), m_View.end(), current) - m_View.begin()) : -1;
}

QString TMemTable::SortField() const
{
    return m_SortField >= 0 ? m_Fields[size_t(m_SortField)]->FieldName() : QString();
}

void TMemTable::DisableControls()
{
    ++m_DisableCount;
}

// A call with nothing disabled is ignored; only the outermost call emits anything.
void TMemTable::EnableControls()
{
    if (m_DisableCount == 0 || --m_DisableCount > 0)
        return;
    // The order is settled before TableReset, so observers that rebuild on the reset see sorted
    // rows.
    SettleOrder();
    const bool reset = m_ResetPending;
    const bool moved = m_CurrentPending;
    m_ResetPending = m_CurrentPending = false;
    if (reset)
        Q_EMIT TableReset();
    // A reset or any state or current-row change noted meanwhile turns into one StateChanged and
    // one CurrentChanged.
    if (reset || moved) {
        Q_EMIT StateChanged();
        Q_EMIT CurrentChanged(m_Current);
    }
}

// A second Begin during a replacement is ignored.
void TMemTable::BeginReplaceRecords()
{
    if (m_Replacing)
        return;
    if (!Active())
        Open();
    // A pending edit is posted before the records are set aside.
    CheckBrowseMode();
    DisableControls();
    // Called for its side effect: it emits TableAboutToReset now, before the records disappear
    // from under observers.
    Frozen();
    SettleOrder();
    m_Replacing = true;
    // The current record is remembered by RecId so a rollback can return to it.
    m_SetAsideCurrent = RecId();
    m_SetAside = std::move(m_Records);
    m_Records.clear();
    m_View.clear();
    m_Current = -1;
    m_Eof = m_Bof = true;
}

// The previous records are destroyed now. First runs while the controls are still disabled, so its
// move folds into the single reset.
void TMemTable::CommitReplaceRecords()
{
    if (!m_Replacing)
        return;
    m_Replacing = false;
    m_SetAside.clear();
    if (Active())
        First();
    EnableControls();
}

// Any edit on the loaded records is discarded without posting.
void TMemTable::RollbackReplaceRecords()
{
    if (!m_Replacing)
        return;
    m_Replacing = false;
    m_Buffer.clear();
    m_State = tsBrowse;
    // What was loaded is dropped, waiting records with it; the set-aside records were settled.
    m_SortPending = false;
    m_Records = std::move(m_SetAside);
    m_SetAside.clear();
    // The previous current record is found again by RecId, or the first row when it is not
    // visible.
    RebuildView(m_SetAsideCurrent);
    EnableControls();
}

// The first call in a disabled stretch emits TableAboutToReset and marks the reset pending; later
// calls only report that the table is frozen.
bool TMemTable::Frozen()
{
    if (m_DisableCount == 0)
        return false;
    if (!m_ResetPending) {
        m_ResetPending = true;
        Q_EMIT TableAboutToReset();
    }
    return true;
}

// Returns whether this call emitted TableAboutToReset, so EndReset emits the matching TableReset
// only then.
bool TMemTable::BeginReset()
{
    if (Frozen())
        return false;
    Q_EMIT TableAboutToReset();
    return true;
}

void TMemTable::EndReset(bool _began)
{
    if (_began)
        Q_EMIT TableReset();
}

// Shares m_CurrentPending with NotifyCurrent, because EnableControls emits StateChanged and
// CurrentChanged together.
void TMemTable::NotifyState()
{
    if (m_DisableCount > 0) {
        m_CurrentPending = true;
        return;
    }
    Q_EMIT StateChanged();
}

// The "about to" notifications go through Frozen so the first change in a disabled stretch
// announces the reset.
void TMemTable::NotifyAboutToInsert(int _row)
{
    if (!Frozen())
        Q_EMIT RowAboutToBeInserted(_row);
}

// The matching "done" notification only checks the count, because its "about to" call already
// announced the reset.
void TMemTable::NotifyInserted(int _row)
{
    if (m_DisableCount == 0)
        Q_EMIT RowInserted(_row);
}

void TMemTable::NotifyAboutToRemove(int _row)
{
    if (!Frozen())
        Q_EMIT RowAboutToBeRemoved(_row);
}

void TMemTable::NotifyRemoved(int _row)
{
    if (m_DisableCount == 0)
        Q_EMIT RowRemoved(_row);
}

// A row of -1 (no current record) is not reported.
void TMemTable::NotifyRowChanged(int _row)
{
    if (_row >= 0 && !Frozen())
        Q_EMIT RowChanged(_row);
}

void TMemTable::NotifyCurrent()
{
    if (m_DisableCount > 0) {
        m_CurrentPending = true;
        return;
    }
    Q_EMIT CurrentChanged(m_Current);
}
