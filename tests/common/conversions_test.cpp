/*
 * Checks the small conversion helpers: hex text to bytes, text bytes copied as they are, byte
 * positions inside UTF-8 text, splitting at a delimiter, and reading an integer from a variant.
 * Each test runs a table of inputs and expected results, so a new edge case is one more row.
 */
#include "common/conversions.h"

#include <gtest/gtest.h>

TEST(HexTextToBytes, PairsAndOddLastDigit)
{
    const struct
    {
        const char* m_Text;
        QByteArray m_Bytes;
    } cases[] = {
        { "", QByteArray() },
        { "0A1", QByteArray("\x0A\x01", 2) },
        { "FF00", QByteArray("\xFF\x00", 2) },
        { "0123456789ABCDEF", QByteArray("\x01\x23\x45\x67\x89\xAB\xCD\xEF", 8) },
        { "F", QByteArray("\x0F", 1) },
        // Only upper-case digits are digits; anything else counts as 0.
        { "0a", QByteArray("\x00", 1) },
        { "G1x2", QByteArray("\x01\x02", 2) },
    };
    // Digits pair up from the left and an odd last digit becomes a byte of its own: "0A1" gives 0A
    // then 01, and "F" gives 0F; "G1x2" gives 01 02 because G and x count as 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Text);
        EXPECT_EQ(HexTextToBytes(QString::fromLatin1(c.m_Text)), c.m_Bytes);
    }
}

TEST(RawTextToBytes, CopiesEveryByte)
{
    // The explicit length keeps the zero byte inside the array, so the copy is checked past it.
    const QByteArray text("A\x00\xF5\xFF", 4);
    EXPECT_EQ(RawTextToBytes(text), text);
}

TEST(Utf8Pos, BytePositionOrZero)
{
    const struct
    {
        const char* m_Needle;
        const char* m_Haystack;
        int m_Position;
    } cases[] = {
        { "=", "ID=5", 3 },
        { "ID", "ID=5", 1 },
        { "5", "ID=5", 4 },
        { "=", "I=D=5", 2 },
        // Positions count UTF-8 bytes: o with double acute takes two.
        { "=", "\xC5\x91=1", 3 },
        { "\xC5\x91", "a\xC5\x91", 2 },
        { "", "ID=5", 0 },
        { "=", "", 0 },
        { "ID=5!", "ID=5", 0 },
        { "x", "ID=5", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.m_Needle) + " in " + c.m_Haystack);
        // The result is the 1-based byte position of the first match, 0 when absent or when the
        // needle is empty: o with double acute takes two bytes, so '=' after it is at 3, and
        // "I=D=5" gives 2 for the first '='.
        EXPECT_EQ(Utf8Pos(QString::fromUtf8(c.m_Needle), QString::fromUtf8(c.m_Haystack)), c.m_Position);
    }
}

TEST(FillDelimitedList, SplitsAtEveryDelimiterExactly)
{
    const struct
    {
        QString m_Text;
        QStringList m_List;
    } cases[] = {
        { QString(), {} },
        { QStringLiteral("a"), { QStringLiteral("a") } },
        { QStringLiteral("a;b c;;d"),
            { QStringLiteral("a"), QStringLiteral("b c"), QString(), QStringLiteral("d") } },
        { QStringLiteral("a;"), { QStringLiteral("a"), QString() } },
        { QStringLiteral(";"), { QString(), QString() } },
        { QStringLiteral("\"x;y\""), { QStringLiteral("\"x"), QStringLiteral("y\"") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Text.toStdString());
        // The list starts non-empty so each case shows it is cleared first.
        QStringList list { QStringLiteral("left over") };
        // Quotes have no special meaning, a trailing delimiter adds an empty last item, and empty
        // text gives an empty list rather than one empty item.
        FillDelimitedList(u';', c.m_Text, list);
        EXPECT_EQ(list, c.m_List);
    }
}

TEST(VariantToIntDef, EmptyOrUnconvertibleIsZero)
{
    const struct
    {
        QVariant m_Value;
        int m_Result;
    } cases[] = {
        { QVariant(), 0 },
        { QVariant(QString()), 0 },
        { QVariant(QStringLiteral("")), 0 },
        { QVariant(QStringLiteral("abc")), 0 },
        { QVariant(QStringLiteral("42")), 42 },
        { QVariant(QStringLiteral("-7")), -7 },
        { QVariant(17), 17 },
        { QVariant(qlonglong(65535)), 65535 },
        { QVariant(true), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Value.toString().toStdString());
        // Text that does not read as a number gives 0; a bool true gives 1 and a 64-bit value in
        // range is narrowed unchanged.
        EXPECT_EQ(VariantToIntDef(c.m_Value), c.m_Result);
    }
}
