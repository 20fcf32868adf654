#pragma once

#include "engine/configurationtables.h"

class TdmMain;

// The tables the editing pages show, as the main data module owns them (the read/write driver
// reads and writes the same tables).
class TPageTables
{
public:
    explicit TPageTables(TdmMain& _dmMain);
    TPageTables(const TPageTables&) = delete;
    TPageTables& operator=(const TPageTables&) = delete;

    TShemas& Shemas() { return m_Tables.Shemas(); }
    TInputs& Inputs() { return m_Tables.Inputs(); }
    TInputLookups& InputLookups() { return m_Tables.InputLookups(); }
    TdmInEvents& InEvents() { return m_Tables.InEvents(); }
    TdmTamEvents& TamEvents() { return m_Tables.TamEvents(); }
    TdmServiceEvents& ServiceEvents() { return m_Tables.ServiceEvents(); }
    TCidList& CidList() { return m_Tables.CidList(); }
    TNameRegister& Names() { return m_Tables.Names(); }

    // A new language: lookups and captions again.
    void Localize() { m_Tables.Localize(); }

private:
    TConfigurationTables& m_Tables;
};
