/*
 * Builds the plain-text snapshots the diff compares, from three sources: the module-property
 * fields of a properties record, the stored rows of a mirrored module table, and a JSON text. Each
 * value becomes a string (MemValueText for table values, JsonText for JSON), and each column name
 * and key column becomes lower case, so snapshots from different sources match column for column.
 * Table and RowValue are linear lookups by name that return null or an empty string when nothing
 * matches.
 */
#include "model/diff/configurationsnapshot.h"

#include "common/memtable.h"
#include "common/memvalue.h"
#include "model/properties/propertycatalogue.h"
#include "model/tables/mirroredtable.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// JSON gives every number as a double; null, arrays and objects all become empty text, and
// booleans become "1" or "0".
QString JsonText(const QJsonValue& _value)
{
    if (_value.isString())
        return _value.toString();
    if (_value.isDouble()) {
        const double number = _value.toDouble();
        // A whole number prints without a fraction, so 3.0 gives "3" and 3.25 gives "3.25".
        return number == double(qint64(number)) ? QString::number(qint64(number)) : QString::number(number);
    }
    if (_value.isBool())
        return _value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return QString();
}

} // namespace

const TSnapshotTable* TConfigurationSnapshot::Table(const QString& _name) const
{
    // The first table with the name wins; the pointer is into Tables and is only good while that
    // list is not changed.
    for (const TSnapshotTable& table : Tables)
        if (table.Name == _name)
            return &table;
    return nullptr;
}

QList<QPair<QString, QString>> SnapshotProperties(const TMemTable& _properties)
{
    QList<QPair<QString, QString>> values;
    // An inactive or empty record yields no properties rather than reading its fields.
    if (!_properties.Active() || _properties.IsEmpty())
        return values;
    for (int i = 0; i < _properties.FieldCount(); ++i) {
        const TMemField* field = _properties.Field(i);
        // Only fields tagged c_MarkModule count; any other field of the record is left out.
        if (field->Tag() == c_MarkModule)
            values.append({ field->FieldName(), field->AsString() });
    }
    return values;
}

TSnapshotTable SnapshotTable(const TMirroredTable& _table)
{
    TSnapshotTable snapshot;
    snapshot.Name = _table.ModuleTable();
    snapshot.KeyColumn = _table.KeyColumn().toLower();
    // The stored records, not the view: the view may show one event's operations only, and its
    // cursor belongs to whoever shows the table.
    const TMemTable& table = _table.Table();
    // When the table has no STATUS column the index is negative and every stored record counts as
    // live.
    const int status = table.FieldIndex(QStringLiteral("STATUS"));
    QList<int> columns;
    for (const QString& column : _table.ReadColumns())
        columns.append(table.FieldIndex(column));
    for (int record = 0; record < table.TotalRecordCount(); ++record) {
        // Records at ssDeleted or beyond are skipped, so rows marked deleted are not part of the
        // configuration.
        if (status >= 0 && table.StoredValue(record, status).toInt() >= ssDeleted)
            continue;
        TSnapshotRow row;
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QVariant value = columns.at(i) >= 0 ? table.StoredValue(record, columns.at(i)) : QVariant();
            row.append({ _table.ReadColumns().at(i).toLower(), MemValueText(value) });
        }
        snapshot.Rows.append(row);
    }
    return snapshot;
}

QString RowValue(const TSnapshotRow& _row, const QString& _column)
{
    for (const auto& [column, value] : _row)
        if (column == _column)
            return value;
    return QString();
}

std::optional<QString> SnapshotFromJson(const QByteArray& _json,
    const QList<QPair<QString, QString>>& _keyColumns, TConfigurationSnapshot& _snapshot)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(_json, &error);
    // A parse failure leaves a non-object document too; the error code tells a syntax error apart
    // from valid JSON that is an array or a scalar.
    if (!document.isObject())
        return error.error != QJsonParseError::NoError ? error.errorString()
                                                       : QStringLiteral("the file holds no JSON object");
    const QJsonObject root = document.object();
    // Either member alone is enough; the missing one reads as an empty object through toObject.
    if (!root.contains(QStringLiteral("properties")) && !root.contains(QStringLiteral("tables")))
        return QStringLiteral("neither \"properties\" nor \"tables\" in the file");
    const QJsonObject properties = root.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it)
        _snapshot.Properties.append({ it.key(), JsonText(it.value()) });
    const QJsonObject tables = root.value(QStringLiteral("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        if (!it.value().isArray())
            return QStringLiteral("tables.%1 is not an array of rows").arg(it.key());
        TSnapshotTable table;
        table.Name = it.key();
        // If _keyColumns names the table twice, the last entry wins.
        for (const auto& [name, column] : _keyColumns)
            if (name == table.Name)
                table.KeyColumn = column.toLower();
        // A refusal stops the parse at once; _snapshot keeps the properties and tables already
        // appended.
        if (table.KeyColumn.isEmpty())
            return QStringLiteral("tables.%1: not a configuration table").arg(it.key());
        for (const QJsonValue& value : it.value().toArray()) {
            if (!value.isObject())
                return QStringLiteral("tables.%1: a row is not an object").arg(it.key());
            TSnapshotRow row;
            const QJsonObject object = value.toObject();
            for (auto column = object.begin(); column != object.end(); ++column)
                row.append({ column.key().toLower(), JsonText(column.value()) });
            table.Rows.append(row);
        }
        _snapshot.Tables.append(table);
    }
    return std::nullopt;
}
