#pragma once

#include "model/inputs/inputlookups.h"
#include "model/inputs/inputs.h"
#include "model/schemas/shemas.h"

class TdmMain;

// The schema and input tables the two pages show, with the lookups of the input dialog, tied to
// the main data module: receiver captions from the channel properties, the quantity handlers of
// the properties record, the expansion flag.
//
// TdmMain is to own these tables (the read/write driver reads and writes them); until it does,
// the main window keeps them here, and this is the one place to switch to TdmMain's.
class TPageTables
{
public:
    explicit TPageTables(TdmMain& _dmMain);
    TPageTables(const TPageTables&) = delete;
    TPageTables& operator=(const TPageTables&) = delete;

    TShemas& Shemas() { return m_Shemas; }
    TInputs& Inputs() { return m_Inputs; }
    TInputLookups& InputLookups() { return m_InputLookups; }

    // A new language: lookups and captions again.
    void Localize();

private:
    TShemas m_Shemas;
    TInputs m_Inputs;
    TInputLookups m_InputLookups;
};
