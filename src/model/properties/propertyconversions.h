#pragma once

#include <QString>

#include <optional>

// Conversions between module properties and the forms the editors show. Pure functions.

// Units of quantities: IDs of the unit tables and their milliseconds.
enum TTimeUnit : int { tuMillisecond = 1, tuSecond = 2, tuMinute = 3, tuHour = 4 };

struct TUnitChoice
{
    int Quantity = 0;
    int Unit = tuMillisecond;
    int Rate = 1;
};

// The largest unit that divides the milliseconds without a remainder: minutes, seconds or
// milliseconds (input quantities), and for life-signal periods also hours.
TUnitChoice OptimizeTimeMeValue(int _milliseconds);
TUnitChoice OptimizeLsTimeMeValue(int _milliseconds);

// Nearest whole number; a half goes to the even neighbour (1.5 and 2.5 both give 2).
double RoundHalfEven(double _value);

// Upper-case hexadecimal with at least three digits ("000", "FFF", "1000"); a negative value is
// shown as its 32-bit pattern so that it reads back unchanged.
QString HexForm(int _value);
// The value of a hexadecimal text (either case); empty gives 0. Nothing when the text holds a
// character that is no hexadecimal digit or the value needs more than 32 bits.
std::optional<int> ParseHexForm(const QString& _text);

// An account code "12ABCD" is the prefix "12" and the code "ABCD": the code is the last four
// characters (the whole text when it is shorter), the prefix what comes before.
struct TAccountCode
{
    QString Prefix;
    QString Code;
};
TAccountCode SplitAccountCode(const QString& _accountCode);

// Battery thresholds: the module counts millivolts, the editor volts.
double MillivoltsToVolts(int _millivolts);
// Nothing when the volts do not fit the module's integer.
std::optional<int> VoltsToMillivolts(double _volts);

// One row of the time zone table: biases in minutes, transitions as month, week of the month
// (1..5), day of week (0 = Sunday), hour and minute.
struct TTimeZoneRow
{
    int StdBias = 0;
    int StdMonth = 0;
    int StdDayOfWeek = 0;
    int StdDay = 0;
    int StdHour = 0;
    int StdMin = 0;
    int DltBias = 0;
    int DltMonth = 0;
    int DltDayOfWeek = 0;
    int DltDay = 0;
    int DltHour = 0;
    int DltMin = 0;
};

// What the module wants to know of a zone: its offset east of UTC in minutes, whether daylight
// saving is used, and the rules "month;week;day of week + 1;minute of the day;offset" of its start
// and end.
struct TTimeZoneRules
{
    int Offset = 0;
    int DaylightSaving = 0;
    QString DaylightStart;
    QString DaylightEnd;
};
TTimeZoneRules TimeZoneRules(const TTimeZoneRow& _zone);
