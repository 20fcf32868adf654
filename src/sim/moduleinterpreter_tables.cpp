// Table commands: row count, page read, add, modify, delete, reset.
#include "sim/moduleinterpreter.h"

#include <algorithm>

namespace {
const QString c_Group = QStringLiteral("group");
} // namespace

QByteArray TModuleInterpreter::HandleTable(const QString& _line)
{
    TTableRequest request;
    if (!ParseTableRequest(_line, request))
        return Error();
    TModuleTable* table = m_State.Table(request.Table);
    if (!table || m_Faults.ErrorKeys.contains(table->Name()))
        return Error();
    const bool change = request.Kind == TTableRequest::tkAdd || request.Kind == TTableRequest::tkModify
        || request.Kind == TTableRequest::tkDelete;
    if (change && !table->IsLog() && !table->IsFreeForm()
        && ++m_TableItemsReceived == m_Faults.RefuseTableItem)
        return Error();

    switch (request.Kind) {
    case TTableRequest::tkCount:
        return Ok(QStringLiteral("__ROWCNT=%1,__ROWMAX=%2")
                      .arg(table->Filter(request.Filter).size())
                      .arg(table->MaxRows()));
    case TTableRequest::tkRead: {
        // Every row line ends with CR LF, so the last row is followed by one
        // too and the reply's rows are counted by its line ends.
        QString text;
        for (const int position : table->Select(request.Filter, request.Range))
            text += table->FormatRow(table->Rows().at(position)) + QStringLiteral("\r\n");
        return Ok(text);
    }
    case TTableRequest::tkAdd:
        return AddRow(*table, request);
    case TTableRequest::tkModify:
        return ModifyRows(*table, request);
    case TTableRequest::tkDelete: {
        QList<int> positions = table->Select(request.Filter, request.Range);
        if (table->IsFreeForm()) {
            for (const int position : positions) {
                if (TouchesLockedProperty(
                        table->Rows().at(position).Value(c_Group), table->Rows().at(position).Cells))
                    return Error();
            }
        }
        // Deleting a row that is already gone succeeds: the tool sends a
        // failed table write again from its first line.
        std::sort(positions.begin(), positions.end(), std::greater<int>());
        for (const int position : positions)
            table->RemoveAt(position);
        return Ok();
    }
    case TTableRequest::tkReset:
        // The configuration table is emptied only by a factory reset.
        if (table->IsFreeForm())
            return Error();
        table->Clear();
        return Ok();
    }
    return Error();
}

QByteArray TModuleInterpreter::AddRow(TModuleTable& _table, const TTableRequest& _request)
{
    TModuleRow row;
    if (!_table.MakeRow(_request.Values, row))
        return Error();
    if (_table.IsFreeForm() && TouchesLockedProperty(row.Value(c_Group), row.Cells))
        return Error();
    // A row whose key the table already holds takes the new values: a table
    // write that failed halfway is sent again from its first line.
    if (!_table.KeyColumn().isEmpty()) {
        const QString key = row.Value(_table.KeyColumn());
        if (key.isEmpty())
            return Error();
        const QList<int> existing = _table.Filter({ { _table.KeyColumn(), key } });
        if (!existing.isEmpty()) {
            TColumnValues values;
            for (const auto& value : _request.Values) {
                if (value.first.compare(_table.KeyColumn(), Qt::CaseInsensitive) != 0)
                    values.append(value);
            }
            if (_table.IsFreeForm()) {
                // New key parts join the group.
                TModuleRow& target = _table.Rows()[existing.first()];
                for (const auto& value : values)
                    target.Set(value.first, value.second);
                return Ok();
            }
            return _table.Modify(existing.first(), values) ? Ok() : Error();
        }
    }
    return _table.Append(row) ? Ok() : Error();
}

QByteArray TModuleInterpreter::ModifyRows(TModuleTable& _table, const TTableRequest& _request)
{
    const QList<int> positions = _table.Select(_request.Filter, _request.Range);
    if (positions.isEmpty())
        return Error();
    for (const auto& value : _request.Values) {
        // A row's identifier is set once, by its ADD.
        if (!_table.KeyColumn().isEmpty()
            && value.first.compare(_table.KeyColumn(), Qt::CaseInsensitive) == 0)
            return Error();
    }
    // Checked on every addressed row first, so a refused modify changes nothing.
    for (const int position : positions) {
        const TModuleRow& row = _table.Rows().at(position);
        for (const auto& value : _request.Values) {
            if (!row.Has(value.first))
                return Error();
        }
        if (_table.IsFreeForm() && TouchesLockedProperty(row.Value(c_Group), _request.Values))
            return Error();
    }
    for (const int position : positions)
        _table.Modify(position, _request.Values);
    return Ok();
}

bool TModuleInterpreter::TouchesLockedProperty(const QString& _group, const TColumnValues& _values) const
{
    for (const auto& value : _values) {
        if (value.first.compare(c_Group, Qt::CaseInsensitive) != 0
            && m_State.IsLocked(_group + u'.' + value.first))
            return true;
    }
    return false;
}
