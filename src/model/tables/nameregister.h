#pragma once

#include <QHash>
#include <QString>

class TMemTable;

// Which row holds which name in one table, so that an edited row can be told whether its name is
// already taken by another row. Holds the names of one table at a time: the owner rebuilds it from
// the table before every edit (append, copy, modify) and asks it when the edit is posted. The
// record number of a row is its RecId (bookmark), which stays valid while other rows come and go.
class TNameRegister
{
public:
    void ClearNames();
    // Posts a pending edit, then registers the value of _fieldName of every live row (STATUS below
    // ssDeleted, or every row when the table has no STATUS) with the row's RecId; a later row with
    // the same name overwrites an earlier one. The current row and the filter stay as they were.
    void InitNames(TMemTable& _table, const QString& _fieldName);
    // True when no row holds the name, or the row holding it is _recId (the row being edited). Names
    // are compared exactly, case included.
    bool IsNameUnique(const QString& _name, qint64 _recId) const;
    int Count() const { return int(m_Names.size()); }

    // The record number to ask IsNameUnique with for the row being edited: its RecId, or 0 for a
    // row being inserted, which no name is registered with yet.
    static qint64 EditedRecId(const TMemTable& _table);

private:
    QHash<QString, qint64> m_Names;
};
