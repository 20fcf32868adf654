#pragma once

#include "common/memtable.h"

#include <QList>
#include <QString>

#include <cstdint>

// Which rows of the Contact ID list are shown.
enum TCidListFilter : uint8_t { clfNone, clfNewEvent, clfRecovery };

// Whether a row of _type ("1" new event, "3" restore) passes _filter.
bool CidTypePasses(TCidListFilter _filter, const QString& _type);
// The filter that fits an event of type _eventType: "1" the new-event codes, "3" the restores, any
// other the whole list.
TCidListFilter CidListFilterForEventType(const QString& _eventType);

// One row of the Contact ID list.
struct TCidCode
{
    QString Id;
    QString Code;
    QString Caption;
    QString Type;

    bool operator==(const TCidCode&) const = default;
};

// The Contact ID event codes the operation dialog offers (mdCidList: ID, CODE, CAPTION, TYPE). ID is
// TYPE ("1" new event, "3" restore) followed by CODE; the rows come from the program's ".ccl" file,
// a memory-table file of ID, CODE and TYPE, and CAPTION is the localized text "Cid" + ID.
class TCidList
{
public:
    TCidList();
    TCidList(const TCidList&) = delete;
    TCidList& operator=(const TCidList&) = delete;

    TMemTable& Table() { return m_Table; }
    const TMemTable& Table() const { return m_Table; }

    // Loads the file when the list is empty, then sets the captions and moves to the first row. A
    // missing file leaves the list empty (logged); an unreadable or malformed one too, and returns
    // false with the reason.
    bool Load(const QString& _fileName, QString* _error = nullptr);
    // CAPTION := the text of "Cid" + ID in the language in use.
    void Localize();

    void SetCidListFilter(TCidListFilter _filter);
    // The rows that pass _filter, in list order, whatever the table's own filter shows: what a
    // picker offers without switching the shared list's filter.
    QList<TCidCode> Codes(TCidListFilter _filter) const;
    TCidListFilter CidListFilter() const { return m_CidListFilter; }

private:
    TMemTable m_Table;
    TCidListFilter m_CidListFilter = clfNone;
};
