/*
 * Checks property values before they are edited or sent, and returns the refusal text prefixed
 * with the key, or nothing. Every check starts with the command-character scan. A key with a
 * catalogue declaration then goes through its field's type and width, and, in CheckPropertyValue
 * only, its editor rule. The life-signal bounds come from one place (LifeSignBounds), so the
 * editor's verdict and the check made just before sending cannot disagree.
 */
#include "model/properties/propertyrules.h"

#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace {

const QString c_SiaIp = QStringLiteral("SIA IP");

QString Refusal(const QString& _key, const QString& _text)
{
    return _key + QStringLiteral(": ") + _text;
}

// Gives the refused character a readable name for the message. Control characters get a symbolic
// or hex name, since they would not show in quotes; any other character is quoted, e.g. '|'
// becomes "|" in quotes.
QString CharacterName(char16_t _ch)
{
    switch (_ch) {
    case u'\r':
        return QStringLiteral("CR");
    case u'\n':
        return QStringLiteral("LF");
    case u'\0':
        return QStringLiteral("NUL");
    case u'\x03':
        return QStringLiteral("ETX");
    case u'\x05':
    case u'\x06':
    case u'\x07':
        return QStringLiteral("0x%1").arg(int(_ch), 2, 16, QLatin1Char('0'));
    default:
        return QLatin1Char('"') + QChar(_ch) + QLatin1Char('"');
    }
}

bool IsRefusedCharacter(char16_t _ch)
{
    switch (_ch) {
    case u'~':
    case u'<':
    case u'>':
    case u'=':
    case u'|':
    case u'&':
    case u'$':
    case u'%':
    case u',':
    case u'^':
    case u'?':
    case u'"':
    case u'\'':
    case u'\r':
    case u'\n':
    case u'\0':
    case u'\x03':
    case u'\x05':
    case u'\x06':
    case u'\x07':
        return true;
    default:
        return false;
    }
}

// The bounds are inclusive. The value is qint64, so a parsed long long is compared whole and not
// truncated to int first.
std::optional<QString> CheckRange(const QString& _key, qint64 _value, int _min, int _max)
{
    if (_value < _min || _value > _max)
        return Refusal(_key, Tr(Texts::PropertyValueRange).arg(_min).arg(_max));
    return std::nullopt;
}

QString ChoiceValues(const TPropertyRule& _rule)
{
    QStringList values;
    for (const TPropertyChoice& choice : _rule.Choices)
        values << choice.Value;
    return values.join(u' ');
}

// rkRange parses a whole integer, so "1e3" or "12.5" is refused as not a number. rkList compares
// exactly and case-sensitively, and its message lists every allowed value separated by spaces.
// rkVolts also needs a multiple of 0.1 volt within 1e-6: "12.3" gives about 123.0 tenths and
// passes, while "12.35" gives 123.5 and is refused with the range message.
std::optional<QString> CheckRule(const TPropertyRule& _rule, const QString& _key, const QString& _value)
{
    switch (_rule.Kind) {
    case rkNone:
        return std::nullopt;
    case rkMask:
        if (!_rule.MaskExpression.match(_value).hasMatch())
            return Refusal(_key, Tr(Texts::PropertyValueMask).arg(_rule.Mask));
        return std::nullopt;
    case rkRange: {
        bool ok = false;
        const qlonglong number = _value.toLongLong(&ok);
        if (!ok)
            return Refusal(_key, Tr(Texts::PropertyValueNotNumber));
        return CheckRange(_key, number, _rule.Min, _rule.Max);
    }
    case rkList:
        for (const TPropertyChoice& choice : _rule.Choices)
            if (choice.Value == _value)
                return std::nullopt;
        return Refusal(_key, Tr(Texts::PropertyValueNotListed).arg(ChoiceValues(_rule)));
    case rkLinkKey:
        return IsValidLinkKey(_value) ? std::nullopt : std::optional(Refusal(_key, Tr(Texts::InvalidAesKey)));
    case rkPin:
        return IsValidPin(_value) ? std::nullopt : std::optional(Refusal(_key, Tr(Texts::InvalidPin)));
    case rkIpAddress:
        return IsValidIpAddress(_value) ? std::nullopt
                                        : std::optional(Refusal(_key, Tr(Texts::InvalidIpAddress)));
    case rkVolts: {
        bool ok = false;
        // The C locale makes '.' the decimal separator whatever the user's locale is, so "12,3"
        // does not parse.
        const double volts = QLocale::c().toDouble(_value, &ok);
        if (!ok)
            return Refusal(_key, Tr(Texts::PropertyValueNotNumber));
        const double tenths = volts * 10.0;
        if (volts < _rule.Min || volts > _rule.Max || std::abs(tenths - std::round(tenths)) > 1e-6)
            return Refusal(_key, Tr(Texts::PropertyValueRange).arg(_rule.Min).arg(_rule.Max));
        return std::nullopt;
    }
    }
    // Reached only for a Kind value that no case above handles.
    return std::nullopt;
}

