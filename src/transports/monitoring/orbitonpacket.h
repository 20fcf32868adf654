#pragma once

#include "transports/monitoring/orbitonkeys.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

// The monitoring server's text packets, both directions:
//   KEY=VALUE#KEY=VALUE#...CRC=<tag>##
// The tag is one AES-128 block (32 upper-case hexadecimal digits) that carries
// the items' check value, the packet counter and the session; its key is made
// of the check value and the agreed tag key, so a packet whose items were
// changed does not decipher to its own check value.
namespace OrbitonPacket {

inline constexpr char c_NoSession[] = "00000000";
// Command text carried by one REM item.
inline constexpr qsizetype c_DataPieceSize = 240;

using TItem = std::pair<QString, QString>;

// The check value over the KEY=VALUE pieces of a text; the text after the
// last "#" (an outgoing payload's empty end, a received packet's CRC item) and
// any CRC item are left out.
uint16_t CrcValue(const QString& _text, uint16_t _seed);
// The 16-byte key of a tag whose check value is _crc.
QByteArray TagKey(uint16_t _crc, const TOrbitonKeys& _keys);
// The tag of a payload, as 32 upper-case hexadecimal digits; _session is 8
// hexadecimal digits.
QString BuildCrcTag(const QString& _payload, uint16_t _counter, const QString& _session,
    const TOrbitonKeys& _keys, uint8_t _random);
// payload + "CRC=" + tag + "##", as the UTF-8 bytes that go on the wire.
QByteArray Build(const QString& _payload, uint16_t _counter, const QString& _session,
    const TOrbitonKeys& _keys, uint8_t _random);

struct TTag
{
    uint16_t Counter = 0;
    // 8 upper-case hexadecimal digits.
    QString Session;
};

// The tag of a received packet (its text before "##"), when the packet ends
// with "#CRC=" and 32 hexadecimal digits and the tag deciphers to the packet's
// check value; none otherwise.
std::optional<TTag> CheckCrcTag(const QString& _packet, const TOrbitonKeys& _keys);

// The KEY=VALUE items of a packet in order, the CRC item left out; pieces
// without "=" are skipped.
QList<TItem> Items(const QString& _packet);
// The value of the first item named _key.
std::optional<QString> Value(const QList<TItem>& _items, const QString& _key);

// The packet as a log line may show it: the module's data (REM) stands as
// its size, since the command text it carries is logged in clear, and masked,
// where it is written and read.
QString ForLog(const QString& _packet);

// Cuts a received byte stream at every "##". Bytes are kept until a whole
// packet has arrived, so a packet may come in any number of pieces and
// several in one.
class TSplitter
{
public:
    explicit TSplitter(qsizetype _capacity)
        : m_Capacity(_capacity)
    { }
    // False when the bytes not yet making a packet would exceed the capacity;
    // the buffer is then emptied and the stream can no longer be trusted.
    bool Append(const QByteArray& _bytes);
    // The next whole packet (without "##"), decoded from UTF-8.
    std::optional<QString> Next();
    void Clear() { m_Buffer.clear(); }
    qsizetype Buffered() const { return m_Buffer.size(); }

private:
    const qsizetype m_Capacity;
    QByteArray m_Buffer;
};

} // namespace OrbitonPacket
