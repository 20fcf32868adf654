/*
 * Derives a three-character group code from a server password after removing dashes and
 * uppercasing it. Only the first two characters are used, unless the code has the special length
 * and prefix checked first.
 */
#include "model/settings/qorgroupcode.h"

namespace {

int HexValue(QChar _ch)
{
    const char16_t c = _ch.unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

QString QorGroupCode(const QString& _serverPassword)
{
    const QString cleaned = QString(_serverPassword).remove(u'-').toUpper();
    if (cleaned.size() == 21 && cleaned.startsWith(QLatin1String("100")))
        return QStringLiteral("256");
    if (cleaned.size() < 2)
        return QStringLiteral("000");
    const int first = HexValue(cleaned.at(0));
    const int second = HexValue(cleaned.at(1));
    // A code whose characters are not both hexadecimal digits has no group.
    if (first < 0 || second < 0)
        return QStringLiteral("000");
    // Worked example: "a3-…" is cleaned to "A3…", so first is 10 and second is 3. Then
    // (16-3)*16+10 = 218, which is hex "DA", padded to "0DA".
    return QStringLiteral("%1").arg((16 - second) * 16 + first, 3, 16, QLatin1Char('0')).toUpper();
}