// A width of 0 or less means no length limit. ftInteger parses in base 10 into int, so a value
// beyond int range is refused. ftFloat also refuses "inf" and "nan", which parse but are not
// finite. Any other type passes.
std::optional<QString> CheckType(const TPropertyDeclaration& _def, const QString& _value)
{
    switch (_def.Type) {
    case ftString:
        if (_def.Width > 0 && _value.size() > _def.Width)
            return Refusal(_def.Key, Tr(Texts::PropertyValueTooLong).arg(_def.Width));
        return std::nullopt;
    case ftInteger: {
        bool ok = false;
        static_cast<void>(_value.toInt(&ok, 10));
        return ok ? std::nullopt : std::optional(Refusal(_def.Key, Tr(Texts::PropertyValueNotNumber)));
    }
    case ftFloat: {
        bool ok = false;
        const double number = QLocale::c().toDouble(_value, &ok);
        return ok && std::isfinite(number)
            ? std::nullopt
            : std::optional(Refusal(_def.Key, Tr(Texts::PropertyValueNotNumber)));
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> CheckCommandCharacters(const QString& _key, const QString& _value)
{
    for (qsizetype i = 0; i < _value.size(); ++i) {
        const char16_t ch = _value.at(i).unicode();
        if (IsRefusedCharacter(ch))
            return Refusal(_key, Tr(Texts::PropertyValueCharacter).arg(CharacterName(ch)).arg(i + 1));
    }
    return std::nullopt;
}

std::optional<QString> CheckPropertyValue(const QString& _key, const QString& _value)
{
    if (auto refused = CheckCommandCharacters(_key, _value))
        return refused;
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    // A key without a declaration gets only the character check, and an empty value is how a
    // property is left unset.
    if (!declaration || _value.isEmpty())
        return std::nullopt;
    if (auto refused = CheckType(*declaration, _value))
        return refused;
    return CheckRule(declaration->Rule, _key, _value);
}

std::optional<QString> CheckValueShape(const QString& _key, const QString& _value)
{
    if (auto refused = CheckCommandCharacters(_key, _value))
        return refused;
    const TPropertyDeclaration* declaration = FindPropertyDeclaration(_key);
    if (!declaration || _value.isEmpty())
        return std::nullopt;
    return CheckType(*declaration, _value);
}

// Any value of up to 16 characters passes, including an empty one. Lengths 17 to 31 and 33 or more
// fail. A value of exactly 32 characters passes only when every character is a hex digit.
bool IsValidLinkKey(const QString& _key)
{
    constexpr qsizetype MaxPlain = 16;
    constexpr qsizetype HexLength = 32;
    if (_key.size() <= MaxPlain)
        return true;
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-fA-F]+")));
    return _key.size() == HexLength && hex.match(_key).hasMatch();
}

bool IsValidPin(const QString& _pin)
{
    static const QRegularExpression pin(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9][0-9][0-9][0-9]")));
    return pin.match(_pin).hasMatch();
}

bool IsValidIpAddress(const QString& _address)
{
    const QStringList parts = _address.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (const QChar ch : part)
            if (ch < u'0' || ch > u'9')
                return false;
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

TLifeSignBounds LifeSignBounds(const QString& _protocol)
{
    constexpr int MinPeriod = 30000;
    constexpr int MaxPeriod = 1800000;
    constexpr int MaxPeriodSiaIp = 86400000;
    return { MinPeriod, _protocol == c_SiaIp ? MaxPeriodSiaIp : MaxPeriod };
}

TLifeSignVerdict CheckLifeSignPeriod(double _display, int _rate, const QString& _protocol)
{
    const bool siaIp = _protocol == c_SiaIp;
    const TLifeSignBounds bounds = LifeSignBounds(_protocol);
    // A product that does not fit counts as above the maximum; a NaN display as below the minimum.
    const double period = _display * _rate;
    TLifeSignVerdict verdict;
    // Both bounds are inclusive. A NaN period fails both comparisons and so falls into the refusal
    // below.
    if (period >= bounds.Min && period <= bounds.Max)
        return verdict;
    verdict.Accepted = false;
    verdict.Message = Tr(siaIp ? Texts::LifeSignValidationErrorSiaIp : Texts::LifeSignValidationError);
    // The suggested value is the bound that was crossed. Below the minimum it is 30 seconds; above
    // it is 24 hours for SIA IP and 30 minutes otherwise. For example, display 10 with rate 1000
    // gives 10000 ms, which is below 30000, so the verdict is 30 seconds.
    if (!(period >= bounds.Min)) {
        verdict.Display = 30;
        verdict.Unit = tuSecond;
    } else if (siaIp) {
        verdict.Display = 24;
        verdict.Unit = tuHour;
    } else {
        verdict.Display = 30;
        verdict.Unit = tuMinute;
    }
    return verdict;
}

// _period is already in milliseconds, so no rate is applied.
std::optional<QString> CheckLifeSignValue(const QString& _key, int _period, const QString& _protocol)
{
    const TLifeSignBounds bounds = LifeSignBounds(_protocol);
    return CheckRange(_key, _period, bounds.Min, bounds.Max);
}
