/*
 * Lists every (id, event type) pair an event table may hold, each id with CTYPE "1" and "3", and
 * records which stored event holds each pair so that duplicates can be refused. Fill rebuilds the
 * list from scratch and must run before IsPairTaken.
 */
#include "model/events/validationarray.h"

#include "common/memtable.h"
#include "model/tables/recordstatus.h"

void TValidationArray::FillFromInputs(const TMemTable& _inputs, TMemTable& _events)
{
    QStringList numbers;
    for (int row = 0; row < _inputs.RecordCount(); ++row)
        numbers << QString::number(row + 1);
    Fill(numbers, _events, QStringLiteral("INID"));
}

void TValidationArray::FillFromCodes(const QStringList& _codes, TMemTable& _events)
{
    Fill(_codes, _events, QStringLiteral("ETYPE"));
}

void TValidationArray::Fill(const QStringList& _outherIds, TMemTable& _events, const QString& _pairField)
{
    m_Records.clear();
    m_Records.reserve(size_t(_outherIds.size()) * 2);
    for (const QString& id : _outherIds) {
        m_Records.push_back({ -1, id, QStringLiteral("1"), QString(), 0 });
        m_Records.push_back({ -1, id, QStringLiteral("3"), QString(), 0 });
    }
    if (!_events.Active() || !_events.CheckBrowseMode())
        return;
    const int status = _events.FieldIndex(QStringLiteral("STATUS"));
    const int pair = _events.FieldIndex(_pairField);
    const int type = _events.FieldIndex(QStringLiteral("CTYPE"));
    // Table order, so that of two events holding one pair the later is recorded.
    for (int record = 0; record < _events.TotalRecordCount(); ++record) {
        if (_events.StoredValue(record, status).toInt() >= ssDeleted)
            continue;
        const QString outherId = _events.StoredValue(record, pair).toString();
        const QString eventType = _events.StoredValue(record, type).toString();
        for (TValidationRecord& entry : m_Records)
            if (entry.OutherId == outherId && entry.EventType == eventType) {
                entry.InnerId = _events.StoredRecId(record);
                ++entry.Holders;
            }
    }
}

bool TValidationArray::IsPairTaken(
    const QString& _outherId, const QString& _eventType, qint64 _recordNumber) const
{
    for (const TValidationRecord& entry : m_Records)
        if (entry.OutherId == _outherId && entry.EventType == _eventType
            && (entry.Holders > 1 || (entry.InnerId != -1 && entry.InnerId != _recordNumber)))
            return true;
    return false;
}
