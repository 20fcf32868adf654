/*
 * Converts between arbitrary QVariants, text, and the stored form a memory table keeps for each
 * field type. MemValueFromVariant sends strings and byte arrays through MemValueFromText and
 * handles other source types case by case for each field type. MemValueFromText tries the C locale
 * before the default locale. MemValueText writes the locale-independent text form, and
 * MemValueCompare orders stored values. Every failure returns false and writes only _error,
 * leaving _stored as it was.
 */
#include "common/memvalue.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// The stored value itself, without a copy; only after its type was checked.
template<typename T> const T& Ref(const QVariant& _value)
{
    // Reads the payload in place; the caller must have checked typeId, since a different type
    // would be read as the wrong object.
    return *static_cast<const T*>(_value.constData());
}

// Group separators are refused: "1,500" must not become 1500 in a file written where the comma is
// the decimal separator.
QLocale StrictLocale(const QLocale& _locale)
{
    QLocale locale(_locale);
    locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    return locale;
}

const QLocale& CLocale()
{
    // Built once on first use; a function-local static is initialised only once even with several
    // threads.
    static const QLocale locale = StrictLocale(QLocale::c());
    return locale;
}

QString Quoted(QStringView _text)
{
    // Error messages show at most 40 characters of the input plus an ellipsis, so a long pasted
    // value does not flood the message.
    constexpr qsizetype MaxShown = 40;
    if (_text.size() > MaxShown)
        return QLatin1Char('"') + _text.left(MaxShown).toString() + QStringLiteral("...\"");
    return QLatin1Char('"') + _text.toString() + QLatin1Char('"');
}

QString CutToWidth(const QString& _text, int _size)
{
    if (_size <= 0 || _text.size() <= _size)
        return _text;
    qsizetype length = _size;
    // Never leave half of a surrogate pair behind.
    if (_text.at(length - 1).isHighSurrogate())
        --length;
    return _text.left(length);
}

bool ParseDouble(QStringView _text, double& _value)
{
    bool ok = false;
    // The C locale goes first so the text form always loads; for example, "1,5" fails there
    // because separators are rejected, and then the default locale can read it as 1.5 where the
    // comma is the decimal mark.
    _value = CLocale().toDouble(_text, &ok);
    if (ok)
        return true;
    _value = StrictLocale(QLocale()).toDouble(_text, &ok);
    return ok;
}

bool ParseDateTime(QStringView _text, QDateTime& _value)
{
    const QString text = _text.toString();
    // ISO with milliseconds is the form MemValueText writes; a bare ISO date is taken as the start
    // of that day.
    _value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (_value.isValid())
        return true;
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (date.isValid()) {
        _value = date.startOfDay();
        return true;
    }
    const QLocale locale;
    // Short format is tried before long, and each tries a full date-time before a date alone.
    for (const auto format : { QLocale::ShortFormat, QLocale::LongFormat }) {
        _value = locale.toDateTime(text, format);
        if (_value.isValid())
            return true;
        const QDate localDate = locale.toDate(text, format);
        if (localDate.isValid()) {
            _value = localDate.startOfDay();
            return true;
        }
    }
    return false;
}

bool IsIntegerType(int _typeId)
{
    switch (_typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsNumberType(int _typeId)
{
    return IsIntegerType(_typeId) || _typeId == QMetaType::Double || _typeId == QMetaType::Float;
}

bool ToInteger(const QVariant& _value, QVariant& _stored, QString& _error)
{
    const int typeId = _value.typeId();
    if (typeId == QMetaType::Bool) {
        _stored = _value.toBool() ? 1 : 0;
        return true;
    }
    // Unsigned values are read as qulonglong, so only the upper bound applies; for example,
    // 3000000000 is refused as above the int maximum.
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong || typeId == QMetaType::UInt) {
        const qulonglong number = _value.toULongLong();
        if (number > qulonglong(std::numeric_limits<int>::max())) {
            _error = QStringLiteral("%1 is out of the integer range").arg(number);
            return false;
        }
        _stored = int(number);
        return true;
    }
    if (IsIntegerType(typeId)) {
        const qlonglong number = _value.toLongLong();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
            _error = QStringLiteral("%1 is out of the integer range").arg(number);
            return false;
        }
        _stored = int(number);
        return true;
    }
    if (typeId == QMetaType::Double || typeId == QMetaType::Float) {
        const double number = _value.toDouble();
        // The value must be finite and whole: 3.0 stores 3, while 3.5, NaN or 1e10 are refused.
        if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min()
            || number > std::numeric_limits<int>::max()) {
            _error = QStringLiteral("%1 is not a whole number in the integer range").arg(number);
            return false;
        }
        _stored = int(number);
        return true;
    }
    _error = QStringLiteral("a %1 value does not convert to an integer").arg(_value.metaType().name());
    return false;
}

} // namespace

