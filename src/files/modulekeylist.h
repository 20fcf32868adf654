#pragma once

#include <QHash>
#include <QString>

class TMemTable;

// The module dialog's key list: every identifier and direct-IP address the registry's rows hold,
// with the row that holds it, so that no two rows reach the same module. A row is known by its RecId.
class TModuleKeyList
{
public:
    // Posts a pending edit, then enters each non-empty QOR_IDENTIFIER, ORBITON_IDENTIFIER,
    // MARVIKAPI_IDENTIFIER, DIRECT_IP_ADDRESS_A and DIRECT_IP_ADDRESS_B of every row (a later row
    // overwrites an earlier one with the same text). The current row stays.
    void CreateKeyList(TMemTable& _table);
    void Clear() { m_Keys.clear(); }
    // True when no row holds the text, or when a modify (_modifying) is editing the very row
    // (_recId) that holds it.
    bool IsFree(const QString& _text, qint64 _recId, bool _modifying) const;
    int Count() const { return int(m_Keys.size()); }

private:
    QHash<QString, qint64> m_Keys;
};
