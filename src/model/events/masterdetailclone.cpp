/*
 * Copies a master row and its visible detail rows. The detail values are captured first, then the
 * master clone is started, and the captured rows are appended back so that the detail's new-record
 * handler ties them to the clone.
 */
#include "model/events/masterdetailclone.h"

#include "common/memtable.h"
#include "model/tables/dbhelper.h"
#include "model/tables/recordstatus.h"

#include <vector>

namespace TDBHelper {

bool CloneMasterDetailRecord(TMemTable& _master, TMemTable& _detail, const QString& _detailKey)
{
    if (_master.IsEmpty() || !_master.CheckBrowseMode() || !_detail.CheckBrowseMode())
        return false;
    // These are read before CloneRecord because moving the master to its new row can refilter the
    // detail.
    std::vector<std::vector<QVariant>> rows;
    for (int row = 0; row < _detail.RecordCount(); ++row) {
        std::vector<QVariant> values;
        for (int field = 0; field < _detail.FieldCount(); ++field)
            values.push_back(_detail.RowValue(row, field));
        rows.push_back(std::move(values));
    }
    if (!CloneRecord(_master))
        return false;
    const int key = _detail.FieldIndex(_detailKey);
    _detail.DisableControls();
    for (const std::vector<QVariant>& values : rows) {
        // A failed append stops the copying, yet true is still returned.
        if (!_detail.Append())
            break;
        for (int field = 0; field < _detail.FieldCount(); ++field)
            if (field != key && !_detail.Field(field)->Calculated())
                _detail.Field(field)->SetValue(values[size_t(field)]);
        if (TMemField* status = _detail.FieldByName(QStringLiteral("STATUS")))
            status->SetAsInteger(ssNew);
        if (TMemField* fromModule = _detail.FieldByName(QStringLiteral("FROM.MODULE")))
            fromModule->SetAsBoolean(false);
        if (TMemField* uid = _detail.FieldByName(QStringLiteral("UID")))
            uid->SetAsString(GetNewGuidAsIdentifier());
        _detail.Post();
    }
    _detail.EnableControls();
    return true;
}

} // namespace TDBHelper
