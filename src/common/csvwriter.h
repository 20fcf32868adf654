#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// CSV as the installer's spreadsheet reads it: fields separated by ";", rows ended by CR LF, and
// a field that holds the separator, a double quote, CR or LF enclosed in double quotes with every
// double quote inside doubled. Every other field is written as it is.

// One field, quoted when it must be.
QString CsvField(const QString& _field);
// One row without its line end.
QString CsvRow(const QStringList& _fields);
// Every row, each ended by CR LF.
QString CsvText(const QList<QStringList>& _rows);

// Writes the rows into _file as UTF-8 with a byte-order mark (without one, spreadsheet programs
// take the accented letters for the local 8-bit code page). The file is replaced only once it is
// written whole; false, with the reason in _error, when it could not be.
bool WriteCsvFile(const QString& _file, const QList<QStringList>& _rows, QString* _error = nullptr);
