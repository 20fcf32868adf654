/*
 * Small conversion helpers: hexadecimal text to bytes, a byte-wise copy, a UTF-8 substring
 * position, splitting on a delimiter and a forgiving variant-to-int. None of them reports an
 * error; bad input falls back to 0 or an empty result.
 */
#include "common/conversions.h"

namespace {

uint8_t HexDigitValue(QChar _digit)
{
    const char16_t unit = _digit.unicode();
    if (unit >= u'0' && unit <= u'9')
        return static_cast<uint8_t>(unit - u'0');
    if (unit >= u'A' && unit <= u'F')
        return static_cast<uint8_t>(unit - u'A' + 10);
    // Lower-case letters end up here too, so "ff" becomes the byte 0x00.
    return 0;
}

} // namespace

QByteArray HexTextToBytes(const QString& _text)
{
    QByteArray result;
    result.reserve((_text.size() + 1) / 2);
    qsizetype i = 0;
    // For "ABC" the pair "AB" gives 0xAB; the loop stops with i = 2, and the lone "C" below
    // becomes 0x0C, not 0xC0.
    for (; i + 1 < _text.size(); i += 2)
        result.append(static_cast<char>((HexDigitValue(_text.at(i)) << 4) | HexDigitValue(_text.at(i + 1))));
    if (i < _text.size())
        result.append(static_cast<char>(HexDigitValue(_text.at(i))));
    return result;
}

QByteArray RawTextToBytes(const QByteArray& _text)
{
    return QByteArray(_text.constData(), _text.size());
}

int Utf8Pos(const QString& _needle, const QString& _haystack)
{
    const QByteArray needle = _needle.toUtf8();
    const QByteArray haystack = _haystack.toUtf8();
    // The result is also 0 for an empty needle or haystack. indexOf gives -1 when the needle is
    // not found, which the +1 turns into 0.
    if (needle.isEmpty() || haystack.isEmpty() || needle.size() > haystack.size())
        return 0;
    return static_cast<int>(haystack.indexOf(needle) + 1);
}

void FillDelimitedList(QChar _delimiter, const QString& _text, QStringList& _list)
{
    _list.clear();
    if (_text.isEmpty())
        return;
    // A non-empty text always yields at least one element: ",a," gives three, "", "a" and "".
    _list = _text.split(_delimiter, Qt::KeepEmptyParts);
}

int VariantToIntDef(const QVariant& _value)
{
    // Empty text reads as 0 before toInt is tried, and text that fails to convert, such as "12x",
    // also gives 0.
    if (!_value.isValid() || _value.isNull() || _value.toString().isEmpty())
        return 0;
    bool ok = false;
    const int result = _value.toInt(&ok);
    return ok ? result : 0;
}