bool MemValueFromText(TMemFieldType _type, int _size, QStringView _text, QVariant& _stored, QString& _error)
{
    // String and blob text is kept untrimmed, so its spaces survive; the other types are trimmed
    // below.
    if (_type == ftString) {
        _stored = _text.isEmpty() ? QVariant() : QVariant(CutToWidth(_text.toString(), _size));
        return true;
    }
    if (_type == ftBlob) {
        _stored = _text.isEmpty() ? QVariant() : QVariant(_text.toUtf8());
        return true;
    }
    // Whitespace-only text means null for the other types; for example, "  " in an integer field
    // stores null instead of failing.
    const QStringView text = _text.trimmed();
    if (text.isEmpty()) {
        _stored = QVariant();
        return true;
    }
    switch (_type) {
    case ftInteger: {
        bool ok = false;
        // Base 10, so "010" gives 10 rather than an octal reading.
        const int number = text.toInt(&ok, 10);
        if (!ok) {
            _error = Quoted(_text) + QStringLiteral(" is not an integer");
            return false;
        }
        _stored = number;
        return true;
    }
    case ftFloat: {
        double number = 0;
        if (!ParseDouble(text, number)) {
            _error = Quoted(_text) + QStringLiteral(" is not a number");
            return false;
        }
        _stored = number;
        return true;
    }
    case ftBoolean:
        // Only "true" or "false" in any case, "1" and "0" are accepted; "yes" fails.
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text == u"1") {
            _stored = true;
            return true;
        }
        if (text.compare(u"false", Qt::CaseInsensitive) == 0 || text == u"0") {
            _stored = false;
            return true;
        }
        _error = Quoted(_text) + QStringLiteral(" is not a boolean");
        return false;
    case ftDateTime: {
        QDateTime value;
        if (!ParseDateTime(text, value)) {
            _error = Quoted(_text) + QStringLiteral(" is not a date and time");
            return false;
        }
        _stored = value;
        return true;
    }
    // Handled before the switch and listed only so that the switch names every enumerator; the
    // error after it needs a value outside the enum.
    case ftString:
    case ftBlob:
        break;
    }
    _error = QStringLiteral("unknown field type");
    return false;
}

bool MemValueFromVariant(
    TMemFieldType _type, int _size, const QVariant& _value, QVariant& _stored, QString& _error)
{
    if (!_value.isValid() || _value.isNull()) {
        _stored = QVariant();
        return true;
    }
    const int typeId = _value.typeId();
    if (typeId == QMetaType::QString) {
        const QString& text = Ref<QString>(_value);
        // A string that already fits a string field is kept as it is. Empty or too long text, and
        // strings meant for other types, are parsed as text; for example, "12" for ftInteger
        // stores 12.
        if (_type != ftString || text.isEmpty() || (_size > 0 && text.size() > _size))
            return MemValueFromText(_type, _size, text, _stored, _error);
        _stored = _value; // shares the text instead of copying it
        return true;
    }
    // A byte array meant for anything but a blob is decoded as UTF-8 and parsed as text.
    if (typeId == QMetaType::QByteArray && _type != ftBlob)
        return MemValueFromText(_type, _size, QString::fromUtf8(Ref<QByteArray>(_value)), _stored, _error);
    switch (_type) {
    case ftString:
        // Numbers are widened to qlonglong or double before formatting, so every width prints
        // through MemValueText's own forms; for example, float 2.5 becomes "2.5" and true becomes
        // "True".
        if (IsNumberType(typeId) || typeId == QMetaType::Bool || typeId == QMetaType::QDateTime) {
            QVariant typed;
            if (typeId == QMetaType::Bool)
                typed = _value.toBool();
            else if (typeId == QMetaType::QDateTime)
                typed = _value.toDateTime();
            else if (IsIntegerType(typeId))
                typed = _value.toLongLong();
            else
                typed = _value.toDouble();
            return MemValueFromText(ftString, _size, MemValueText(typed), _stored, _error);
        }
        // Any other type that Qt can turn into a string is accepted through its string form.
        if (_value.canConvert<QString>())
            return MemValueFromText(ftString, _size, _value.toString(), _stored, _error);
        break;
    case ftInteger:
        return ToInteger(_value, _stored, _error);
    case ftFloat:
        if (IsNumberType(typeId) || typeId == QMetaType::Bool) {
            // Booleans become 1.0 or 0.0.
            _stored = _value.toDouble();
            return true;
        }
        break;
    case ftBoolean:
        // Integers become true when nonzero; doubles are not accepted for booleans.
        if (typeId == QMetaType::Bool || IsIntegerType(typeId)) {
            _stored = _value.toBool();
            return true;
        }
        break;
    case ftDateTime:
        if (typeId == QMetaType::QDateTime || typeId == QMetaType::QDate) {
            // A QDate becomes the start of that day; an invalid date or date-time is refused.
            const QDateTime value
                = typeId == QMetaType::QDate ? Ref<QDate>(_value).startOfDay() : Ref<QDateTime>(_value);
            if (!value.isValid()) {
                _error = QStringLiteral("invalid date and time");
                return false;
            }
            _stored = value;
            return true;
        }
        break;
    case ftBlob:
        if (typeId == QMetaType::QByteArray) {
            // An empty byte array stores null, like empty text.
            _stored = Ref<QByteArray>(_value).isEmpty() ? QVariant() : _value;
            return true;
        }
        break;
    }
    _error = QStringLiteral("a %1 value does not convert to %2")
                 .arg(QString::fromLatin1(_value.metaType().name()), MemFieldTypeName(_type));
    return false;
}

