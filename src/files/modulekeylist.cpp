/*
 * Builds a hash from each identifier or direct-IP text to the RecId of the row holding it, then
 * answers whether a text is unclaimed.
 */
#include "files/modulekeylist.h"

#include "common/memtable.h"

void TModuleKeyList::CreateKeyList(TMemTable& _table)
{
    m_Keys.clear();
    // Cleared first, so an inactive table or a failed post leaves the list empty.
    if (!_table.Active() || !_table.CheckBrowseMode())
        return;
    std::vector<int> fields;
    for (const char* name : { "QOR_IDENTIFIER", "ORBITON_IDENTIFIER", "MARVIKAPI_IDENTIFIER",
             "DIRECT_IP_ADDRESS_A", "DIRECT_IP_ADDRESS_B" })
        fields.push_back(_table.FieldIndex(QString::fromLatin1(name)));
    for (int record = 0; record < _table.TotalRecordCount(); ++record)
        for (const int field : fields) {
            const QString text = _table.StoredValue(record, field).toString();
            if (!text.isEmpty())
                m_Keys.insert(text, _table.StoredRecId(record));
        }
}

bool TModuleKeyList::IsFree(const QString& _text, qint64 _recId, bool _modifying) const
{
    const auto found = m_Keys.constFind(_text);
    // Example: "12345" held by RecId 7 is free for a modify of row 7, not for an append or a
    // modify of row 8.
    return found == m_Keys.cend() || (_modifying && *found == _recId);
}
