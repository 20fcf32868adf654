/*
 * Helpers for filling in new rows and copying rows of a TMemTable. CloneRecord saves the values of
 * the current row, appends a row, writes the saved values back and then resets the status, origin
 * and identifier columns. Calculated fields are skipped both by CloneRecord and by
 * InitFieldsOnNewRecord.
 */
#include "model/tables/dbhelper.h"

#include "common/memtable.h"
#include "model/tables/recordstatus.h"

#include <QUuid>

#include <vector>

namespace TDBHelper {

void InitFieldsOnNewRecord(TMemTable& _table)
{
    for (int i = 0; i < _table.FieldCount(); ++i) {
        TMemField* field = _table.Field(i);
        if (field->Calculated())
            continue;
        switch (field->DataType()) {
        case ftInteger:
            field->SetAsInteger(0);
            break;
        case ftString:
            field->Clear();
            break;
        case ftBoolean:
            field->SetAsBoolean(false);
            break;
        default:
            break;
        }
    }
}

QString GetNewGuidAsIdentifier()
{
    // Id128 gives 32 hexadecimal digits without braces or hyphens. Only the first 10 are kept.
    return QUuid::createUuid().toString(QUuid::Id128).toUpper().left(10);
}

bool CloneRecord(TMemTable& _table)
{
    // Fails on an empty table, or when CheckBrowseMode cannot bring the table back to browse
    // state.
    if (_table.IsEmpty() || !_table.CheckBrowseMode())
        return false;
    // The values must be read before Append, because Append makes the new, empty row the current
    // one.
    std::vector<QVariant> values;
    values.reserve(size_t(_table.FieldCount()));
    for (int i = 0; i < _table.FieldCount(); ++i)
        values.push_back(_table.Field(i)->Value());
    if (!_table.Append())
        return false;
    for (int i = 0; i < _table.FieldCount(); ++i)
        if (!_table.Field(i)->Calculated())
            _table.Field(i)->SetValue(values[size_t(i)]);
    // These overrides come after the copy, so the new row is not marked as read from the module.
    // It is given its own UID rather than the source row's.
    if (TMemField* status = _table.FieldByName(QStringLiteral("STATUS")))
        status->SetAsInteger(ssNew);
    if (TMemField* fromModule = _table.FieldByName(QStringLiteral("FROM.MODULE")))
        fromModule->SetAsBoolean(false);
    if (TMemField* uid = _table.FieldByName(QStringLiteral("UID")))
        uid->SetAsString(GetNewGuidAsIdentifier());
    return true;
}

} // namespace TDBHelper
