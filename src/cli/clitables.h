#pragma once

#include "cli/clioptions.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

class TConfigurationTables;
class TMirroredTable;

// The configuration tables on the command line: printed after a read as TABLE[i].column=value
// lines (or a JSON object of row arrays), taken back by write in either form.

// Moves every "TABLE[i].column=value" assignment out of _assignments into _tables (rows by their
// index, in index order). The refusal names the first malformed one.
std::optional<QString> TakeTableAssignments(
    QList<QPair<QString, QString>>& _assignments, TCliTables& _tables);

// A JSON configuration file: {"properties": {KEY: VALUE}, "tables": {TABLE: [{column: value}]}};
// either part may be missing.
std::optional<QString> ParseConfigurationJson(
    const QByteArray& _json, QList<QPair<QString, QString>>& _assignments, TCliTables& _tables);

// The live rows of a table: its read columns in the module's order, lower case, values as text.
QList<TCliTableRow> TableRows(const TMirroredTable& _table);
// Every table (or only _only, by its module name), TABLE[i].column=value lines in the read order.
QList<QPair<QString, QString>> TableAssignments(
    const TConfigurationTables& _tables, const QString& _only = QString());
QJsonObject TablesObject(const TConfigurationTables& _tables, const QString& _only = QString());

// Makes _table hold the rows of _rows: a row whose key matches a live row modifies it where a value
// differs, a new key adds a row, a live row the file does not name is deleted. Values go through
// the fields as the editors would set them. The refusal names the table, the row and the column.
std::optional<QString> ApplyTableRows(TMirroredTable& _table, const QList<TCliTableRow>& _rows);