QString MemValueText(const QVariant& _stored)
{
    switch (_stored.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    case QMetaType::QString:
        return Ref<QString>(_stored);
    case QMetaType::Int:
        return QString::number(Ref<int>(_stored));
    case QMetaType::LongLong:
        // LongLong is never a stored type; it reaches here from the widening in
        // MemValueFromVariant.
        return QString::number(_stored.toLongLong());
    case QMetaType::Double:
        // Shortest round-trip digits, with no locale, so 0.1 prints as "0.1" and reads back as the
        // same double.
        return QString::number(Ref<double>(_stored), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return Ref<bool>(_stored) ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        // This ISO form is the first one ParseDateTime tries, so the text round-trips.
        return Ref<QDateTime>(_stored).toString(Qt::ISODateWithMs);
    case QMetaType::QByteArray:
        return QString::fromUtf8(Ref<QByteArray>(_stored));
    default:
        return _stored.toString();
    }
}

int MemValueCompare(const QVariant& _left, const QVariant& _right)
{
    const bool leftNull = !_left.isValid();
    const bool rightNull = !_right.isValid();
    // Null sorts first and two nulls are equal: null against 5 gives -1.
    if (leftNull || rightNull)
        return leftNull == rightNull ? 0 : (leftNull ? -1 : 1);
    const auto order = [](auto _a, auto _b) { return _a < _b ? -1 : (_b < _a ? 1 : 0); };
    // Values of different types are compared as text. For example, int 10 against double 9.5
    // compares "10" with "9.5" and comes out negative because '1' sorts before '9'. For text
    // comparisons only the sign of the result is meaningful.
    if (_left.typeId() != _right.typeId())
        return MemValueText(_left).compare(MemValueText(_right));
    switch (_left.typeId()) {
    case QMetaType::QString:
        return Ref<QString>(_left).compare(Ref<QString>(_right));
    case QMetaType::Int:
        return order(Ref<int>(_left), Ref<int>(_right));
    case QMetaType::Double:
        // order uses only <, so NaN compares equal to every double.
        return order(Ref<double>(_left), Ref<double>(_right));
    case QMetaType::Bool:
        return order(Ref<bool>(_left), Ref<bool>(_right));
    case QMetaType::QDateTime:
        // Date-times compare as points in time, whatever their time zones.
        return order(Ref<QDateTime>(_left), Ref<QDateTime>(_right));
    case QMetaType::QByteArray:
        return Ref<QByteArray>(_left).compare(Ref<QByteArray>(_right));
    default:
        return MemValueText(_left).compare(MemValueText(_right));
    }
}

QString MemFieldTypeName(TMemFieldType _type)
{
    switch (_type) {
    case ftString:
        return QStringLiteral("string");
    case ftInteger:
        return QStringLiteral("integer");
    case ftFloat:
        return QStringLiteral("float");
    case ftBoolean:
        return QStringLiteral("boolean");
    case ftDateTime:
        return QStringLiteral("date-time");
    case ftBlob:
        return QStringLiteral("blob");
    }
    return QStringLiteral("unknown");
}
