/*
 * Builds and reads the 16-byte plain relay records. Frame lays down the bracket frame and the
 * type, Addressed adds the counter and the two identifiers, and each builder fills the fixed
 * fields of its record type. BuildMessage splits data into short and long messages, and
 * BuildPackets splits text into module packets. Counters come in as callbacks or references, so
 * the caller keeps their state.
 */
#include "transports/central/qorrecord.h"

#include "core/packetrecognizer.h"

#include <cstdlib>

namespace QorRecord {

namespace {

QByteArray Frame(uint8_t _type)
{
    // The block is zero-filled, so every byte that no builder sets stays 0.
    QByteArray plain(c_PlainSize, '\0');
    plain[0] = '[';
    plain[1] = char(_type);
    plain[15] = ']';
    return plain;
}

void PutIdentifier(QByteArray& _plain, int _offset, uint32_t _identifier)
{
    // High byte first: for example, 0x123456 is written as 12 34 56.
    _plain[_offset] = char((_identifier >> 16) & 0xFF);
    _plain[_offset + 1] = char((_identifier >> 8) & 0xFF);
    _plain[_offset + 2] = char(_identifier & 0xFF);
}

QByteArray Addressed(uint8_t _type, uint8_t _counter, uint32_t _sender, uint32_t _addressee)
{
    QByteArray plain = Frame(_type);
    plain[2] = char(_counter);
    PutIdentifier(plain, 3, _sender);
    PutIdentifier(plain, 6, _addressee);
    plain[9] = 0x01;
    return plain;
}

void AppendLongMessage(QList<QByteArray>& _records, const QByteArray& _data, uint32_t _sender,
    uint32_t _addressee, const std::function<uint8_t()>& _nextCounter)
{
    const int total = int(_data.size());
    QByteArray first = Addressed(rtLongFirst, _nextCounter(), _sender, _addressee);
    // A single byte is enough here because BuildMessage passes at most c_LongMax (242) bytes.
    first[10] = char(total);
    for (int i = 0; i < c_LongFirstData && i < total; ++i)
        first[11 + i] = _data[i];
    _records.append(first);
    // Example: for 30 bytes, the first record takes bytes 0-3; at 4, the 26 remaining bytes exceed
    // 13, so a middle record takes bytes 4-16; at 17, 13 remain, so a last record takes bytes
    // 17-29. Middle and last records carry no counter or identifiers.
    for (int at = c_LongFirstData; at < total; at += c_LongNextData) {
        QByteArray next = Frame(total - at > c_LongNextData ? rtLongMiddle : rtLongLast);
        for (int i = 0; i < c_LongNextData && at + i < total; ++i)
            next[2 + i] = _data[at + i];
        _records.append(next);
    }
}

void AppendShortMessage(QList<QByteArray>& _records, const QByteArray& _data, uint32_t _sender,
    uint32_t _addressee, const std::function<uint8_t()>& _nextCounter)
{
    QByteArray record = Addressed(rtShort, _nextCounter(), _sender, _addressee);
    // Any of the five data bytes beyond the data stay zero.
    for (int i = 0; i < c_ShortMax && i < _data.size(); ++i)
        record[10 + i] = _data[i];
    _records.append(record);
}

} // namespace

QByteArray UserKey(const QByteArray& _systemKey, uint32_t _ownIdentifier)
{
    QByteArray key = _systemKey;
    // A key of the wrong size gives an empty key rather than a partly replaced one.
    if (key.size() != c_PlainSize)
        return QByteArray();
    PutIdentifier(key, 0, _ownIdentifier);
    PutIdentifier(key, 13, _ownIdentifier);
    return key;
}

uint8_t CheckByte(const QByteArray& _authValue, uint32_t _checkMask)
{
    int32_t sum = 0;
    // Byte 0 of the authentication value is left out of the sum.
    for (int i = 1; i <= 4 && i < _authValue.size(); ++i)
        sum += uint8_t(_authValue.at(i));
    // Example: bytes 1-4 of 1, 2, 3, 4 sum to 10; with mask 0xFFFFFFFF the result is ~10 = -11,
    // whose magnitude is 11, giving 0x0B.
    const int32_t mixed = int32_t(uint32_t(sum) ^ _checkMask);
    // The absolute value of the smallest number is itself, as the server computes it.
    const uint32_t magnitude = mixed < 0 ? uint32_t(0) - uint32_t(mixed) : uint32_t(mixed);
    return uint8_t(magnitude & 0xFF);
}

QByteArray BuildAuthentication(uint8_t _counter, uint32_t _ownIdentifier, uint32_t _remoteIdentifier,
    const QByteArray& _authValue, uint32_t _checkMask)
{
    QByteArray plain = Frame(rtAuthentication);
    plain[2] = char(_counter);
    PutIdentifier(plain, 3, _ownIdentifier);
    PutIdentifier(plain, 6, _remoteIdentifier);
    for (int i = 0; i < 5 && i < _authValue.size(); ++i)
        plain[9 + i] = _authValue[i];
    plain[14] = char(CheckByte(_authValue, _checkMask));
    return plain;
}

QByteArray BuildChallengeAnswer(uint8_t _counter, uint32_t _ownIdentifier, const QByteArray& _challenge)
{
    QByteArray plain = Frame(rtChallengeAnswer);
    plain[2] = char(_counter);
    PutIdentifier(plain, 3, _ownIdentifier);
    // Byte 14 of the challenge goes to byte 9, and so on down to byte 9, which goes to byte 14.
    for (int i = 0; i < 6; ++i)
        plain[9 + i] = _challenge.at(14 - i);
    return plain;
}

QByteArray BuildTestReport(uint8_t _counter, uint32_t _ownIdentifier, const std::array<uint8_t, 3>& _random)
{
    QByteArray plain = Frame(rtTestReport);
    plain[2] = char(_counter);
    PutIdentifier(plain, 3, _ownIdentifier);
    plain[9] = 0x02;
    plain[10] = 0x02;
    plain[11] = 0x05;
    for (int i = 0; i < 3; ++i)
        plain[12 + i] = char(_random[size_t(i)]);
    return plain;
}

QByteArray BuildChallenge(const std::array<uint8_t, 6>& _challenge)
{
    QByteArray plain = Frame(rtChallenge);
    for (int i = 0; i < 6; ++i)
        plain[9 + i] = char(_challenge[size_t(i)]);
    return plain;
}

QByteArray BuildAcknowledgement()
{
    return Frame(rtAcknowledgement);
}

QByteArray BuildRefusal(bool _block)
{
    QByteArray plain = Frame(rtRefusal);
    if (_block)
        plain[9] = char(c_BlockMark);
    return plain;
}

QList<QByteArray> BuildMessage(const QByteArray& _data, uint32_t _sender, uint32_t _addressee,
    const std::function<uint8_t()>& _nextCounter)
{
    QList<QByteArray> records;
    // Empty data yields no records and draws no counter.
    if (_data.isEmpty())
        return records;
    if (_data.size() <= c_ShortMax) {
        AppendShortMessage(records, _data, _sender, _addressee, _nextCounter);
        return records;
    }
    // Example: 500 bytes become long messages of 242, 242 and 16 bytes. 487 bytes become two long
    // messages of 242 bytes and a 3-byte short one.
    for (qsizetype at = 0; at < _data.size(); at += c_LongMax) {
        const QByteArray piece = _data.mid(at, c_LongMax);
        if (piece.size() > c_ShortMax)
            AppendLongMessage(records, piece, _sender, _addressee, _nextCounter);
        else
            AppendShortMessage(records, piece, _sender, _addressee, _nextCounter);
    }
    return records;
}

QByteArray BuildPackets(
    uint16_t _index, const QByteArray& _text, const std::function<uint8_t()>& _nextWriteCounter)
{
    QByteArray packets;
    // Example: a 40-byte text becomes three packets of 16, 16 and 8 bytes, each taking a new
    // counter.
    for (qsizetype at = 0; at < _text.size(); at += TPacketRecognizer::c_MaxPayload)
        packets += TPacketRecognizer::BuildPacket(
            _nextWriteCounter(), _index, _text.mid(at, TPacketRecognizer::c_MaxPayload));
    return packets;
}

uint32_t Identifier(const QByteArray& _plain, int _offset)
{
    return (uint32_t(uint8_t(_plain.at(_offset))) << 16) | (uint32_t(uint8_t(_plain.at(_offset + 1))) << 8)
        | uint32_t(uint8_t(_plain.at(_offset + 2)));
}

bool IsFramed(const QByteArray& _plain)
{
    return _plain.size() == c_PlainSize && _plain.at(0) == '[' && _plain.at(15) == ']';
}

uint8_t NextRecordCounter(uint8_t& _counter)
{
    const uint8_t value = _counter;
    // After 255 the counter wraps to 1, so 0 is handed out only when it is the starting value.
    _counter = value == 255 ? 1 : uint8_t(value + 1);
    return value;
}

uint8_t NextPacketCounter(uint8_t& _counter)
{
    const uint8_t value = _counter;
    // At 254 or above the counter goes back to 1.
    _counter = value >= 254 ? 1 : uint8_t(value + 1);
    return value;
}

} // namespace QorRecord
