#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>

// The datagrams exchanged with the module in direct IP mode, built and parsed
// the same way by the tool and by the simulated module. Every function is pure:
// the random bytes a datagram carries are passed in, so a frame can be checked
// byte for byte.
//
//   authentication request  01 00 + the tool's key in clear (18 bytes)
//   authentication reply    01 00 + the link key enciphered under the tool's key
//   disconnect notice       02 00 + 16 filler bytes
//   data                    two noise bytes (5 to 254) + AES-128-CBC (zero vector)
//                           under the link key of: two noise bytes, the payload
//                           length (16 bits, little-endian), the payload, zero fill
namespace UdpDatagram {

constexpr qsizetype c_KeySize = 16;
constexpr qsizetype c_HeaderSize = 2;
constexpr qsizetype c_ControlSize = c_HeaderSize + c_KeySize;
constexpr qsizetype c_PlainHeaderSize = 4;
// The largest datagram IPv4 carries is 65507 bytes: 2 + 4094 blocks of 16 bytes.
constexpr qsizetype c_MaxPayloadSize = 4094 * 16 - c_PlainHeaderSize;
// Outer noise bytes stay clear of the control datagrams' first byte.
constexpr uint8_t c_DataNoiseLowest = 5;
constexpr uint8_t c_NoiseHighest = 254;

// The random bytes of one data datagram.
struct TDataNoise
{
    uint8_t Outer[2] = {};
    uint8_t Inner[2] = {};
};

// 2 + 16 n bytes with n >= 1; anything else is not part of the protocol.
bool HasProtocolSize(qsizetype _size);

// Empty when the key is not 16 bytes.
QByteArray BuildAuthenticationRequest(const QByteArray& _toolKey);
QByteArray BuildAuthenticationReply(const QByteArray& _linkKey, const QByteArray& _toolKey);
// Empty when the filler is not 16 bytes.
QByteArray BuildDisconnectNotice(const QByteArray& _filler);
// Empty when the key is not 16 bytes or the payload exceeds c_MaxPayloadSize.
QByteArray BuildData(const QByteArray& _payload, const QByteArray& _linkKey, const TDataNoise& _noise);
// The plaintext of a data datagram before enciphering (logged by the tool).
QByteArray DataPlaintext(const QByteArray& _payload, const TDataNoise& _noise);

bool IsAuthentication(const QByteArray& _datagram);
bool IsDisconnectNotice(const QByteArray& _datagram);
// The tool's key of an authentication request.
std::optional<QByteArray> ParseAuthenticationRequest(const QByteArray& _datagram);
// The link key of an authentication reply.
std::optional<QByteArray> ParseAuthenticationReply(const QByteArray& _datagram, const QByteArray& _toolKey);
// The payload of a data datagram; nothing when the size is wrong or the
// announced length passes the end of the deciphered data.
std::optional<QByteArray> ParseData(const QByteArray& _datagram, const QByteArray& _linkKey);

} // namespace UdpDatagram
