/*
 * Pure conversions between the values the module stores and the forms its editors show. Time
 * quantities get the largest unit that divides them exactly. Hexadecimal and voltage values
 * convert both ways, with an empty optional for input that does not fit. Time zone rows become the
 * module's offset, daylight flag and rule strings.
 */
#include "model/properties/propertyconversions.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr int c_MsPerSecond = 1000;
constexpr int c_MsPerMinute = 60000;
constexpr int c_MsPerHour = 3600000;

// Hours are tried only when asked, then minutes, then seconds; each needs at least one whole unit
// and no remainder. 7200000 gives 2 hours with hours allowed and 120 minutes without, 90000 gives
// 90 seconds, and 0 or a negative value stays in milliseconds.
TUnitChoice Choose(int _milliseconds, bool _hours)
{
    const int q = _milliseconds;
    if (_hours && q >= c_MsPerHour && q % c_MsPerHour == 0)
        return { q / c_MsPerHour, tuHour, c_MsPerHour };
    if (q >= c_MsPerMinute && q % c_MsPerMinute == 0)
        return { q / c_MsPerMinute, tuMinute, c_MsPerMinute };
    if (q >= c_MsPerSecond && q % c_MsPerSecond == 0)
        return { q / c_MsPerSecond, tuSecond, c_MsPerSecond };
    return { q, tuMillisecond, 1 };
}

// The week passes through unchanged, Sunday (0) becomes 1, and 2:30 becomes minute 150.
QString Rule(int _month, int _week, int _dayOfWeek, int _hour, int _minute, int _offset)
{
    return QStringLiteral("%1;%2;%3;%4;%5")
        .arg(_month)
        .arg(_week)
        .arg(_dayOfWeek + 1)
        .arg(_hour * 60 + _minute)
        .arg(_offset);
}

} // namespace

TUnitChoice OptimizeTimeMeValue(int _milliseconds)
{
    return Choose(_milliseconds, false);
}

TUnitChoice OptimizeLsTimeMeValue(int _milliseconds)
{
    return Choose(_milliseconds, true);
}

double RoundHalfEven(double _value)
{
    if (!std::isfinite(_value))
        return _value;
    // floor rather than truncation keeps negatives right: -2.5 has lower -3 and fraction 0.5, and
    // since -3 is odd the result is -2.
    const double lower = std::floor(_value);
    const double fraction = _value - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1.0;
    return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

QString HexForm(int _value)
{
    return QString::number(uint32_t(_value), 16).toUpper().rightJustified(3, u'0');
}

std::optional<int> ParseHexForm(const QString& _text)
{
    if (_text.isEmpty())
        return 0;
    bool ok = false;
    const qulonglong value = _text.toULongLong(&ok, 16);
    // toULongLong also takes a "0x" prefix and blanks, which a hexadecimal field does not hold.
    for (const QChar ch : _text)
        if (!ch.isDigit() && !(ch.toUpper() >= u'A' && ch.toUpper() <= u'F'))
            return std::nullopt;
    // A full 32-bit pattern such as "FFFFFFFF" comes back as -1, the same value HexForm turned
    // into that text.
    if (!ok || value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return int(uint32_t(value));
}

TAccountCode SplitAccountCode(const QString& _accountCode)
{
    constexpr qsizetype CodeLength = 4;
    if (_accountCode.size() <= CodeLength)
        return { QString(), _accountCode };
    return { _accountCode.left(_accountCode.size() - CodeLength), _accountCode.right(CodeLength) };
}

double MillivoltsToVolts(int _millivolts)
{
    return _millivolts / 1000.0;
}

std::optional<int> VoltsToMillivolts(double _volts)
{
    // The range is checked on the rounded double before the cast, because converting an
    // out-of-range double to int is undefined. For example, 11.5 V gives 11500.
    const double millivolts = std::round(_volts * 1000.0);
    if (!std::isfinite(millivolts) || millivolts < std::numeric_limits<int>::min()
        || millivolts > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(millivolts);
}

TTimeZoneRules TimeZoneRules(const TTimeZoneRow& _zone)
{
    TTimeZoneRules rules;
    rules.Offset = -_zone.StdBias;
    // Daylight saving counts only when both a daylight bias and a start month are set. The start
    // rule carries the negated daylight bias and the end rule carries the bias itself.
    rules.DaylightSaving = _zone.DltBias != 0 && _zone.DltMonth != 0 ? 1 : 0;
    rules.DaylightStart
        = Rule(_zone.DltMonth, _zone.DltDay, _zone.DltDayOfWeek, _zone.DltHour, _zone.DltMin, -_zone.DltBias);
    rules.DaylightEnd
        = Rule(_zone.StdMonth, _zone.StdDay, _zone.StdDayOfWeek, _zone.StdHour, _zone.StdMin, _zone.DltBias);
    return rules;
}
