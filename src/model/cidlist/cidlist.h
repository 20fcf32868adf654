#pragma once

#include "common/memtable.h"

#include <QString>

#include <cstdint>

// Which rows of the Contact ID list are shown.
enum TCidListFilter : uint8_t { clfNone, clfNewEvent, clfRecovery };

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
    TCidListFilter CidListFilter() const { return m_CidListFilter; }

private:
    TMemTable m_Table;
    TCidListFilter m_CidListFilter = clfNone;
};
