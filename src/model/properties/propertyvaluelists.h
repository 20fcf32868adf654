#pragma once

#include "common/memtable.h"
#include "model/properties/propertydeclaration.h"

#include <QString>

// A lookup table and the fields a choice editor takes (key) and shows (caption).
struct TPropertyLookupTable
{
    TMemTable* Table = nullptr;
    QString KeyField;
    QString CaptionField;
};

// The lookup tables the property editors choose from. Captions are localized texts, so the tables
// are filled again whenever the language changes (Localize).
class TPropertyValueLists
{
public:
    TPropertyValueLists();
    TPropertyValueLists(const TPropertyValueLists&) = delete;
    TPropertyValueLists& operator=(const TPropertyValueLists&) = delete;

    // Fills every table with the captions of the language in use.
    void Localize();

    TMemTable& Protocols() { return m_Protocols; } // NAME
    TMemTable& NetworkProtocols() { return m_NetworkProtocols; } // NAME
    TMemTable& Enable() { return m_Enable; } // VALUE (integer), CAPTION
    TMemTable& TimeType() { return m_TimeType; } // VALUE (string), CAPTION
    TMemTable& Interfaces() { return m_Interfaces; } // VALUE (integer), CAPTION
    TMemTable& GsmMode() { return m_GsmMode; } // ID (string), CAPTION
    TMemTable& FactoryResetLockStates() { return m_FactoryResetLockStates; } // ID (string), CAPTION
    // Units: ID (integer), RATE (milliseconds per unit), NAME. The life-signal units have no
    // millisecond row; the input units are kept sorted by RATE.
    TMemTable& LsMeasurements() { return m_LsMeasurements; }
    TMemTable& Measurements() { return m_Measurements; }

    // The table of a declared lookup; no table for the time zones, which the settings keep.
    TPropertyLookupTable Lookup(TPropertyLookup _lookup);

    // RATE of the unit row with that ID; 1 when the table is closed or has no such row.
    int GetRate(int _measurement) const;
    int GetRateForLS(int _measurement) const;
    // NAME of the input unit with that ID, or empty.
    QString GetMeName(int _id) const;

private:
    static int RateOf(const TMemTable& _units, int _measurement);

    TMemTable m_Protocols;
    TMemTable m_NetworkProtocols;
    TMemTable m_Enable;
    TMemTable m_TimeType;
    TMemTable m_Interfaces;
    TMemTable m_GsmMode;
    TMemTable m_FactoryResetLockStates;
    TMemTable m_LsMeasurements;
    TMemTable m_Measurements;
};
