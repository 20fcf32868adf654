#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// Recognises the 24-byte packets that carry command text over USB and the
// central server: 55 AA, sequence, length (0..16), channel index (LE), 16
// payload bytes, CRC-16/XMODEM of bytes 0..21 (LE). Fed one byte at a time; a
// packet is recognised exactly when its last byte arrives.
class TPacketRecognizer
{
public:
    static constexpr int c_PacketSize = 24;
    static constexpr int c_MaxPayload = 16;

    // True when _byte completes a valid packet; _index and _payload then hold it.
    bool CheckIncomingData(uint8_t _byte, uint16_t& _index, QByteArray& _payload);

    // Builds the packet of one payload piece (at most 16 bytes).
    static QByteArray BuildPacket(uint8_t _sequence, uint16_t _index, const QByteArray& _payload);

private:
    std::array<uint8_t, c_PacketSize> m_InBuffer {};
};
