/*
 * Builds and checks the monitoring server's text packets, and cuts a received byte stream into
 * them. BuildCrcTag takes the check value from CrcValue and packs it into one block with the
 * counter, the session, the agreed tag and a random byte. It enciphers that block under TagKey,
 * whose first two bytes are the same check value, and Build appends the tag and "##". On receipt,
 * TSplitter yields packets without "##", and CheckCrcTag recomputes the check value, deciphers the
 * tag and accepts it only when the tag's first two bytes repeat that value. Items and Value then
 * read the KEY=VALUE pieces.
 */
#include "transports/monitoring/orbitonpacket.h"

#include "common/aes.h"
#include "common/crc.h"

namespace OrbitonPacket {

namespace {

const QString c_CrcItem = QStringLiteral("#CRC=");
constexpr qsizetype c_TagDigits = 32;

// True for a decimal digit or a letter A to F in either case.
bool IsUpperHex(QChar _ch)
{
    return (_ch >= u'0' && _ch <= u'9') || (_ch >= u'A' && _ch <= u'F') || (_ch >= u'a' && _ch <= u'f');
}

} // namespace

uint16_t CrcValue(const QString& _text, uint16_t _seed)
{
    // The last piece is dropped: for a payload ending in '#' it is the empty text after it, and
    // for a received packet it is the "CRC=..." item. Both ends therefore hash the same pieces,
    // e.g. "A=1#B=2#" and "A=1#B=2#CRC=..." both hash only A=1 and B=2.
    QStringList pieces = _text.split(u'#');
    pieces.removeLast();
    uint16_t value = _seed;
    for (const QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = piece.left(equals);
        if (key == u"CRC")
            continue;
        // Key and value are fed separately, so the '=' itself never enters the check value. An
        // empty text leaves no pieces and returns _seed unchanged.
        value = Crc16Reflected(key, value);
        value = Crc16Reflected(piece.mid(equals + 1), value);
    }
    return value;
}

QByteArray TagKey(uint16_t _crc, const TOrbitonKeys& _keys)
{
    QByteArray key;
    key.reserve(16);
    // The check value goes first, low byte before high byte, so the key differs for every check
    // value.
    key.append(char(_crc & 0xFF));
    key.append(char(_crc >> 8));
    key.append(_keys.TagKey.left(TOrbitonKeys::c_TagKeySize));
    return key;
}

QString BuildCrcTag(const QString& _payload, uint16_t _counter, const QString& _session,
    const TOrbitonKeys& _keys, uint8_t _random)
{
    const uint16_t crc = CrcValue(_payload, _keys.Seed);
    QByteArray plain;
    plain.reserve(16);
    plain.append(char(crc & 0xFF));
    plain.append(char(crc >> 8));
    // The counter is stored high byte first, the reverse of the check value's order; CheckCrcTag
    // reads it back the same way.
    plain.append(char(_counter >> 8));
    plain.append(char(_counter & 0xFF));
    QByteArray session = QByteArray::fromHex(_session.toLatin1());
    // The session always takes exactly four bytes: a shorter one is padded with zero bytes in
    // front, e.g. 12 34 becomes 00 00 12 34, and a longer one is cut to its first four.
    session = session.rightJustified(4, '\0', true);
    plain.append(session);
    plain.append(_keys.Tag.left(TOrbitonKeys::c_TagSize).leftJustified(TOrbitonKeys::c_TagSize, '\0'));
    plain.append(char(_random));
    return QString::fromLatin1(AesEncryptBlock(TagKey(crc, _keys), plain).toHex().toUpper());
}

QByteArray Build(const QString& _payload, uint16_t _counter, const QString& _session,
    const TOrbitonKeys& _keys, uint8_t _random)
{
    // The payload is expected to end with '#', so "CRC=" starts its own piece, which CrcValue and
    // Items both leave out.
    return (_payload + QStringLiteral("CRC=") + BuildCrcTag(_payload, _counter, _session, _keys, _random)
        + QStringLiteral("##"))
        .toUtf8();
}

std::optional<TTag> CheckCrcTag(const QString& _packet, const TOrbitonKeys& _keys)
{
    // The tag is read only once it is known to be there, whole, and last.
    const qsizetype at = _packet.indexOf(c_CrcItem);
    // The first "#CRC=" must be followed by exactly 32 characters up to the end, which rejects a
    // missing, short or trailing-extra tag before any deciphering.
    if (at < 0 || _packet.size() - (at + c_CrcItem.size()) != c_TagDigits)
        return std::nullopt;
    const QString digits = _packet.mid(at + c_CrcItem.size());
    for (const QChar ch : digits)
        if (!IsUpperHex(ch))
            return std::nullopt;
    const uint16_t crc = CrcValue(_packet, _keys.Seed);
    const QByteArray plain = AesDecryptBlock(TagKey(crc, _keys), QByteArray::fromHex(digits.toLatin1()));
    // Only a tag enciphered under the key built from this packet's own check value deciphers to
    // that check value in its first two bytes; changed items give a different key and fail here.
    if (plain.size() != 16 || uint8_t(plain.at(0)) != (crc & 0xFF) || uint8_t(plain.at(1)) != (crc >> 8))
        return std::nullopt;
    TTag tag;
    tag.Counter = uint16_t((uint8_t(plain.at(2)) << 8) | uint8_t(plain.at(3)));
    tag.Session = QString::fromLatin1(plain.mid(4, 4).toHex().toUpper());
    return tag;
}

QList<TItem> Items(const QString& _packet)
{
    QList<TItem> items;
    // Empty pieces, such as the ones around "##" or a trailing '#', are skipped. Duplicate keys
    // are all kept in order, and Value returns the first of them.
    for (const QString& piece : _packet.split(u'#', Qt::SkipEmptyParts)) {
        const qsizetype equals = piece.indexOf(u'=');
        if (equals < 0)
            continue;
        QString key = piece.left(equals);
        if (key == u"CRC")
            continue;
        items.append({ std::move(key), piece.mid(equals + 1) });
    }
    return items;
}

std::optional<QString> Value(const QList<TItem>& _items, const QString& _key)
{
    for (const TItem& item : _items)
        if (item.first == _key)
            return item.second;
    return std::nullopt;
}

QString ForLog(const QString& _packet)
{
    QStringList pieces = _packet.split(u'#');
    for (QString& piece : pieces)
        if (piece.startsWith(QStringLiteral("REM=")))
            piece = QStringLiteral("REM=(%1 characters)").arg(piece.size() - 4);
    return pieces.join(u'#');
}

bool TSplitter::Append(const QByteArray& _bytes)
{
    m_Buffer.append(_bytes);
    // Whole packets are taken first: only what cannot yet be one counts.
    const qsizetype lastEnd = m_Buffer.lastIndexOf("##");
    // Only the bytes after the last "##" count against the capacity, because complete packets
    // still waiting for Next are not limited. Example: "A=1##B" has its last "##" at 3, so open =
    // 6 - 5 = 1. With no "##" at all, the whole buffer counts.
    const qsizetype open = lastEnd < 0 ? m_Buffer.size() : m_Buffer.size() - (lastEnd + 2);
    if (open <= m_Capacity)
        return true;
    // The partial packet is discarded with everything else, so the next "##" cannot join a tail of
    // old bytes to new ones.
    m_Buffer.clear();
    return false;
}

std::optional<QString> TSplitter::Next()
{
    // The first terminator is taken, so packets come out in arrival order. The terminator is
    // removed with the packet, which leaves the buffer starting at the next one.
    const qsizetype end = m_Buffer.indexOf("##");
    if (end < 0)
        return std::nullopt;
    QString packet = QString::fromUtf8(m_Buffer.constData(), end);
    m_Buffer.remove(0, end + 2);
    return packet;
}

} // namespace OrbitonPacket
