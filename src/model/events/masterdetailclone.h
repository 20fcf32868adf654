#pragma once

#include <QString>

class TMemTable;

namespace TDBHelper {

// Clones the master's current row together with the detail rows now visible (its operations). The
// master clone is left in insert state for the dialog that follows; the detail clones are posted,
// new, each with a new UID and the clone as its master (_detailKey, set by the detail's new-record
// handler). False when the master has no row to clone.
bool CloneMasterDetailRecord(TMemTable& _master, TMemTable& _detail, const QString& _detailKey);

} // namespace TDBHelper
