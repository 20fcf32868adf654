#pragma once

#include "common/localizedtexts.h"
#include "model/events/dmbase.h"

// Input and tamper events: both refer to an input of the input table (INID = its INDEX) and get two
// default events per input. The input table belongs to the owner (fields INDEX, NAME, ZONE, PART);
// it is only read here.
class TdmInputEventBase : public TdmBase
{
public:
    void FillEvents(bool _extensionOnly) override;
    void FillValidationArray(TValidationArray& _array) override;
    // Deletes every live event of an extension-board input (from input 7 on) with its operations, as
    // DeleteEvent does; returns how many.
    int RemoveExtensionEvents();

protected:
    struct TNames
    {
        QString Module; // "dmInEvents"
        QString Operation; // "InEvents"
        QString EventTable; // "INEV"
        QString EventMemTable; // "mdInEvents"
        QString EvexTable; // "INEVEX"
        QString EvexMemTable; // "mdInEventsEvex"
        QString EventTypesMemTable; // "mdInEventTypes"
    };
    // _alarm names the default type-"1" event; _contactIdCode is what its transmissions report.
    TdmInputEventBase(const TNames& _names, TMemTable& _inputs, const TLocalizedText& _alarm,
        const QString& _contactIdCode);

    QString Reference(int _row) const override;

private:
    // The name of the input numbered _index, or "?".
    QString InputName(int _index) const;

    TMemTable& m_Inputs;
    const TLocalizedText& m_Alarm;
    QString m_ContactIdCode;
};
