/*
 * Builds and parses the datagram layouts that the header describes. Authentication and disconnect
 * datagrams share one 18-byte shape: Control builds it and IsControl recognises it. A data
 * datagram puts a 4-byte plain header before the payload, enciphers the whole with AesEncryptCbc
 * under the link key, and adds two clear noise bytes in front. Parsing reverses these steps and
 * checks sizes at each one, returning nullopt on any mismatch.
 */
#include "transports/udp/udpdatagram.h"

#include "common/aes.h"

namespace UdpDatagram {

namespace {

constexpr char c_AuthenticationType = 0x01;
constexpr char c_DisconnectType = 0x02;

QByteArray Control(char _type, const QByteArray& _body)
{
    // A body that is not exactly 16 bytes yields an empty array; for example, a 15-byte key gives
    // no request at all.
    if (_body.size() != c_KeySize)
        return {};
    QByteArray result;
    result.reserve(c_ControlSize);
    result.append(_type);
    result.append('\0');
    result.append(_body);
    return result;
}

bool IsControl(const QByteArray& _datagram, char _type)
{
    // An 18-byte data datagram cannot match, because its first byte is an outer noise byte of at
    // least c_DataNoiseLowest (5).
    return _datagram.size() == c_ControlSize && _datagram.at(0) == _type && _datagram.at(1) == '\0';
}

} // namespace

bool HasProtocolSize(qsizetype _size)
{
    // For example, 18 and 34 pass, while 2 (below the control size) and 20 (20 - 2 = 18, not a
    // multiple of 16) fail.
    return _size >= c_ControlSize && (_size - c_HeaderSize) % 16 == 0;
}

QByteArray BuildAuthenticationRequest(const QByteArray& _toolKey)
{
    return Control(c_AuthenticationType, _toolKey);
}

QByteArray BuildAuthenticationReply(const QByteArray& _linkKey, const QByteArray& _toolKey)
{
    if (_linkKey.size() != c_KeySize)
        return {};
    // Control accepts the ciphertext only if it is exactly 16 bytes; otherwise the reply comes
    // back empty.
    return Control(c_AuthenticationType, AesEncryptCbc(_linkKey, _toolKey));
}

QByteArray BuildDisconnectNotice(const QByteArray& _filler)
{
    return Control(c_DisconnectType, _filler);
}

QByteArray DataPlaintext(const QByteArray& _payload, const TDataNoise& _noise)
{
    // BuildData caps the payload at c_MaxPayloadSize (65500), which fits in these 16 bits.
    const auto length = static_cast<uint16_t>(_payload.size());
    QByteArray plain;
    // The extra 15 bytes leave room to fill up to the next 16-byte boundary.
    plain.reserve(c_PlainHeaderSize + _payload.size() + 15);
    plain.append(static_cast<char>(_noise.Inner[0]));
    plain.append(static_cast<char>(_noise.Inner[1]));
    // Little-endian: a 300-byte payload gives 0x2C and then 0x01.
    plain.append(static_cast<char>(length & 0xFF));
    plain.append(static_cast<char>(length >> 8));
    plain.append(_payload);
    return plain;
}

QByteArray BuildData(const QByteArray& _payload, const QByteArray& _linkKey, const TDataNoise& _noise)
{
    if (_linkKey.size() != c_KeySize || _payload.size() > c_MaxPayloadSize)
        return {};
    const QByteArray cipher = AesEncryptCbc(DataPlaintext(_payload, _noise), _linkKey);
    // A failed encipherment also yields an empty datagram rather than a bare header.
    if (cipher.isEmpty())
        return {};
    QByteArray result;
    result.reserve(c_HeaderSize + cipher.size());
    result.append(static_cast<char>(_noise.Outer[0]));
    result.append(static_cast<char>(_noise.Outer[1]));
    result.append(cipher);
    return result;
}

bool IsAuthentication(const QByteArray& _datagram)
{
    return IsControl(_datagram, c_AuthenticationType);
}

bool IsDisconnectNotice(const QByteArray& _datagram)
{
    return IsControl(_datagram, c_DisconnectType);
}

std::optional<QByteArray> ParseAuthenticationRequest(const QByteArray& _datagram)
{
    if (!IsAuthentication(_datagram))
        return std::nullopt;
    // The 16 bytes after the two-byte header are the tool's key.
    return _datagram.mid(c_HeaderSize);
}

std::optional<QByteArray> ParseAuthenticationReply(const QByteArray& _datagram, const QByteArray& _toolKey)
{
    if (!IsAuthentication(_datagram))
        return std::nullopt;
    // Only a decipherment of exactly 16 bytes counts as a link key.
    QByteArray linkKey = AesDecryptCbc(_datagram.mid(c_HeaderSize), _toolKey);
    if (linkKey.size() != c_KeySize)
        return std::nullopt;
    return linkKey;
}

std::optional<QByteArray> ParseData(const QByteArray& _datagram, const QByteArray& _linkKey)
{
    if (!HasProtocolSize(_datagram.size()))
        return std::nullopt;
    const QByteArray plain = AesDecryptCbc(_datagram.mid(c_HeaderSize), _linkKey);
    if (plain.size() < c_PlainHeaderSize)
        return std::nullopt;
    // Reassembles the little-endian length from plaintext bytes 2 and 3.
    const qsizetype length
        = static_cast<uint8_t>(plain.at(2)) | (qsizetype(static_cast<uint8_t>(plain.at(3))) << 8);
    // For example, 32 deciphered bytes with a length of 30 are rejected (4 + 30 > 32); a length of
    // 20 returns bytes 4 to 23, and the fill after them is ignored.
    if (c_PlainHeaderSize + length > plain.size())
        return std::nullopt;
    return plain.mid(c_PlainHeaderSize, length);
}

} // namespace UdpDatagram
