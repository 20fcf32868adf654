#pragma once

#include "model/events/eventtable.h"

// Events of the inputs (INEV) or of their tamper circuits (TAMEV): one row per input and event type,
// INID naming the input. POSITION (2 own input, 3 extension-board input) follows INID.
class TInputEventTable : public TEventTable
{
public:
    // Highest input number: six own inputs and 24 on the extension board.
    static constexpr int MaxInputNumber = 30;

    TInputEventTable(
        const QString& _moduleTable, const QString& _memTableName, const QString& _refreshSender);
};
