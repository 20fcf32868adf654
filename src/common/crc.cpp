/*
 * Checksums over bytes and texts: a CRC-16 with polynomial 0x1021, a reflected CRC-16 and a CRC-8.
 * The text variants first turn the text into bytes (ANSI, hexadecimal digits or UTF-8) and then
 * run the byte loops. None applies a final XOR, so a result can be passed back as the initial
 * value to continue over more data.
 */
#include "common/crc.h"

#include "common/ansi.h"
#include "common/conversions.h"

#include <limits>

uint16_t Crc16Xmodem(const uint8_t* _data, size_t _count, uint16_t _initial)
{
    uint16_t value = _initial;
    for (size_t i = 0; i < _count; ++i) {
        // The byte enters the high half of the register. Each of the eight shifts then pushes out
        // the top bit and folds in the polynomial when that bit was set.
        value ^= static_cast<uint16_t>(_data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x8000) ? static_cast<uint16_t>((value << 1) ^ 0x1021)
                                     : static_cast<uint16_t>(value << 1);
    }
    return value;
}

uint16_t Crc16Xmodem(const QByteArray& _data, uint16_t _initial)
{
    return Crc16Xmodem(
        reinterpret_cast<const uint8_t*>(_data.constData()), static_cast<size_t>(_data.size()), _initial);
}

uint16_t Crc16XmodemOfText(const QString& _text, bool _raw)
{
    if (_raw)
        return Crc16Xmodem(ToAnsi(_text));
    // An odd last digit is left out: the module sums whole bytes only.
    const QByteArray bytes = HexTextToBytes(_text);
    // The count is the digit count halved: for "ABC", HexTextToBytes yields AB 0C, and 3 / 2 = 1
    // limits the sum to AB.
    return Crc16Xmodem(
        reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(_text.size() / 2), 0);
}

uint16_t Crc16Reflected(const QString& _text, uint16_t _initial)
{
    uint16_t value = _initial;
    for (const char ch : ToAnsi(_text)) {
        auto byte = static_cast<uint8_t>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            // Bits are taken least significant first. The low bits of the register and the byte
            // decide whether 0xA001, the bit-reversed 0x8005, is folded in after the shift.
            const bool low = ((value ^ byte) & 1) != 0;
            value = static_cast<uint16_t>(value >> 1);
            if (low)
                value ^= 0xA001;
            byte = static_cast<uint8_t>(byte >> 1);
        }
    }
    return value;
}

uint8_t Crc8(const uint8_t* _data, uint16_t _count, uint8_t _initial)
{
    uint8_t value = _initial;
    // The index has the same 16-bit type as _count, so at most 65,535 bytes can be summed. Longer
    // data must be refused before the call, as Crc8OfText does.
    for (uint16_t i = 0; i < _count; ++i) {
        value ^= _data[i];
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 0x80) ? static_cast<uint8_t>((value << 1) ^ 0xD5)
                                   : static_cast<uint8_t>(value << 1);
    }
    return value;
}

std::optional<uint8_t> Crc8OfText(const QString& _text)
{
    const QByteArray bytes = _text.toUtf8();
    // A longer text returns nullopt rather than a CRC over a truncated count.
    if (bytes.size() > std::numeric_limits<uint16_t>::max())
        return std::nullopt;
    return Crc8(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<uint16_t>(bytes.size()), 0);
}
