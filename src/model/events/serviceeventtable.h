#pragma once

#include "model/events/eventtable.h"

// Events of the module's own troubles (SRVEV): one row per error type (ETYPE) and event type. CTYPE
// follows ETYPE: an error type without a recovery has only the alarm.
class TServiceEventTable : public TEventTable
{
public:
    explicit TServiceEventTable(const QString& _refreshSender);
};
