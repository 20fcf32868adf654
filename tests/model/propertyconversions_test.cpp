/*
 * Checks the pure helpers that turn stored property values into what editors show and back. These
 * cover the unit a millisecond period is displayed in, half-to-even rounding, fixed-width
 * hexadecimal text, account-code splitting, volt/millivolt scaling, and the offset and daylight
 * strings derived from a time-zone row. Each table case prints its input on failure, so a single
 * bad row is easy to spot.
 */
#include "model/properties/propertyconversions.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

TEST(PropertyConversions, AutomaticUnitIsTheLargestThatShowsTheValueWhole)
{
    struct TCase
    {
        int Milliseconds;
        bool LifeSignal;
        TUnitChoice Expected;
    };
    // Example: 7200000 ms is whole in hours (2 × 3600000) when hours are offered. Without the life
    // signal, hours are not a choice, so it shows as 120 minutes. 1500 is not whole in seconds, so
    // it stays in milliseconds. Zero and negative periods also fall to milliseconds.
    const TCase cases[] = {
        { 7200000, true, { 2, tuHour, 3600000 } },
        { 7200000, false, { 120, tuMinute, 60000 } }, // inputs have no hours
        { 5400000, true, { 90, tuMinute, 60000 } },
        { 90000, true, { 90, tuSecond, 1000 } },
        { 60000, true, { 1, tuMinute, 60000 } },
        { 1500, true, { 1500, tuMillisecond, 1 } },
        { 999, false, { 999, tuMillisecond, 1 } },
        { 0, true, { 0, tuMillisecond, 1 } },
        { -60000, true, { -60000, tuMillisecond, 1 } },
    };
    for (const TCase& c : cases) {
        const TUnitChoice got
            = c.LifeSignal ? OptimizeLsTimeMeValue(c.Milliseconds) : OptimizeTimeMeValue(c.Milliseconds);
        EXPECT_EQ(got.Quantity, c.Expected.Quantity) << c.Milliseconds;
        EXPECT_EQ(got.Unit, c.Expected.Unit) << c.Milliseconds;
        EXPECT_EQ(got.Rate, c.Expected.Rate) << c.Milliseconds;
    }
}

TEST(PropertyConversions, RoundingSendsHalvesToTheEvenNeighbour)
{
    // Exact halves go to the even neighbour (2.5 → 2, 3.5 → 4, -0.5 → 0). Values just off a half
    // (1.4999, 2.5001) round to the nearer integer.
    const std::pair<double, double> cases[] = { { 1.5, 2 }, { 2.5, 2 }, { 3.5, 4 }, { -0.5, 0 }, { -1.5, -2 },
        { 1.4999, 1 }, { 2.5001, 3 }, { 7, 7 } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(PropertyConversions, HexadecimalFormsHaveThreeDigitsAtLeastAndReadBack)
{
    // The text is upper case and padded to three digits. -1 prints as FFFFFFFF and reads back as
    // -1, so the full 32-bit pattern round-trips.
    const std::pair<int, const char*> forms[] = { { 0, "000" }, { 10, "00A" }, { 4095, "FFF" },
        { 4096, "1000" }, { 0x7FFFFFFF, "7FFFFFFF" }, { -1, "FFFFFFFF" } };
    for (const auto& [value, text] : forms) {
        EXPECT_EQ(HexForm(value), QLatin1String(text));
        EXPECT_EQ(ParseHexForm(QLatin1String(text)), value) << text;
    }
    // Lower-case digits are accepted on input, and an empty text reads as 0.
    EXPECT_EQ(ParseHexForm(QStringLiteral("1A0")), 416);
    EXPECT_EQ(ParseHexForm(QStringLiteral("1a0")), 416);
    EXPECT_EQ(ParseHexForm(QString()), 0);
    // A non-hex digit, a prefix, leading space, a sign, or more than eight digits all give nullopt
    // rather than a partial value.
    for (const char* bad : { "G12", "0x1", " 12", "-1", "100000000" })
        EXPECT_EQ(ParseHexForm(QLatin1String(bad)), std::nullopt) << bad;
}

TEST(PropertyConversions, AccountCodeSplitsIntoPrefixAndTheLastFourCharacters)
{
    const std::tuple<const char*, const char*, const char*> cases[]
        = { { "12ABCD", "12", "ABCD" }, { "ABCD", "", "ABCD" }, { "ABC", "", "ABC" }, { "", "", "" } };
    for (const auto& [code, prefix, rest] : cases) {
        const TAccountCode split = SplitAccountCode(QLatin1String(code));
        EXPECT_EQ(split.Prefix, QLatin1String(prefix)) << code;
        EXPECT_EQ(split.Code, QLatin1String(rest)) << code;
        EXPECT_EQ(split.Prefix + split.Code, QLatin1String(code));
    }
}

TEST(PropertyConversions, VoltsAndMillivolts)
{
    // 12.2 V must give exactly 12200 mV. 3e9 V is 3e12 mV, too large to hold, so it gives nullopt.
    EXPECT_EQ(VoltsToMillivolts(12.2), 12200);
    EXPECT_EQ(VoltsToMillivolts(11.5), 11500);
    EXPECT_DOUBLE_EQ(MillivoltsToVolts(11500), 11.5);
    EXPECT_EQ(VoltsToMillivolts(3e9), std::nullopt);
}

TEST(PropertyConversions, TimeZoneRowGivesOffsetAndDaylightRules)
{
    TTimeZoneRow budapest;
    budapest.StdBias = -60;
    budapest.DltBias = -60;
    budapest.DltMonth = 3;
    budapest.DltDay = 5;
    budapest.DltDayOfWeek = 0;
    budapest.DltHour = 2;
    budapest.StdMonth = 10;
    budapest.StdDay = 5;
    budapest.StdHour = 3;
    // Trace: StdBias -60 becomes Offset 60. The start string is month 3, day 5, then 1, DltHour 2
    // as 120 minutes, and DltBias -60 negated to 60. The end string uses StdMonth 10, StdDay 5, 1,
    // StdHour 3 as 180 minutes, and -60.
    const TTimeZoneRules rules = TimeZoneRules(budapest);
    EXPECT_EQ(rules.Offset, 60);
    EXPECT_EQ(rules.DaylightSaving, 1);
    EXPECT_EQ(rules.DaylightStart, QStringLiteral("3;5;1;120;60"));
    EXPECT_EQ(rules.DaylightEnd, QStringLiteral("10;5;1;180;-60"));

    TTimeZoneRow noDaylight;
    noDaylight.StdBias = 300;
    noDaylight.DltBias = -60; // a bias without a month is no daylight saving
    // StdBias 300 gives Offset -300. With no daylight month set, DaylightSaving is 0 even though a
    // DltBias is given.
    EXPECT_EQ(TimeZoneRules(noDaylight).Offset, -300);
    EXPECT_EQ(TimeZoneRules(noDaylight).DaylightSaving, 0);
}
