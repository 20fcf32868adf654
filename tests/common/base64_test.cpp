/*
 * Checks Base64EncodeBytes and Base64DecodeBytes, both of which return an empty optional when they
 * refuse their input. Encoding is compared against fixed pairs and against Qt's own toBase64 over
 * random buffers. Decoding is checked for round trips, for dropping an incomplete last group, for
 * refusing characters outside the standard alphabet or padding out of place, and for a 16-bit
 * length limit on both sides.
 */
#include "common/base64.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Wraps a literal in an engaged optional so expectations compare directly with the functions'
// results; a literal cut at its first zero cannot carry embedded zero bytes.
std::optional<QByteArray> Some(const char* _text)
{
    return QByteArray(_text);
}

} // namespace

TEST(Base64, Rfc4648TestVectors)
{
    const struct
    {
        const char* m_Plain;
        const char* m_Encoded;
    } cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { "fooba", "Zm9vYmE=" },
        { "foobar", "Zm9vYmFy" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Plain);
        EXPECT_EQ(Base64EncodeBytes(QByteArray(c.m_Plain)), Some(c.m_Encoded));
        EXPECT_EQ(Base64DecodeBytes(QByteArray(c.m_Encoded)), Some(c.m_Plain));
    }
}

TEST(Base64, AgreesWithQtOnRandomBytes)
{
    // A fixed seed gives the same bytes on every run, so a failure reproduces; lengths 0 to 199
    // hit every remainder modulo 3 many times.
    std::mt19937 random(12345);
    for (int length = 0; length < 200; ++length) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        SCOPED_TRACE(length);
        const std::optional<QByteArray> encoded = Base64EncodeBytes(bytes);
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, bytes.toBase64());
        EXPECT_EQ(Base64DecodeBytes(*encoded), std::optional<QByteArray>(bytes));
    }
}

TEST(Base64, TrailingPartialGroupIsIgnored)
{
    const struct
    {
        const char* m_Encoded;
        const char* m_Plain;
    } cases[] = {
        { "Zm9vY", "foo" },
        { "Zm9vYmF", "foo" },
        { "Zg==Zm9", "f" },
        { "Zm9v!!", "foo" },
        { "Zm9v\r\n", "foo" },
        { "Zg=", "" },
    };
    // Up to three characters after the last whole four-character group are dropped unchecked, even
    // "!!" or CR LF, while the same "!" inside a whole group is refused below; "Zg=" has no whole
    // group and decodes to empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Encoded);
        EXPECT_EQ(Base64DecodeBytes(QByteArray(c.m_Encoded)), Some(c.m_Plain));
    }
}

TEST(Base64, RejectsCharactersOutsideTheAlphabetAndMisplacedPadding)
{
    const char* const bad[] = {
        "Zm9v!A==", // outside the alphabet
        "Zm9-", // URL-safe alphabet is not ours
        "Zm 9",
        "Zm9v\nZm9v", // no line breaks inside the data
        "=Zg=",
        "Z===",
        "Zg=a", // a character after padding
        "Zg==Zm9v", // padding before the last group
        "Zm8=Zg==",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Base64DecodeBytes(QByteArray(text)).has_value());
    }
    // The explicit length keeps the zero byte inside the data instead of ending the string there.
    EXPECT_FALSE(Base64DecodeBytes(QByteArray("Zm\0v", 4)).has_value());
}

TEST(Base64, SixteenBitLimits)
{
    // 49,149 bytes encode to 65,532 characters; one more would need 65,536.
    const std::optional<QByteArray> largest = Base64EncodeBytes(QByteArray(49149, 'x'));
    ASSERT_TRUE(largest.has_value());
    EXPECT_EQ(largest->size(), 65532);
    EXPECT_FALSE(Base64EncodeBytes(QByteArray(49150, 'x')).has_value());

    // 65,535 characters are accepted (the last three are a partial group).
    const std::optional<QByteArray> decoded = Base64DecodeBytes(*largest + "Zm9");
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, QByteArray(49149, 'x'));
    EXPECT_FALSE(Base64DecodeBytes(*largest + "Zm9v").has_value());
}
