/*
 * Turns a sequence of 16-byte plain records into whole messages, keeping state between calls to
 * Take. That state is the buffer and announced length of a long message, whether a foreign long
 * message is being skipped, and the offset within the current 24-byte packet. Take chooses its
 * path by record type and calls Deliver once a message is complete; Deliver clears the
 * long-message state and advances the packet offset. The identifier filter uses whatever
 * SetIdentifiers stored last, and Reset clears everything except the identifiers.
 */
#include "transports/central/qormessageassembler.h"

#include "core/packetrecognizer.h"
#include "transports/central/qorrecord.h"

#include <algorithm>

using namespace QorRecord;

void TQorMessageAssembler::SetIdentifiers(uint32_t _sender, uint32_t _addressee)
{
    // Only the low 24 bits are kept, because Identifier reads three bytes and could never match a
    // larger value.
    m_Sender = _sender & 0xFFFFFF;
    m_Addressee = _addressee & 0xFFFFFF;
}

void TQorMessageAssembler::Reset()
{
    m_Buffer.clear();
    m_Count = 0;
    m_InLong = false;
    m_SkippingForeign = false;
    m_PacketOffset = 0;
}

TQorMessageAssembler::TResult TQorMessageAssembler::Take(const QByteArray& _plain, QByteArray& _message)
{
    TResult result;
    // A record of any other size gives a result with every flag false, and the state stays as it
    // was.
    if (_plain.size() != c_PlainSize)
        return result;
    const uint8_t type = Type(_plain);
    if (type == rtShort || type == rtLongFirst) {
        if (m_InLong) {
            result.DroppedUnfinished = true;
            m_InLong = false;
            m_Buffer.clear();
        }
        // The sender sits in bytes 3-5 and the addressee in bytes 6-8, both compared with the
        // values from SetIdentifiers.
        m_SkippingForeign = Identifier(_plain, 3) != m_Sender || Identifier(_plain, 6) != m_Addressee;
        if (m_SkippingForeign) {
            // A foreign long message's further records must go with it.
            m_SkippingForeign = type == rtLongFirst;
            result.Foreign = true;
            return result;
        }
        if (type == rtShort) {
            // Example: at packet offset 0 all five bytes are kept; at offset 22 only 2 are
            // lacking, so only 2 bytes are kept and the remaining zero fill is discarded.
            const int lacking
                = m_PacketOffset == 0 ? c_ShortMax : TPacketRecognizer::c_PacketSize - m_PacketOffset;
            m_Buffer = _plain.mid(10, std::min(c_ShortMax, lacking));
            Deliver(_message, result);
            return result;
        }
        m_Count = uint8_t(_plain.at(10));
        // A length byte of 0 or above c_LongMax (242) leaves m_InLong false, so this message's
        // middle and last records are reported as Stray.
        if (m_Count == 0 || m_Count > c_LongMax) {
            // No message has that length: whatever follows is not to be trusted.
            result.DroppedShort = true;
            return result;
        }
        m_Buffer = _plain.mid(11, std::min(c_LongFirstData, m_Count));
        m_InLong = true;
        // An announced length of at most 4 bytes is complete with the first record alone.
        if (m_Buffer.size() == m_Count)
            Deliver(_message, result);
        return result;
    }
    if (type != rtLongMiddle && type != rtLongLast)
        return result;
    if (m_SkippingForeign) {
        if (type == rtLongLast)
            m_SkippingForeign = false;
        result.Foreign = true;
        return result;
    }
    if (!m_InLong) {
        result.Stray = true;
        return result;
    }
    // Example: for a length of 30, the first record gives 4 bytes, a middle record adds 13 (making
    // 17), and the last adds min(13, 13) = 13, reaching 30.
    const int take = std::min(c_LongNextData, m_Count - int(m_Buffer.size()));
    m_Buffer += _plain.mid(2, take);
    if (type == rtLongLast) {
        if (m_Buffer.size() == m_Count) {
            Deliver(_message, result);
        } else {
            result.DroppedShort = true;
            m_InLong = false;
            m_Buffer.clear();
        }
    }
    return result;
}

void TQorMessageAssembler::Deliver(QByteArray& _message, TResult& _result)
{
    _message = m_Buffer;
    m_Buffer.clear();
    m_InLong = false;
    m_Count = 0;
    // Example: offset 20 followed by a 5-byte message gives (20 + 5) % 24 = 1.
    m_PacketOffset = int((m_PacketOffset + _message.size()) % TPacketRecognizer::c_PacketSize);
    _result.Message = true;
}
