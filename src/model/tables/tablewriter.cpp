#include "model/tables/tablewriter.h"

#include "common/memtable.h"

namespace {

constexpr char16_t c_Etx = u'\x03';

// Booleans go out as 1 or 0; every other type uses the text MemValueText gives the stored value.
QString WireText(const TMemField& _field, const QVariant& _value)
{
    if (_field.DataType() == ftBoolean)
        return _value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return MemValueText(_value);
}

bool Emits(TWriteMode _mode, int _status)
{
    switch (_mode) {
    case wmAll:
        // Compares by value: any status from ssNew through ssDeleted is written, and anything
        // outside that range is not.
        return _status >= ssNew && _status <= ssDeleted;
    case wmNew:
        return _status == ssNew;
    case wmModify:
        return _status == ssModified;
    case wnNewAndMod:
        return _status == ssNew || _status == ssModified;
    case wmDelete:
        return _status == ssDeleted;
    }
    // Reached only for a mode value the switch does not name; such a mode writes nothing.
    return false;
}

} // namespace

TTableTodo BuildTableTodo(const TMemTable& _table, const QString& _keyColumn, TWriteMode _mode, bool _import,
    const QHash<QString, TColumnRule>& _rules)
{
    TTableTodo todo;
    const int statusField = _table.FieldIndex(QStringLiteral("STATUS"));
    const int keyField = _table.FieldIndex(_keyColumn);
    // Without both columns no row can be classified or keyed, so the refusal carries no row or
    // key.
    if (statusField < 0 || keyField < 0) {
        todo.Refusal
            = QStringLiteral("%1: the table has no STATUS or %2 column").arg(_table.Name(), _keyColumn);
        return todo;
    }
    const TMemField* keyColumn = _table.Field(keyField);
    for (int record = 0; record < _table.TotalRecordCount(); ++record) {
        int status = _table.StoredValue(record, statusField).toInt();
        if (_import) {
            // The module's tables were emptied: whatever is live goes in anew, deletes have nothing
            // left to delete.
            if (status == ssNone || status == ssModified)
                status = ssNew;
            else if (status == ssDeleted)
                status = ssNone;
        }
        // Rows without a change are skipped, as are rows the mode excludes (wmNew skips a modified
        // row).
        if (status == ssNone || !Emits(_mode, status))
            continue;
        // The key text is built once: it is checked, placed in the DEL or MOD header, and reported
        // with a refusal from any column of this row.
        const QString keyValue = WireText(*keyColumn, _table.StoredValue(record, keyField));
        auto refuse = [&](const QString& _text) {
            todo.Refusal = _text;
            todo.RefusedRow = record + 1;
            todo.RefusedKey = keyValue;
        };
        // The key is checked even for an ADD, where it is not placed in a header.
        if (auto refused = CheckTableValue(*keyColumn, keyValue, _rules.value(keyColumn->FieldName()))) {
            refuse(*refused);
            break;
        }
        QString line;
        if (status == ssDeleted) {
            line = QStringLiteral("DEL") + c_Etx + u'<' + _keyColumn + u'=' + keyValue + u'>';
        } else {
            // An ADD has no key header. A MOD names its row, then ETX, then the column items, e.g.
            // MOD, ETX, <uid=7>, ETX, <name=x>.
            line = status == ssNew
                ? QStringLiteral("ADD") + c_Etx
                : QStringLiteral("MOD") + c_Etx + u'<' + _keyColumn + u'=' + keyValue + u'>' + c_Etx;
            // The loop stops at the first refused column; the refusal is then carried to the row
            // loop below.
            for (int field = 0; field < _table.FieldCount() && !todo.Refusal; ++field) {
                const TMemField* column = _table.Field(field);
                // The tag decides which columns travel: local columns and tags above
                // c_TagIdentifier never do, and a modified row sends only c_TagModule columns.
                const int tag = column->Tag();
                // A modify never resends the identifier: it travels as the key.
                if (tag == c_TagLocal || tag > c_TagIdentifier
                    || (status == ssModified && tag != c_TagModule))
                    continue;
                const QString value = WireText(*column, _table.StoredValue(record, field));
                if (auto refused = CheckTableValue(*column, value, _rules.value(column->FieldName())))
                    refuse(*refused);
                else
                    line += u'<' + column->FieldName().toLower() + u'=' + value + u'>';
            }
            if (todo.Refusal)
                break;
        }
        // Lines, RecIds and Statuses grow together, so index i in each describes the same item.
        todo.Lines.append(line);
        todo.RecIds.push_back(_table.StoredRecId(record));
        todo.Statuses.push_back(TRecordStatus(status));
    }
    // A refusal drops every item already built, including those of earlier rows.
    if (todo.Refusal) {
        todo.Lines.clear();
        todo.RecIds.clear();
        todo.Statuses.clear();
    }
    todo.Todo = todo.Lines.join(u'\r');
    return todo;
}
