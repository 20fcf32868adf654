/*
 * Sets up the input-event data module by passing its names, the INEV and INEVEX tables and its
 * texts to the shared base, and sets its non-unique-entry text.
 */
#include "model/events/dminevents.h"

TdmInEvents::TdmInEvents(TMemTable& _inputs)
    : TdmInputEventBase({ QStringLiteral("dmInEvents"), QStringLiteral("InEvents"), QStringLiteral("INEV"),
                            QStringLiteral("mdInEvents"), QStringLiteral("INEVEX"),
                            QStringLiteral("mdInEventsEvex"), QStringLiteral("mdInEventTypes") },
        _inputs, Texts::Alarm, QStringLiteral("110"))
{
    SetPairTakenText(Texts::InEventIsNotUnique);
}
