/*
 * Refers to the main data module's configuration tables rather than copying them.
 */
#include "ui/pagetables.h"

#include "engine/dmmain.h"

TPageTables::TPageTables(TdmMain& _dmMain)
    : m_Tables(_dmMain.ConfigurationTables())
{ }
