/*
 * Converts the configuration tables between the command line's forms and the in-memory tables.
 * TakeTableAssignments and ParseConfigurationJson gather rows per table name, as column and value
 * pairs, from TABLE[i].column=value assignments or a JSON file. ApplyTableRows then writes one
 * table's rows into its TMirroredTable, matching on the key column and setting the STATUS column.
 * In the other direction, TableRows reads a table's live rows, and TableAssignments and
 * TablesObject print every table of the read order, or just one, as lines or as JSON.
 */
#include "cli/clitables.h"

#include "common/memtable.h"
#include "engine/configurationtables.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <map>

namespace {

// Column holding each row's state; ApplyTableRows writes ssNew, ssModified or ssDeleted to it.
const QString c_Status = QStringLiteral("STATUS");

// Value of a JSON leaf as the text a field takes: a string as is, a whole number as its decimal
// digits, true and false as 1 and 0. An array, object or null gives an empty string.
QString JsonText(const QJsonValue& _value)
{
    if (_value.isString())
        return _value.toString();
    if (_value.isDouble())
        return QString::number(_value.toInteger());
    if (_value.isBool())
        return _value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

// The current row of a live row holding _key in its key column, or false.
bool LocateLive(TMemTable& _table, const QString& _keyField, const QString& _key)
{
    // Walks from the first row, so the cursor is left on the match, or past the last row when none
    // matches.
    for (_table.First(); !_table.Eof(); _table.Next())
        if (_table.FieldByName(_keyField)->AsString() == _key)
            return true;
    return false;
}

} // namespace

std::optional<QString> TakeTableAssignments(QList<QPair<QString, QString>>& _assignments, TCliTables& _tables)
{
    // Captures the table name (capital letters only), the row index and the column: "T[2].name"
    // gives T, 2 and name.
    static const QRegularExpression form(QStringLiteral("^([A-Z]+)\\[(\\d+)\\]\\.(.+)$"));
    std::map<QString, std::map<int, TCliTableRow>> rows;
    QList<QPair<QString, QString>> rest;
    for (const auto& assignment : _assignments) {
        // Only assignments with a bracket are table ones; the rest stay for the caller, in their
        // order.
        if (!assignment.first.contains(u'[')) {
            rest.append(assignment);
            continue;
        }
        const QRegularExpressionMatch match = form.match(assignment.first);
        // Refuses before _assignments or _tables change, since both are written only after the
        // loop.
        if (!match.hasMatch())
            return QStringLiteral("'%1' is not TABLE[ROW].COLUMN").arg(assignment.first);
        // The map keyed by index sorts the rows, so T[5] and T[2] become the table's first and
        // second rows with the gap closed; several lines with one index add columns to the same
        // row.
        rows[match.captured(1)][match.captured(2).toInt()].append({ match.captured(3), assignment.second });
    }
    _assignments = rest;
    // Rows are appended after whatever _tables already holds for that table.
    for (const auto& [table, byIndex] : rows)
        for (const auto& [index, row] : byIndex)
            _tables[table].append(row);
    return std::nullopt;
}

std::optional<QString> ParseConfigurationJson(
    const QByteArray& _json, QList<QPair<QString, QString>>& _assignments, TCliTables& _tables)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(_json, &error);
    // A parse error gives Qt's message; valid JSON that is not an object, such as an array, gets
    // its own message.
    if (!document.isObject())
        return error.error != QJsonParseError::NoError ? error.errorString()
                                                       : QStringLiteral("the file holds no JSON object");
    const QJsonObject root = document.object();
    for (const QString& key : root.keys())
        if (key != u"properties" && key != u"tables")
            return QStringLiteral("unknown part \"%1\" (properties, tables)").arg(key);
    // A missing part reads as an empty object, so either part may be left out.
    const QJsonObject properties = root.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        _assignments.append({ it.key(), JsonText(it.value()) });
    const QJsonObject tables = root.value(QStringLiteral("tables")).toObject();
    // Entries go in as they are read, so a refusal here leaves the properties and any earlier
    // tables already added.
    for (auto table = tables.begin(); table != tables.end(); ++table) {
        if (!table.value().isArray())
            return QStringLiteral("tables.%1 is not an array of rows").arg(table.key());
        // Creates the table's entry even for an empty array, so an empty array names the table
        // with no rows at all.
        QList<TCliTableRow>& rows = _tables[table.key()];
        for (const QJsonValue& value : table.value().toArray()) {
            if (!value.isObject())
                return QStringLiteral("tables.%1: a row is not an object").arg(table.key());
            TCliTableRow row;
            const QJsonObject object = value.toObject();
            for (auto column = object.begin(); column != object.end(); ++column)
                row.append({ column.key(), JsonText(column.value()) });
            rows.append(row);
        }
    }
    return std::nullopt;
}

QList<TCliTableRow> TableRows(const TMirroredTable& _table)
{
    // Walks a copy of nothing: the table's own cursor, which a command-line run does not share.
    TMirroredTable& mirrored = const_cast<TMirroredTable&>(_table);
    // Held until return, so every row the walk visits is under the scope.
    const TMirroredTable::TAllLiveScope allRows(mirrored);
    TMemTable& table = mirrored.Table();
    QList<TCliTableRow> rows;
    for (table.First(); !table.Eof(); table.Next()) {
        TCliTableRow row;
        // Column names go out in lower case; ApplyTableRows upper-cases them again when they are
        // read back.
        for (const QString& column : _table.ReadColumns())
            row.append({ column.toLower(), table.FieldByName(column)->AsString() });
        rows.append(row);
    }
    // Leaves the cursor on the first row rather than past the end.
    table.First();
    return rows;
}

