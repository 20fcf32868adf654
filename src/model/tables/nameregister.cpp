#include "model/tables/nameregister.h"

#include "common/memtable.h"
#include "model/tables/recordstatus.h"

void TNameRegister::ClearNames()
{
    m_Names.clear();
}

void TNameRegister::InitNames(TMemTable& _table, const QString& _fieldName)
{
    m_Names.clear();
    if (!_table.Active())
        return;
    _table.CheckBrowseMode();
    const int nameField = _table.FieldIndex(_fieldName);
    if (nameField < 0)
        return;
    // The stored records are read in place: the current row, the filter and the views stay as they
    // are, and the rows the filter hides are judged by their STATUS like every other.
    const int statusField = _table.FieldIndex(QStringLiteral("STATUS"));
    for (int record = 0; record < _table.TotalRecordCount(); ++record) {
        if (statusField >= 0 && _table.StoredValue(record, statusField).toInt() >= ssDeleted)
            continue;
        m_Names.insert(_table.StoredValue(record, nameField).toString(), _table.StoredRecId(record));
    }
}

bool TNameRegister::IsNameUnique(const QString& _name, qint64 _recId) const
{
    const auto found = m_Names.constFind(_name);
    return found == m_Names.constEnd() || found.value() == _recId;
}

qint64 TNameRegister::EditedRecId(const TMemTable& _table)
{
    return _table.State() == tsInsert ? 0 : _table.RecId();
}
