/*
 * Module tables and their rows. A row is an ordered list of name/value cells that are looked up by
 * name without regard to case. A table with columns builds every row with exactly those columns in
 * order. A table without columns is free-form: cell 0 is always "group", and any key parts follow
 * it. Filter and Select return positions into Rows() for the caller to read or modify. Append
 * stamps each row with the table's running index, and FormatRow renders a row in the page-read
 * text form.
 */
#include "sim/moduletable.h"

namespace {
const QString c_GroupColumn = QStringLiteral("group");
} // namespace

// Returns the first cell whose name matches, or -1 when no cell does.
int TModuleRow::CellPosition(const QString& _column) const
{
    for (int i = 0; i < Cells.size(); ++i) {
        if (Cells.at(i).first.compare(_column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString TModuleRow::Value(const QString& _column) const
{
    const int position = CellPosition(_column);
    return position < 0 ? QString() : Cells.at(position).second;
}

// An unknown name is appended, which is how free-form rows gain key parts. Callers that use fixed
// columns check Has() first.
void TModuleRow::Set(const QString& _column, const QString& _value)
{
    const int position = CellPosition(_column);
    if (position < 0)
        Cells.append({ _column, _value });
    else
        Cells[position].second = _value;
}

TModuleTable::TModuleTable(
    const QString& _name, const QStringList& _columns, const QString& _keyColumn, int _maxRows, bool _isLog)
    : m_Name(_name)
    , m_Columns(_columns)
    , m_KeyColumn(_keyColumn)
    , m_MaxRows(_maxRows)
    , m_IsLog(_isLog)
{ }

// A condition needs the column to be present and its value to match exactly, with case. A missing
// column fails the condition even when the value asked for is empty. An empty condition list
// matches every row.
QList<int> TModuleTable::Filter(const TColumnValues& _conditions) const
{
    QList<int> positions;
    for (int i = 0; i < m_Rows.size(); ++i) {
        const TModuleRow& row = m_Rows.at(i);
        bool matches = true;
        for (const auto& condition : _conditions) {
            if (!row.Has(condition.first) || row.Value(condition.first) != condition.second) {
                matches = false;
                break;
            }
        }
        if (matches)
            positions.append(i);
    }
    return positions;
}

QList<int> TModuleTable::Select(const TColumnValues& _conditions, const TRowRange& _range) const
{
    const QList<int> filtered = Filter(_conditions);
    const int n = int(filtered.size());
    QList<int> selected;
    // Positions outside the filtered list are skipped, so a selection can hold fewer than Count
    // rows.
    auto take = [&](int _i) {
        if (_i >= 0 && _i < n)
            selected.append(filtered.at(_i));
    };
    switch (_range.Kind) {
    case TRowRange::rkAll:
        return filtered;
    case TRowRange::rkFromIndex:
        // Takes the first Count filtered rows, in order, whose module index is at least Start; the
        // filtered positions do not matter here.
        for (int i = 0; i < n && selected.size() < _range.Count; ++i) {
            if (m_Rows.at(filtered.at(i)).Index >= _range.Start)
                selected.append(filtered.at(i));
        }
        break;
    case TRowRange::rkFromPosition:
        for (int i = 0; i < _range.Count; ++i)
            take(_range.Start + i);
        break;
    case TRowRange::rkBackTowardsNewer:
        // With n = 10, Start = 3 and Count = 2, this takes filtered positions 7 and 8, which are
        // the third and second newest.
        for (int i = 0; i < _range.Count; ++i)
            take(n - _range.Start + i);
        break;
    case TRowRange::rkBackTowardsOlder:
        // With n = 10, Start = 3 and Count = 2, this takes filtered positions 7 and then 6.
        for (int i = 0; i < _range.Count; ++i)
            take(n - _range.Start - i);
        break;
    }
    return selected;
}

bool TModuleTable::MakeRow(const TColumnValues& _values, TModuleRow& _row, QString* _error) const
{
    // The row is reset even if building it fails.
    _row = TModuleRow();
    if (IsFreeForm()) {
        // The group cell is put in first so that it always sits at position 0. Any spelling of
        // "group" in _values overwrites it under the lower-case name.
        _row.Cells.append({ c_GroupColumn, QString() });
        for (const auto& value : _values)
            _row.Set(
                value.first.compare(c_GroupColumn, Qt::CaseInsensitive) == 0 ? c_GroupColumn : value.first,
                value.second);
        if (_row.Value(c_GroupColumn).isEmpty()) {
            if (_error)
                *_error = QStringLiteral("a configuration row needs its group");
            return false;
        }
        return true;
    }
    // Every column is present in the table's order, with an empty value unless _values sets it.
    for (const QString& column : m_Columns)
        _row.Cells.append({ column, QString() });
    for (const auto& value : _values) {
        if (!_row.Has(value.first)) {
            if (_error)
                *_error = QStringLiteral("no column %1 in %2").arg(value.first, m_Name);
            return false;
        }
        _row.Set(value.first, value.second);
    }
    return true;
}

bool TModuleTable::Append(TModuleRow _row, QString* _error)
{
    // A MaxRows of 0 means no limit. A full log of 3 rows with indexes 0–2 drops index 0 and gets
    // the new row as index 3.
    if (m_MaxRows > 0 && m_Rows.size() >= m_MaxRows) {
        if (!m_IsLog) {
            if (_error)
                *_error = QStringLiteral("%1 is full (%2 rows)").arg(m_Name).arg(m_MaxRows);
            return false;
        }
        m_Rows.removeFirst();
    }
    // Any index already on _row is overwritten.
    _row.Index = m_NextIndex++;
    m_Rows.append(_row);
    return true;
}

bool TModuleTable::Modify(int _position, const TColumnValues& _values, QString* _error)
{
    // Works on a copy, so one bad column leaves the stored row unchanged. _position must be a
    // valid position.
    TModuleRow row = m_Rows.at(_position);
    for (const auto& value : _values) {
        if (!row.Has(value.first)) {
            if (_error)
                *_error = QStringLiteral("no column %1 in %2").arg(value.first, m_Name);
            return false;
        }
        row.Set(value.first, value.second);
    }
    m_Rows[_position] = row;
    return true;
}

void TModuleTable::Clear()
{
    // m_NextIndex is kept, so rows added after a clear continue the old numbering.
    m_Rows.clear();
}

QString TModuleTable::FormatRow(const TModuleRow& _row) const
{
    QString text = QStringLiteral("<%1>").arg(_row.Index);
    if (IsFreeForm()) {
        QStringList pairs;
        // Starts at 1 to leave out the group cell. Index 4, group "IPC1:CFG" and cells LFQ=5 and
        // X=1 give "<4><IPC1:CFG><{LFQ^5~X^1}>".
        for (int i = 1; i < _row.Cells.size(); ++i)
            pairs.append(_row.Cells.at(i).first + u'^' + _row.Cells.at(i).second);
        return text + u'<' + _row.Value(c_GroupColumn) + QStringLiteral("><{") + pairs.join(u'~')
            + QStringLiteral("}>");
    }
    for (const auto& cell : _row.Cells)
        text += u'<' + cell.second + u'>';
    return text;
}
