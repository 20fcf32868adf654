/*
 * Checks the CRC helpers against fixed check values: 16-bit XMODEM over a byte array, a pointer
 * and length, or text read either as its own bytes or as hex digits, a reflected 16-bit form over
 * text, and an 8-bit form over bytes or UTF-8 text. Every function takes the previous result as
 * its initial value, so pieces chain into the checksum of the whole.
 */
#include "common/crc.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const char* _text)
{
    return QByteArray(_text);
}

const uint8_t* Data(const QByteArray& _bytes)
{
    // The pointer stays valid only while the array it came from lives and is unchanged.
    return reinterpret_cast<const uint8_t*>(_bytes.constData());
}

// Check values of the CRC catalogue ("123456789") and of the module's own
// documentation ("abc").
struct TCrcVector
{
    const char* m_Text;
    uint16_t m_Xmodem;
    uint16_t m_Arc;
    uint8_t m_DvbS2;
};

const TCrcVector c_Vectors[] = {
    { "123456789", 0x31C3, 0xBB3D, 0xBC },
    { "abc", 0x9DD6, 0x9738, 0x5A },
};

} // namespace

TEST(Crc, PublishedCheckValues)
{
    for (const TCrcVector& v : c_Vectors) {
        SCOPED_TRACE(v.m_Text);
        const QByteArray bytes = Bytes(v.m_Text);
        EXPECT_EQ(Crc16Xmodem(bytes), v.m_Xmodem);
        EXPECT_EQ(Crc16Xmodem(Data(bytes), static_cast<size_t>(bytes.size()), 0), v.m_Xmodem);
        // True reads the text as its own characters and false as hex digits, so the upper-case hex
        // of the same bytes must give the same checksum.
        EXPECT_EQ(Crc16XmodemOfText(QString::fromLatin1(v.m_Text), true), v.m_Xmodem);
        EXPECT_EQ(Crc16XmodemOfText(QString::fromLatin1(bytes.toHex().toUpper()), false), v.m_Xmodem);
        EXPECT_EQ(Crc16Reflected(QString::fromLatin1(v.m_Text), 0), v.m_Arc);
        EXPECT_EQ(Crc8(Data(bytes), static_cast<uint16_t>(bytes.size()), 0), v.m_DvbS2);
        EXPECT_EQ(Crc8OfText(QString::fromLatin1(v.m_Text)), std::optional<uint8_t>(v.m_DvbS2));
    }
}

TEST(Crc, ChainsThroughTheInitialValue)
{
    const QByteArray head = Bytes("1234");
    const QByteArray tail = Bytes("56789");
    // "1234" then "56789" with the first result as the start gives the same value as "123456789"
    // in one go.
    EXPECT_EQ(Crc16Xmodem(tail, Crc16Xmodem(head)), 0x31C3);
    EXPECT_EQ(Crc16Reflected(QStringLiteral("56789"), Crc16Reflected(QStringLiteral("1234"), 0)), 0xBB3D);
    EXPECT_EQ(Crc8(Data(tail), 5, Crc8(Data(head), 4, 0)), 0xBC);
}

TEST(Crc, EmptyInputGivesTheInitialValue)
{
    EXPECT_EQ(Crc16Xmodem(QByteArray(), 0x1234), 0x1234);
    EXPECT_EQ(Crc16Reflected(QString(), 0xBEEF), 0xBEEF);
    // A null pointer with zero length is accepted and returns the initial value untouched.
    EXPECT_EQ(Crc8(nullptr, 0, 0x7E), 0x7E);
    EXPECT_EQ(Crc8OfText(QString()), std::optional<uint8_t>(0));
}

TEST(Crc, HexTextWithAnOddDigitCoversWholeBytesOnly)
{
    // Nineteen digits make nine whole bytes; the last lone '3' is dropped.
    EXPECT_EQ(
        Crc16XmodemOfText(QStringLiteral("3132333435363738393"), false), Crc16Xmodem(Bytes("123456789")));
}

TEST(Crc, TextEncodings)
{
    // The raw 16-bit checksum is over Windows-1250 bytes (o with double acute
    // is F5), the 8-bit one over UTF-8 (C5 91).
    const QString text = QString::fromUtf8("\xC5\x91");
    EXPECT_EQ(Crc16XmodemOfText(text, true), Crc16Xmodem(Bytes("\xF5")));
    const QByteArray utf8 = Bytes("\xC5\x91");
    EXPECT_EQ(Crc8OfText(text), std::optional<uint8_t>(Crc8(Data(utf8), 2, 0)));
}

TEST(Crc, Crc8OfTextRefusesMoreThan16BitLengths)
{
    EXPECT_TRUE(Crc8OfText(QString(65535, u'x')).has_value());
    // 65,535 UTF-8 bytes still fit a 16-bit length; 65,536 do not, and 32,768 two-byte characters
    // come to 65,536 bytes.
    EXPECT_FALSE(Crc8OfText(QString(65536, u'x')).has_value());
    // The limit is on bytes, not characters: 32,768 two-byte characters.
    EXPECT_FALSE(Crc8OfText(QString(32768, QChar(0x0151))).has_value());
}
