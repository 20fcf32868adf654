/*
 * Frames command text in the fixed 24-byte packets the header describes. BuildPacket writes one
 * packet. CheckIncomingData finds packets in a byte stream by keeping the last 24 bytes received
 * in m_InBuffer as a sliding window and checking it again on every byte. That window is the only
 * state, so one recognizer serves one stream.
 */
#include "core/packetrecognizer.h"

#include "common/crc.h"
#include "core/logger.h"

#include <algorithm>

bool TPacketRecognizer::CheckIncomingData(uint8_t _byte, uint16_t& _index, QByteArray& _payload)
{
    // Shifting left by one and appending keeps exactly the latest 24 bytes, so a packet may start
    // at any offset and a broken packet needs no resynchronisation.
    std::move(m_InBuffer.begin() + 1, m_InBuffer.end(), m_InBuffer.begin());
    m_InBuffer.back() = _byte;
    const auto& w = m_InBuffer;
    // Marker and length are tested before the CRC so that CRC errors are not logged for every
    // ordinary byte position.
    if (w[0] != 0x55 || w[1] != 0xAA || w[3] > c_MaxPayload)
        return false;
    const uint16_t computed = Crc16Xmodem(w.data(), 22, 0);
    const uint16_t received = static_cast<uint16_t>(w[22] | (w[23] << 8));
    if (computed != received) {
        QString bytes;
        for (uint8_t b : w)
            bytes += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        Log(ltError, QStringLiteral("CheckIncomingData (Connector)"),
            QStringLiteral("CRC error! %1 <> %2 | ")
                    .arg(QStringLiteral("%1").arg(received, 4, 16, QLatin1Char('0')).toUpper(),
                        QStringLiteral("%1").arg(computed, 4, 16, QLatin1Char('0')).toUpper())
                + bytes);
        return false;
    }
    _index = static_cast<uint16_t>(w[4] | (w[5] << 8));
    // Only the first w[3] payload bytes are returned; the rest of the 16 is padding.
    _payload = QByteArray(reinterpret_cast<const char*>(w.data() + 6), w[3]);
    return true;
}

QByteArray TPacketRecognizer::BuildPacket(uint8_t _sequence, uint16_t _index, const QByteArray& _payload)
{
    QByteArray packet(c_PacketSize, '\0');
    // A longer payload is cut, so the caller must split it. Example: 20 bytes send bytes 0..15
    // with length 16.
    const int length = static_cast<int>(std::min<qsizetype>(_payload.size(), c_MaxPayload));
    packet[0] = char(0x55);
    packet[1] = char(0xAA);
    packet[2] = char(_sequence);
    packet[3] = char(length);
    packet[4] = char(_index & 0xFF);
    packet[5] = char(_index >> 8);
    std::copy_n(_payload.constData(), length, packet.data() + 6);
    const uint16_t crc = Crc16Xmodem(reinterpret_cast<const uint8_t*>(packet.constData()), 22, 0);
    packet[22] = char(crc & 0xFF);
    packet[23] = char(crc >> 8);
    return packet;
}
