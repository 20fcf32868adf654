#pragma once

#include "common/memtable.h"

// The choice lists of the input dialog and of the operations of the event tables, with localized
// captions; filled again at every change of language (Localize).
//   mdInputPolarities (ID, CAPTION): "NO", "NC"
//   mdInputPositions (VALUE, CAPTION): 0 own input, 1 expansion input, 2 module event,
//     3 expansion event
//   mdRelays (VALUE, CAPTION): 1..6
//   mdRpTypes (ID, CAPTION): "mono", "on", "off", "switch", "pulse"
//   mdEvexTodoTypes (VALUE, CAPTION): 1 relay control, 2 transmission
class TInputLookups
{
public:
    TInputLookups();
    TInputLookups(const TInputLookups&) = delete;
    TInputLookups& operator=(const TInputLookups&) = delete;

    void Localize();

    TMemTable& InputPolarities() { return m_InputPolarities; }
    TMemTable& InputPositions() { return m_InputPositions; }
    TMemTable& Relays() { return m_Relays; }
    TMemTable& RpTypes() { return m_RpTypes; }
    TMemTable& EvexTodoTypes() { return m_EvexTodoTypes; }

private:
    TMemTable m_InputPolarities;
    TMemTable m_InputPositions;
    TMemTable m_Relays;
    TMemTable m_RpTypes;
    TMemTable m_EvexTodoTypes;
};
