#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

// CRC-16, polynomial 0x1021, MSB first, no reflection, no final XOR.
uint16_t Crc16Xmodem(const uint8_t* _data, size_t _count, uint16_t _initial);
uint16_t Crc16Xmodem(const QByteArray& _data, uint16_t _initial = 0);
// Raw: over the text's ANSI bytes; otherwise the text is hexadecimal digits.
uint16_t Crc16XmodemOfText(const QString& _text, bool _raw);
// Reflected CRC-16 of polynomial 0x8005 over the text's ANSI bytes; chainable.
uint16_t Crc16Reflected(const QString& _text, uint16_t _initial);
// CRC-8, polynomial 0xD5, MSB first, no reflection, no final XOR.
uint8_t Crc8(const uint8_t* _data, uint16_t _count, uint8_t _initial);
// Over the text's UTF-8 bytes; empty for a text of more than 65,535 bytes.
std::optional<uint8_t> Crc8OfText(const QString& _text);
