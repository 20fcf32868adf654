#include "core/debuglinedecoder.h"

#include "common/aesecbcipher.h"
#include "common/ansi.h"
#include "core/logger.h"

#include <optional>

namespace {

const QString c_Marker = QStringLiteral("@@ ");
const QString c_ColumnMarker = QStringLiteral(" | @@ ");
const QString c_DebugColumn = QStringLiteral("Debug  | ");
// "hh:nn:ss:zzz | Type   | Sender (45) | message"
constexpr qsizetype c_TypeColumn = 15;
constexpr qsizetype c_MessageColumn = c_TypeColumn + 6 + 3 + 45 + 3;
constexpr qsizetype c_BlockSize = 16;

bool IsUpperHexDigit(QChar _c)
{
    return _c.isDigit() || (_c >= QLatin1Char('A') && _c <= QLatin1Char('F'));
}

// The position of the enciphered message's marker, or nothing when the line
// holds none.
std::optional<qsizetype> MarkerPosition(QStringView _line)
{
    qsizetype position = 0;
    if (_line.startsWith(c_Marker)) {
        position = 0;
    } else if (_line.mid(c_TypeColumn, c_DebugColumn.size()) == c_DebugColumn
        && _line.mid(c_MessageColumn - 3, c_ColumnMarker.size()) == c_ColumnMarker) {
        position = c_MessageColumn;
    } else {
        return std::nullopt;
    }
    const QStringView hex = _line.mid(position + c_Marker.size());
    if (hex.size() % (2 * c_BlockSize) != 0)
        return std::nullopt;
    for (QChar c : hex)
        if (!IsUpperHexDigit(c))
            return std::nullopt;
    return position;
}

// What the logger enciphers: a text's code-page bytes, zero-filled to the
// block end. Deciphered under another key the blocks are noise, which shows
// as control characters, a zero inside the text, or a fill that is no fill.
bool IsEncipheredText(const QByteArray& _plain)
{
    qsizetype end = _plain.size();
    while (end > 0 && _plain.at(end - 1) == '\0')
        --end;
    // The fill is shorter than a block: an empty text has no block at all.
    if (_plain.size() - end >= c_BlockSize)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(_plain.at(i));
        const bool control = (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
        // The five bytes the code page leaves unassigned.
        const bool unassigned = byte == 0x81 || byte == 0x83 || byte == 0x88 || byte == 0x90 || byte == 0x98;
        if (control || unassigned)
            return false;
    }
    return true;
}

} // namespace

TDebugLineDecoder::TDebugLineDecoder(const QByteArray& _key)
    : m_Cipher(std::make_unique<TAesEcbCipher>(_key, false))
{ }

TDebugLineDecoder::~TDebugLineDecoder() = default;

TDebugLineDecoder::TLineKind TDebugLineDecoder::Decode(QStringView _line, QString& _decoded)
{
    const std::optional<qsizetype> position = MarkerPosition(_line);
    if (!position) {
        _decoded = _line.toString();
        return lkPlain;
    }
    const QStringView hex = _line.mid(*position + c_Marker.size());
    QByteArray plain;
    if (!hex.isEmpty()) {
        plain = m_Cipher->Run(QByteArray::fromHex(hex.toLatin1()));
        if (plain.isEmpty() || !IsEncipheredText(plain)) {
            _decoded = _line.toString();
            return lkUndeciphered;
        }
        const qsizetype end = plain.indexOf('\0');
        if (end >= 0)
            plain.truncate(end);
    }
    _decoded = _line.left(*position).toString() + ReplaceLfCrForLog(FromAnsi(plain));
    return lkDeciphered;
}

QString DecodeDebugLines(const QString& _text, const QByteArray& _key)
{
    TDebugLineDecoder decoder(_key);
    QString decoded;
    decoded.reserve(_text.size());
    qsizetype lineFirst = 0;
    QString line;
    while (lineFirst < _text.size()) {
        qsizetype lineEnd = lineFirst;
        while (lineEnd < _text.size() && _text.at(lineEnd) != QLatin1Char('\r')
            && _text.at(lineEnd) != QLatin1Char('\n')) {
            ++lineEnd;
        }
        qsizetype breakEnd = lineEnd;
        while (breakEnd < _text.size()
            && (_text.at(breakEnd) == QLatin1Char('\r') || _text.at(breakEnd) == QLatin1Char('\n'))) {
            ++breakEnd;
        }
        decoder.Decode(QStringView(_text).mid(lineFirst, lineEnd - lineFirst), line);
        decoded += line;
        decoded += QStringView(_text).mid(lineEnd, breakEnd - lineEnd);
        lineFirst = breakEnd;
    }
    return decoded;
}
