/*
 * Checks a cell value before it is sent to the module. The first failure is returned as a
 * localized message, and nullopt means the value passes. CheckTableValue rejects, in order: CR,
 * LF, NUL, ETX, "<" or ">"; text longer than the field; integers that do not parse; and finally
 * the column's own rule. CheckNameCharacters rejects a separate set of characters in names.
 */
#include "model/tables/tablevaluecheck.h"

#include "common/localizedtexts.h"
#include "common/memfield.h"

namespace {

QString Printable(char16_t _ch)
{
    // Control characters are shown as code points; toUpper runs on the whole string, so CR becomes
    // U+000D. Any other character is shown in quotes.
    if (_ch < 0x20)
        return QStringLiteral("U+%1").arg(uint(_ch), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\"").arg(QChar(_ch));
}

} // namespace

std::optional<QString> CheckTableValue(
    const TMemField& _field, const QString& _value, const TColumnRule& _rule)
{
    const QString& column = _field.FieldName();
    for (qsizetype i = 0; i < _value.size(); ++i) {
        const char16_t ch = _value.at(i).unicode();
        if (ch == u'\r' || ch == u'\n' || ch == u'\0' || ch == u'\x03' || ch == u'<' || ch == u'>')
            return Tr(Texts::TableValueCharacter).arg(column, Printable(ch)).arg(i + 1);
    }
    // A string field of Size 0 has no length limit. Lengths are counted in UTF-16 units.
    if (_field.DataType() == ftString && _field.Size() > 0 && _value.size() > _field.Size())
        return Tr(Texts::TableValueTooLong).arg(column).arg(_value.size()).arg(_field.Size());
    // An empty value passes for an integer column.
    if (_field.DataType() == ftInteger && !_value.isEmpty()) {
        bool ok = false;
        _value.toInt(&ok);
        if (!ok)
            return Tr(Texts::TableValueNotNumber).arg(column, _value);
    }
    if (_rule)
        if (auto refused = _rule(_value))
            return QStringLiteral("%1: %2").arg(column, *refused);
    return std::nullopt;
}

std::optional<QString> CheckNameCharacters(const QString& _value)
{
    // The position reported is 1-based. The first refused character found ends the check.
    static const QString refused = QStringLiteral("~<>=|&$%\",^?'");
    for (qsizetype i = 0; i < _value.size(); ++i)
        if (refused.contains(_value.at(i)))
            return Tr(Texts::NameValueCharacter).arg(_value.at(i)).arg(i + 1);
    return std::nullopt;
}
