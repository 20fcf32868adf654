/*
 * Builds the QValidator for a property's text editor, chosen from the declared field type and rule
 * kind. It is either a number validator that caps the whole and fractional digit counts, or a
 * hexadecimal one that caps the digit count. The caps come from the range bounds, the volt
 * maximum, the field width or the hex mask. The validators only shape what can be typed; they
 * never compare a value with its bounds.
 */
#include "ui/editorvalidators.h"

#include "model/properties/propertydeclaration.h"

#include <QRegularExpression>
#include <QValidator>

#include <algorithm>
#include <limits>

namespace {

class TNumberValidator : public QValidator
{
public:
    // _decimals: digits after the point, -1 for a whole number.
    TNumberValidator(int _digits, bool _negative, int _decimals, QObject* _parent)
        : QValidator(_parent)
        , m_Digits(_digits)
        , m_Negative(_negative)
        , m_Decimals(_decimals)
    { }

    // Walks the input once: an optional leading minus when allowed, the whole digits, then, when
    // decimals are allowed, one point or comma and its fraction digits. Any character left over
    // makes it Invalid. With 3 digits and 1 decimal, "-12,5" reaches the end and is Acceptable,
    // while "1234" is Invalid.
    State validate(QString& _input, int& _pos) const override
    {
        static_cast<void>(_pos);
        qsizetype i = 0;
        if (m_Negative && _input.startsWith(u'-'))
            ++i;
        int whole = 0;
        for (; i < _input.size() && _input.at(i).isDigit(); ++i)
            ++whole;
        if (whole > m_Digits)
            return Invalid;
        if (i < _input.size() && m_Decimals >= 0 && (_input.at(i) == u'.' || _input.at(i) == u',')) {
            ++i;
            int fraction = 0;
            for (; i < _input.size() && _input.at(i).isDigit(); ++i)
                ++fraction;
            if (fraction > m_Decimals)
                return Invalid;
        }
        // Input such as "-" or "," gets here with no whole digits and is Intermediate, so the
        // editor keeps it without taking it as finished.
        if (i < _input.size())
            return Invalid;
        // A lone sign or point is on its way to a number.
        return _input.isEmpty() || whole > 0 ? Acceptable : Intermediate;
    }

private:
    int m_Digits;
    bool m_Negative;
    int m_Decimals;
};

// Hexadecimal digits, turned to upper case as they are typed.
class THexValidator : public QValidator
{
public:
    THexValidator(int _digits, QObject* _parent)
        : QValidator(_parent)
        , m_Digits(_digits)
    { }

    State validate(QString& _input, int& _pos) const override
    {
        static_cast<void>(_pos);
        if (_input.size() > m_Digits)
            return Invalid;
        for (const QChar ch : _input)
            if (!ch.isDigit() && !(ch.toUpper() >= u'A' && ch.toUpper() <= u'F'))
                return Invalid;
        // Upper-casing keeps the length, so the cursor position stays valid.
        _input = _input.toUpper();
        return Acceptable;
    }

private:
    int m_Digits;
};

// The most hexadecimal digits a mask of the form "[0-9A-F]{n}", "[0-9A-F]{m,n}" or
// "([0-9A-F]{2})?[0-9A-F]{4}" takes, or 0 for any other mask.
int HexDigitsOf(const QString& _mask)
{
    static const QRegularExpression hex(
        QStringLiteral(R"(^(?:\(\[0-9A-F\]\{(\d+)\}\)\?)?\[0-9A-F\]\{(?:\d+,)?(\d+)\}$)"));
    const QRegularExpressionMatch match = hex.match(_mask);
    if (!match.hasMatch())
        return 0;
    // A group that did not match captures empty text, which toInt reads as 0. So "[0-9A-F]{2,8}"
    // gives 8 and "([0-9A-F]{2})?[0-9A-F]{4}" gives 2 + 4 = 6.
    return match.captured(1).toInt() + match.captured(2).toInt();
}

int DigitsOf(qint64 _value)
{
    int digits = 1;
    // Counts the digits of the magnitude: 0 gives 1, -50 gives 2, and int's minimum gives 10
    // because it is negated in 64 bits.
    for (qint64 rest = _value < 0 ? -_value : _value; rest >= 10; rest /= 10)
        ++digits;
    return digits;
}

} // namespace

QValidator* NewEditorValidator(const TPropertyDeclaration& _declaration, QObject* _parent)
{
    const TPropertyRule& rule = _declaration.Rule;
    switch (_declaration.Type) {
    case ftInteger: {
        const bool ranged = rule.Kind == rkRange;
        // Without a range the int bounds apply, giving 10 digits and a sign. A range of -50 to 100
        // gives max(2, 3) = 3 digits and allows the sign.
        const qint64 min = ranged ? rule.Min : std::numeric_limits<int>::min();
        const qint64 max = ranged ? rule.Max : std::numeric_limits<int>::max();
        return new TNumberValidator(std::max(DigitsOf(min), DigitsOf(max)), min < 0, -1, _parent);
    }
    case ftFloat:
        if (rule.Kind == rkVolts)
            return new TNumberValidator(DigitsOf(rule.Max), false, 1, _parent);
        // A period in its unit: up to a day in milliseconds, fractions of a unit rounded.
        return new TNumberValidator(8, false, 3, _parent);
    case ftString:
        if (rule.Kind == rkPin)
            return new TNumberValidator(4, false, -1, _parent);
        if (rule.Kind == rkMask && rule.Mask == QLatin1String("[0-9]*") && _declaration.Width > 0)
            return new TNumberValidator(_declaration.Width, false, -1, _parent);
        if (const int digits = rule.Kind == rkMask ? HexDigitsOf(rule.Mask) : 0; digits > 0)
            return new THexValidator(digits, _parent);
        return nullptr;
    default:
        return nullptr;
    }
}
