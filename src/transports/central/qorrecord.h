#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The central server's relay records. On the wire each is 18 bytes: "{", one
// AES-128 block (ECB), "}". The plain block starts with "[" and the record
// type and ends with "]". Sender and addressee are 24-bit identifiers, high
// byte first. Pure functions only: the client's thread owns counters and keys.
namespace QorRecord {

constexpr int c_RecordSize = 18;
constexpr int c_PlainSize = 16;
// A message of at most this many bytes goes in one short record.
constexpr int c_ShortMax = 5;
// A long message announces its length in one byte.
constexpr int c_LongMax = 242;
// Data bytes of the first record of a long message, and of each further one.
constexpr int c_LongFirstData = 4;
constexpr int c_LongNextData = 13;

enum TRecordType : uint8_t {
    rtAuthentication = 0x00,
    rtChallenge = 0x03,
    rtTestReport = 0x05,
    rtChallengeAnswer = 0x13,
    rtAcknowledgement = 0x15,
    rtRefusal = 0x16,
    rtShort = 0x2E,
    rtLongFirst = 0x6E,
    rtLongMiddle = 0x7E,
    rtLongLast = 0x3E
};

// The refusal's byte 9 when the server blocks the tool for good.
constexpr uint8_t c_BlockMark = 0xFE;

// The system key with bytes 0-2 and 13-15 replaced by the own identifier's
// three bytes (high first, both times).
QByteArray UserKey(const QByteArray& _systemKey, uint32_t _ownIdentifier);
// Sum of the authentication value's bytes 1-4, XOR the mask, the absolute
// value as a signed 32-bit number, its low 8 bits.
uint8_t CheckByte(const QByteArray& _authValue, uint32_t _checkMask);

QByteArray BuildAuthentication(uint8_t _counter, uint32_t _ownIdentifier, uint32_t _remoteIdentifier,
    const QByteArray& _authValue, uint32_t _checkMask);
// The challenge's bytes 9-14 in reverse order.
QByteArray BuildChallengeAnswer(uint8_t _counter, uint32_t _ownIdentifier, const QByteArray& _challenge);
QByteArray BuildTestReport(uint8_t _counter, uint32_t _ownIdentifier, const std::array<uint8_t, 3>& _random);
// The server's side: a challenge of six bytes, an acknowledgement, a refusal.
QByteArray BuildChallenge(const std::array<uint8_t, 6>& _challenge);
QByteArray BuildAcknowledgement();
QByteArray BuildRefusal(bool _block);

// The plain records that carry one message: a short record for up to five
// bytes, one long message (first, middle and last records) for up to 242, and
// longer data as consecutive pieces of 242 bytes, each sent as a long message
// (a rest of five bytes or fewer as a short one). _nextCounter gives the
// counter of each short and first record.
QList<QByteArray> BuildMessage(const QByteArray& _data, uint32_t _sender, uint32_t _addressee,
    const std::function<uint8_t()>& _nextCounter);

// The module protocol's 24-byte packets of a text, 16 bytes each;
// _nextWriteCounter gives each packet's counter.
QByteArray BuildPackets(
    uint16_t _index, const QByteArray& _text, const std::function<uint8_t()>& _nextWriteCounter);

// Fields of a plain record.
inline uint8_t Type(const QByteArray& _plain)
{
    return uint8_t(_plain.at(1));
}
uint32_t Identifier(const QByteArray& _plain, int _offset);
// Whether a deciphered block has the plain record's frame.
bool IsFramed(const QByteArray& _plain);

// The counters as the records carry them: the record counter runs 0, 1, ...,
// 255, then 1 again; the packet counter 1 ... 254, never 0 or 255.
uint8_t NextRecordCounter(uint8_t& _counter);
uint8_t NextPacketCounter(uint8_t& _counter);

} // namespace QorRecord
