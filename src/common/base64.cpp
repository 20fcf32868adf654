/*
 * Encodes and decodes standard base64, with a decode table built at compile time from the
 * alphabet. Both directions refuse text longer than 65,535 characters before doing any work.
 */
#include "common/base64.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr qsizetype c_MaxLength = std::numeric_limits<uint16_t>::max();
constexpr char c_Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t c_Invalid = -1;
constexpr int8_t c_Pad = -2;

// Every byte maps to c_Invalid, each alphabet character to its 6-bit value, and '=' to c_Pad.
constexpr std::array<int8_t, 256> MakeDecodeTable()
{
    std::array<int8_t, 256> table {};
    for (auto& entry : table)
        entry = c_Invalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(c_Alphabet[i])] = static_cast<int8_t>(i);
    table['='] = c_Pad;
    return table;
}
constexpr std::array<int8_t, 256> c_DecodeTable = MakeDecodeTable();

} // namespace

std::optional<QByteArray> Base64EncodeBytes(const QByteArray& _bytes)
{
    // 49,149 input bytes are the most whose encoding fits in 65,535 characters.
    if ((_bytes.size() + 2) / 3 * 4 > c_MaxLength)
        return std::nullopt;
    QByteArray result;
    result.reserve((_bytes.size() + 2) / 3 * 4);
    const auto* data = reinterpret_cast<const uint8_t*>(_bytes.constData());
    qsizetype i = 0;
    // Whole three-byte groups become four characters, six bits each, from the high end.
    for (; i + 2 < _bytes.size(); i += 3) {
        const uint32_t group = (uint32_t(data[i]) << 16) | (uint32_t(data[i + 1]) << 8) | data[i + 2];
        result.append(c_Alphabet[(group >> 18) & 0x3F]);
        result.append(c_Alphabet[(group >> 12) & 0x3F]);
        result.append(c_Alphabet[(group >> 6) & 0x3F]);
        result.append(c_Alphabet[group & 0x3F]);
    }
    const qsizetype rest = _bytes.size() - i;
    // One or two bytes left: "Ma" is group 0x4D6100, giving T, W, E and one '='; a single "M"
    // gives "TQ==".
    if (rest > 0) {
        uint32_t group = uint32_t(data[i]) << 16;
        if (rest == 2)
            group |= uint32_t(data[i + 1]) << 8;
        result.append(c_Alphabet[(group >> 18) & 0x3F]);
        result.append(c_Alphabet[(group >> 12) & 0x3F]);
        result.append(rest == 2 ? c_Alphabet[(group >> 6) & 0x3F] : '=');
        result.append('=');
    }
    return result;
}

std::optional<QByteArray> Base64DecodeBytes(const QByteArray& _text)
{
    if (_text.size() > c_MaxLength)
        return std::nullopt;
    // Integer division drops a trailing partial group.
    const qsizetype groups = _text.size() / 4;
    QByteArray result;
    result.reserve(groups * 3);
    for (qsizetype g = 0; g < groups; ++g) {
        int8_t values[4];
        for (int k = 0; k < 4; ++k)
            values[k] = c_DecodeTable[static_cast<uint8_t>(_text[g * 4 + k])];
        // The first two characters must be in the alphabet; the last two may also be '='.
        if (values[0] < 0 || values[1] < 0 || values[2] == c_Invalid || values[3] == c_Invalid)
            return std::nullopt;
        const bool padded = values[3] == c_Pad;
        // "xx=y" is no valid ending, and padding may only close the last group.
        if ((values[2] == c_Pad && !padded) || (padded && g + 1 != groups))
            return std::nullopt;
        uint32_t group = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12);
        // Each character adds six bits, and an output byte is written only once its eight bits are
        // in, so "TQ==" gives just 0x4D and "TWE=" gives 0x4D 0x61.
        result.append(static_cast<char>(group >> 16));
        if (values[2] == c_Pad)
            continue;
        group |= uint32_t(values[2]) << 6;
        result.append(static_cast<char>((group >> 8) & 0xFF));
        if (padded)
            continue;
        group |= uint32_t(values[3]);
        result.append(static_cast<char>(group & 0xFF));
    }
    return result;
}
