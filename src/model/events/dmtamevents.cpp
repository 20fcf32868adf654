/*
 * Sets up the tamper event module with its own table names, Texts::Tamper as the alarm text, 370
 * as the default report code, and its own duplicate message.
 */
#include "model/events/dmtamevents.h"

TdmTamEvents::TdmTamEvents(TMemTable& _inputs)
    : TdmInputEventBase({ QStringLiteral("dmTamEvents"), QStringLiteral("TamEvents"), QStringLiteral("TAMEV"),
                            QStringLiteral("mdTamEvents"), QStringLiteral("TAMEVEX"),
                            QStringLiteral("mdTamEventsEvex"), QStringLiteral("mdTamEventTypes") },
        _inputs, Texts::Tamper, QStringLiteral("370"))
{
    SetPairTakenText(Texts::TamEventIsNotUnique);
}
