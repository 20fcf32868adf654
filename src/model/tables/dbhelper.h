#pragma once

#include <QString>

class TMemTable;

// Stateless helpers over the mirrored tables.
namespace TDBHelper {

// Every integer column 0, every text column empty, every boolean false; other types untouched.
// Called by the new-record handlers before they set their own defaults.
void InitFieldsOnNewRecord(TMemTable& _table);

// A new row identifier: the first 10 hexadecimal digits (upper case) of a fresh GUID.
QString GetNewGuidAsIdentifier();

// Appends a copy of the current row and leaves it in insert state for the dialog that follows:
// STATUS ssNew, FROM.MODULE false and a new UID, each where the table has that column. False when
// there is no current row.
bool CloneRecord(TMemTable& _table);

} // namespace TDBHelper
