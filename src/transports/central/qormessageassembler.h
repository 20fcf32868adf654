#pragma once

#include <QByteArray>

#include <cstdint>

// Joins the message records that one peer sends another (short, or first,
// middle and last of a long message) into the message bytes.
//
// - Only messages from the expected sender to the expected addressee count;
//   the middle and last records of a foreign long message (they carry no
//   identifiers) are skipped with it.
// - A first record always starts a new message: a long message whose last
//   record was lost is dropped, never joined to the next one.
// - A long message is whole only with all the bytes its first record
//   announced; a last record that ends it short drops it.
// - The data is a run of 24-byte packets. A short record carries at most five
//   bytes, zero-filled; it keeps as many of them, zeros included, as the
//   packet in progress still lacks.
class TQorMessageAssembler
{
public:
    // What one record did; more than one may hold (a first record that
    // drops an unfinished message and is a whole message itself).
    struct TResult
    {
        bool Message = false; // a message is whole: it is in _message
        bool Foreign = false; // a message of other identifiers, skipped
        bool Stray = false; // a middle or last record without its first, skipped
        bool DroppedUnfinished = false; // a new message began while one was unfinished
        bool DroppedShort = false; // a last record ended a message short of its length
    };

    void SetIdentifiers(uint32_t _sender, uint32_t _addressee);
    void Reset();
    // One message record (short, first, middle or last).
    TResult Take(const QByteArray& _plain, QByteArray& _message);

private:
    void Deliver(QByteArray& _message, TResult& _result);

    uint32_t m_Sender = 0;
    uint32_t m_Addressee = 0;
    QByteArray m_Buffer;
    int m_Count = 0;
    bool m_InLong = false;
    bool m_SkippingForeign = false;
    // Bytes of the packet in progress in the stream of messages taken.
    int m_PacketOffset = 0;
};
