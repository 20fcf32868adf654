#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class TMemTable;

// One (input or error type, event type) pair of an event table and the live event that holds it.
struct TValidationRecord
{
    // RecId of the live event holding the pair, or -1 while it is free.
    qint64 InnerId = -1;
    // The input number (input and tamper events) or error type code (service events).
    QString OutherId;
    // "1" new event, "3" recovery.
    QString EventType;
    // Kept for the record's layout; no check uses it.
    QString PhoneNumbers;
    // How many live events hold the pair: more than one (as read from the module) refuses the pair
    // to each of them, so the clash is fixed rather than saved again.
    int Holders = 0;
};

// The pairs an event dialog checks on OK: each table holds at most one live event per pair. Built
// before the dialog opens, from the events as they are then; a pair two events hold (as read from
// the module) records the later one and is taken for both, so neither can be saved unchanged.
class TValidationArray
{
public:
    // Pairs 1..N for the inputs of the input table (its visible rows), against the events' INID.
    void FillFromInputs(const TMemTable& _inputs, TMemTable& _events);
    // Pairs for every error type code in order, against the events' ETYPE.
    void FillFromCodes(const QStringList& _codes, TMemTable& _events);

    // Whether another live event than _recordNumber (0 for a row being inserted) holds the pair. A pair with
    // no entry (an input beyond the input table) passes.
    bool IsPairTaken(const QString& _outherId, const QString& _eventType, qint64 _recordNumber) const;

    const std::vector<TValidationRecord>& Records() const { return m_Records; }

private:
    void Fill(const QStringList& _outherIds, TMemTable& _events, const QString& _pairField);

    std::vector<TValidationRecord> m_Records;
};
