#include "core/debuglinedecoder.h"

#include "common/aesecbcipher.h"
#include "common/pincipher.h"
#include "core/logger.h"

#include <QStringView>

#include <optional>

namespace {

const QString c_Marker = QStringLiteral("@@ ");
const QString c_ColumnMarker = QStringLiteral(" | @@ ");
const QString c_DebugColumn = QStringLiteral("Debug  | ");
// "hh:nn:ss:zzz | Type   | Sender (45) | message"
constexpr qsizetype c_TypeColumn = 15;
constexpr qsizetype c_MessageColumn = c_TypeColumn + 6 + 3 + 45 + 3;

bool IsUpperHexDigit(QChar _c)
{
    return _c.isDigit() || (_c >= QLatin1Char('A') && _c <= QLatin1Char('F'));
}

// The clear text of one line's message, or nothing when the line holds none.
std::optional<QString> DecodeLine(QStringView _line, TAesEcbCipher& _cipher, qsizetype& _markerPos)
{
    if (_line.startsWith(c_Marker)) {
        _markerPos = 0;
    } else if (_line.mid(c_TypeColumn, c_DebugColumn.size()) == c_DebugColumn
        && _line.mid(c_MessageColumn - 3, c_ColumnMarker.size()) == c_ColumnMarker) {
        _markerPos = c_MessageColumn;
    } else {
        return std::nullopt;
    }
    const qsizetype hexFirst = _markerPos + c_Marker.size();
    const QStringView hex = _line.mid(hexFirst);
    if (hex.size() % 32 != 0) {
        return std::nullopt;
    }
    for (QChar c : hex) {
        if (!IsUpperHexDigit(c)) {
            return std::nullopt;
        }
    }
    if (hex.isEmpty()) {
        return QString();
    }
    std::optional<QString> clear = PinCipherDecrypt(hex.toString(), _cipher);
    if (!clear) {
        return std::nullopt;
    }
    // The enciphered form carries zero bytes up to the block end.
    while (clear->endsWith(QChar(0))) {
        clear->chop(1);
    }
    return ReplaceLfCrForLog(*clear);
}

} // namespace

QString DecodeDebugLines(const QString& _text, const QByteArray& _key)
{
    TAesEcbCipher cipher(_key, false);
    QString decoded;
    decoded.reserve(_text.size());
    qsizetype lineFirst = 0;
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
        const QStringView line = QStringView(_text).mid(lineFirst, lineEnd - lineFirst);
        qsizetype markerPos = 0;
        if (const std::optional<QString> clear = DecodeLine(line, cipher, markerPos)) {
            decoded += line.left(markerPos);
            decoded += *clear;
        } else {
            decoded += line;
        }
        decoded += QStringView(_text).mid(lineEnd, breakEnd - lineEnd);
        lineFirst = breakEnd;
    }
    return decoded;
}
