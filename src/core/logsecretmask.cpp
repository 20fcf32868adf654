/*
 * Replaces the values of secret settings in log text with "***". Two scanners collect [first,
 * last) ranges. The first handles "KEY=value", where the text before '=' ends with a secret key.
 * The second handles table rows that follow a GPRS:APNk or IPCn:CFG group name, where the key just
 * before a '^' names a secret column. A value ends at a line break or at one of ~ # | >.
 * MaskLogSecrets sorts the ranges, skips any that start inside one already masked, and rebuilds
 * the text.
 */
#include "core/logsecretmask.h"

#include <QStringView>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using TRange = std::pair<qsizetype, qsizetype>; // [first, last)

const QString c_Mask = QStringLiteral("***");

bool IsValueEnd(QChar _c)
{
    switch (_c.unicode()) {
    case '\r':
    case '\n':
    case '~':
    case '#':
    case '|':
    case '>':
        return true;
    default:
        return false;
    }
}

bool IsKeyChar(QChar _c)
{
    return (_c >= QLatin1Char('A') && _c <= QLatin1Char('Z'))
        || (_c >= QLatin1Char('a') && _c <= QLatin1Char('z')) || _c.isDigit() || _c == QLatin1Char('_')
        || _c == QLatin1Char('.');
}

qsizetype ValueEnd(const QString& _text, qsizetype _first)
{
    qsizetype last = _first;
    while (last < _text.size() && !IsValueEnd(_text.at(last))) {
        ++last;
    }
    return last;
}

// True when _before ends with _head, one or more digits, then _tail.
bool EndsWithNumberedKey(QStringView _before, QStringView _head, QStringView _tail)
{
    if (!_before.endsWith(_tail)) {
        return false;
    }
    _before.chop(_tail.size());
    // Digits are counted back from the end: for "GPRS:APN12.PW", once ".PW" is chopped, 2 digits
    // are found, and the head then matches.
    qsizetype digits = 0;
    while (digits < _before.size() && _before.at(_before.size() - 1 - digits).isDigit()) {
        ++digits;
    }
    if (digits == 0) {
        return false;
    }
    _before.chop(digits);
    return _before.endsWith(_head);
}

bool IsSecretProperty(QStringView _before)
{
    // A suffix match: the text before '=' may hold anything in front of the key.
    static const char* const plainKeys[] = { "PERM:AP1", "PERM:AP2", "PERM:APC1", "PERM:APC2", "SRCAUTH" };
    for (const char* key : plainKeys) {
        if (_before.endsWith(QLatin1StringView(key))) {
            return true;
        }
    }
    return EndsWithNumberedKey(_before, u"GPRS:APN", u".PW")
        || EndsWithNumberedKey(_before, u"GPRS:APN", u".PIN")
        || EndsWithNumberedKey(_before, u"GPRS:APN", u".PIN.DISPLAY")
        || EndsWithNumberedKey(_before, u"IPC", u":CFG.CRK");
}

void CollectPropertyValues(const QString& _text, std::vector<TRange>& _ranges)
{
    // Every '=' is tried, each against the whole text before it, so in "A=1 SRCAUTH=x" only the
    // second value is collected.
    for (qsizetype eq = _text.indexOf(QLatin1Char('=')); eq >= 0;
         eq = _text.indexOf(QLatin1Char('='), eq + 1)) {
        if (IsSecretProperty(QStringView(_text).left(eq))) {
            _ranges.emplace_back(eq + 1, ValueEnd(_text, eq + 1));
        }
    }
}

// Length of a "GPRS:APNk" or "IPCn:CFG" group name starting at _pos that is not
// part of a longer key (a following "." makes it a property key), or 0.
qsizetype GroupLength(QStringView _text, qsizetype _pos, bool& _isApn)
{
    QStringView rest = _text.mid(_pos);
    qsizetype length = 0;
    if (rest.startsWith(u"GPRS:APN")) {
        length = 8;
        _isApn = true;
    } else if (rest.startsWith(u"IPC")) {
        length = 3;
        _isApn = false;
    } else {
        return 0;
    }
    // "IPC3:CFG" gives 8. "IPC3:CFG.CRK" gives 0, because the '.' makes it a property key that
    // CollectPropertyValues handles.
    const qsizetype digitsFirst = length;
    while (length < rest.size() && rest.at(length).isDigit()) {
        ++length;
    }
    if (length == digitsFirst) {
        return 0;
    }
    if (!_isApn) {
        if (!rest.mid(length).startsWith(u":CFG")) {
            return 0;
        }
        length += 4;
    }
    if (length < rest.size() && IsKeyChar(rest.at(length))) {
        return 0;
    }
    return length;
}

void CollectTableValues(const QString& _text, std::vector<TRange>& _ranges)
{
    const QStringView text(_text);
    qsizetype pos = 0;
    while (pos < text.size()) {
        bool isApn = false;
        const qsizetype groupLength = GroupLength(text, pos, isApn);
        if (groupLength == 0) {
            ++pos;
            continue;
        }
        const qsizetype rowFirst = pos + groupLength;
        qsizetype rowEnd = rowFirst;
        // A row reaches to the next CR or LF, so several lines are scanned separately.
        while (rowEnd < text.size() && text.at(rowEnd) != QLatin1Char('\r')
            && text.at(rowEnd) != QLatin1Char('\n')) {
            ++rowEnd;
        }
        for (qsizetype caret = text.indexOf(QLatin1Char('^'), rowFirst); caret >= 0 && caret < rowEnd;
             caret = text.indexOf(QLatin1Char('^'), caret + 1)) {
            qsizetype keyFirst = caret;
            // The key is the run of key characters just before '^', never reaching back past the
            // group name. In "GPRS:APN1|PW^abc|USER^bob" only "abc" is masked.
            while (keyFirst > rowFirst && IsKeyChar(text.at(keyFirst - 1))) {
                --keyFirst;
            }
            const QStringView key = text.mid(keyFirst, caret - keyFirst);
            const bool secret = isApn ? (key == u"PW" || key == u"PIN") : key == u"CRK";
            if (secret) {
                _ranges.emplace_back(caret + 1, ValueEnd(_text, caret + 1));
            }
        }
        // Scanning resumes at the row's end, so a group name inside a row is not read again.
        pos = rowEnd;
    }
}

} // namespace

QString MaskLogSecrets(const QString& _text)
{
    const bool mayHoldProperty = _text.contains(QLatin1Char('='));
    const bool mayHoldRow = _text.contains(QLatin1Char('^'));
    if (!mayHoldProperty && !mayHoldRow) {
        return _text;
    }
    std::vector<TRange> ranges;
    if (mayHoldProperty) {
        CollectPropertyValues(_text, ranges);
    }
    if (mayHoldRow) {
        CollectTableValues(_text, ranges);
    }
    if (ranges.empty()) {
        return _text;
    }
    std::sort(ranges.begin(), ranges.end());
    QString masked;
    masked.reserve(_text.size());
    qsizetype copied = 0;
    for (const auto& [first, last] : ranges) {
        if (first < copied) {
            continue; // already inside a masked value
        }
        masked += QStringView(_text).mid(copied, first - copied);
        // An empty value, as in "SRCAUTH=", gets no mask and stays as it was.
        if (last > first) {
            masked += c_Mask;
        }
        copied = last;
    }
    masked += QStringView(_text).mid(copied);
    return masked;
}
