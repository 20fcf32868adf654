#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TMemTable;
class TMirroredTable;

// A configuration as plain text values, detached from the tables it came from: the module
// properties by key and the rows of the module tables. Whatever a configuration is held in (the
// live tables, an archive, a printed read), it is compared in this form.
using TSnapshotRow = QList<QPair<QString, QString>>;

struct TSnapshotTable
{
    // The module's name of the table ("EVSCH", "INEV", ...).
    QString Name;
    // The column that names a row ("uid", "name", "id"), lower case as the columns.
    QString KeyColumn;
    // Column (lower case) and value, in the module's column order.
    QList<TSnapshotRow> Rows;
};

struct TConfigurationSnapshot
{
    // Module key and value, in the record's field order.
    QList<QPair<QString, QString>> Properties;
    QList<TSnapshotTable> Tables;

    const TSnapshotTable* Table(const QString& _name) const;
};

// The module properties of a properties record (the fields a write may send), as text.
QList<QPair<QString, QString>> SnapshotProperties(const TMemTable& _properties);
// The live rows of a module table, its read columns in lower case.
TSnapshotTable SnapshotTable(const TMirroredTable& _table);
// The value of a row's column; empty when the row has none.
QString RowValue(const TSnapshotRow& _row, const QString& _column);

// A configuration printed as JSON ({"properties": {KEY: VALUE}, "tables": {TABLE: [{column:
// value}]}}, other members ignored); the tables' key columns come from _keyColumns (table name ->
// column). The refusal says what is wrong with the text.
std::optional<QString> SnapshotFromJson(const QByteArray& _json,
    const QList<QPair<QString, QString>>& _keyColumns, TConfigurationSnapshot& _snapshot);