QList<QPair<QString, QString>> TableAssignments(const TConfigurationTables& _tables, const QString& _only)
{
    QList<QPair<QString, QString>> lines;
    for (const TMirroredTable* table : _tables.ReadOrder()) {
        if (!_only.isEmpty() && table->ModuleTable() != _only)
            continue;
        const QList<TCliTableRow> rows = TableRows(*table);
        // Indices restart at 0 for each table, matching the order TakeTableAssignments rebuilds:
        // the third row of T prints as T[2].
        for (qsizetype i = 0; i < rows.size(); ++i)
            for (const auto& [column, value] : rows.at(i))
                lines.append(
                    { QStringLiteral("%1[%2].%3").arg(table->ModuleTable()).arg(i).arg(column), value });
    }
    return lines;
}

QJsonObject TablesObject(const TConfigurationTables& _tables, const QString& _only)
{
    QJsonObject object;
    for (const TMirroredTable* table : _tables.ReadOrder()) {
        if (!_only.isEmpty() && table->ModuleTable() != _only)
            continue;
        QJsonArray rows;
        for (const TCliTableRow& row : TableRows(*table)) {
            QJsonObject columns;
            for (const auto& [column, value] : row)
                columns.insert(column, value);
            rows.append(columns);
        }
        // Each table becomes one key holding an array of row objects; a table with no live rows
        // gets an empty array.
        object.insert(table->ModuleTable(), rows);
    }
    return object;
}

std::optional<QString> ApplyTableRows(TMirroredTable& _mirrored, const QList<TCliTableRow>& _rows)
{
    // A file names every row of the table, not only those of the event in focus.
    const TMirroredTable::TAllLiveScope allRows(_mirrored);
    TMemTable& table = _mirrored.Table();
    // Key column in upper case, the form in which the fields and ReadColumns are matched.
    const QString keyField = _mirrored.KeyColumn().toUpper();
    const QString& name = _mirrored.ModuleTable();
    // Keys named so far, used both to refuse a repeat and to find the live rows the file leaves
    // out.
    QStringList keys;
    for (qsizetype i = 0; i < _rows.size(); ++i) {
        const TCliTableRow& row = _rows.at(i);
        // Cancels any edit or append the current row opened before returning the message; rows
        // posted before it stay posted. Row numbers count from 1.
        const auto refuse = [&](const QString& _text) {
            table.Cancel();
            return QStringLiteral("%1, row %2: %3").arg(name).arg(i + 1).arg(_text);
        };
        QString key;
        for (const auto& [column, value] : row) {
            // Every column is checked before the row is touched, so an unknown column opens no
            // edit.
            if (!_mirrored.ReadColumns().contains(column.toUpper()))
                return refuse(QStringLiteral("%1: not a column of the table").arg(column));
            if (column.toUpper() == keyField)
                key = value;
        }
        if (key.isEmpty())
            return refuse(QStringLiteral("no %1").arg(_mirrored.KeyColumn()));
        if (keys.contains(key))
            return refuse(QStringLiteral("%1=%2 is given twice").arg(_mirrored.KeyColumn(), key));
        keys.append(key);
        // Puts the cursor on the live row with this key, which Edit then opens.
        const bool exists = LocateLive(table, keyField, key);
        // A new row is posted even when no value differs from the appended defaults.
        bool changed = !exists;
        if (exists ? !table.Edit() : !table.Append())
            return refuse(table.LastError());
        for (const auto& [column, value] : row) {
            TMemField* field = table.FieldByName(column.toUpper());
            // Equal text is skipped, so a row repeated unchanged from a read posts nothing.
            if (field->AsString() == value)
                continue;
            if (!field->SetAsString(value))
                return refuse(QStringLiteral("%1: %2").arg(column.toUpper(), table.LastError()));
            changed = true;
        }
        // Nothing differs: the opened edit is dropped and the status is kept.
        if (!changed) {
            table.Cancel();
            continue;
        }
        const int status = table.FieldValue(c_Status).toInt();
        // A new row gets ssNew; a changed existing row gets ssModified, unless it is still ssNew,
        // which it keeps.
        if (!exists || status != ssNew)
            table.SetFieldValue(c_Status, int(exists ? ssModified : ssNew));
        if (!table.Post())
            return refuse(table.LastError());
    }
    // What the file does not name goes: marked, so that the write sends its delete.
    std::vector<qint64> gone;
    // Bookmarks are gathered first and acted on afterwards, so the deletes do not move the cursor
    // of this walk.
    for (table.First(); !table.Eof(); table.Next())
        if (!keys.contains(table.FieldByName(keyField)->AsString()))
            gone.push_back(table.Bookmark());
    for (const qint64 bookmark : gone) {
        if (!table.GotoBookmark(bookmark))
            continue;
        // A row still ssNew is removed outright; any other stays in the table, marked ssDeleted.
        if (table.FieldValue(c_Status).toInt() == ssNew) {
            table.Delete();
        } else if (table.Edit()) {
            table.SetFieldValue(c_Status, int(ssDeleted));
            table.Post();
        }
    }
    // Leaves the cursor on the first row.
    table.First();
    return std::nullopt;
}
