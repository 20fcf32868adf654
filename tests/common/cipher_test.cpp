/*
 * Checks the AES primitives, MD5 hex digests and the PIN cipher built on them. AesEncryptBlock and
 * AesDecryptBlock take the key first and one 16-byte block, while AesEncryptCbc and AesDecryptCbc
 * take the data first and use a zero vector and zero padding; every refusal shows as an empty
 * result. PinCipherEncrypt turns text into Windows-1250 bytes, enciphers them block by block and
 * returns upper-case hex, and PinCipherDecrypt reverses it into an optional. Both use the key held
 * in TSecretKeys unless one is passed, so the fixture resets that shared state around each test.
 */
#include "common/aes.h"
#include "common/aesecbcipher.h"
#include "common/ansi.h"
#include "common/md5.h"
#include "common/pincipher.h"
#include "common/secretkeys.h"

#include <gtest/gtest.h>

namespace {

// Lets keys and blocks that contain zero bytes be written inline as hex digit pairs.
QByteArray Hex(const char* _digits)
{
    return QByteArray::fromHex(_digits);
}

// FIPS-197 Appendix C.1. The key starts with a zero byte, which a key held as
// text would lose.
const QByteArray c_FipsKey = Hex("000102030405060708090a0b0c0d0e0f");
const QByteArray c_FipsPlain = Hex("00112233445566778899aabbccddeeff");
const QByteArray c_FipsCipher = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");

// NIST SP 800-38A F.1.1 (ECB) and F.2.1 (CBC) AES-128.
const QByteArray c_NistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray c_NistIv = Hex("000102030405060708090a0b0c0d0e0f");
const QByteArray c_NistPlain = Hex("6bc1bee22e409f96e93d7e117393172a"
                                   "ae2d8a571e03ac9c9eb76fac45af8e51"
                                   "30c81c46a35ce411e5fbc1191a0a52ef"
                                   "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray c_NistCbcCipher = Hex("7649abac8119b246cee98e9b12e9197d"
                                       "5086cb9b507219ee95db113a917678b2"
                                       "73bed6b8e3c1743b7116e69e22229516"
                                       "3ff1caa1681fac09120eca307586e1a7");
const char* const c_NistEcbCipher1 = "3ad77bb40d7a3660a89ecaf32466ef97";

// With a zero vector, the published chain is reproduced by folding the
// published vector into the first plaintext block.
QByteArray NistPlainForZeroIv()
{
    // AesEncryptCbc takes no vector, so the vector is XORed into the first block here instead; for
    // example the second byte becomes 0xc1 XOR 0x01 = 0xc0, and later blocks chain from earlier
    // cipher blocks unchanged.
    QByteArray plain = c_NistPlain;
    for (int i = 0; i < 16; ++i)
        plain[i] = static_cast<char>(plain[i] ^ c_NistIv[i]);
    return plain;
}

} // namespace

TEST(Aes, Fips197Block)
{
    EXPECT_EQ(AesEncryptBlock(c_FipsKey, c_FipsPlain), c_FipsCipher);
    EXPECT_EQ(AesDecryptBlock(c_FipsKey, c_FipsCipher), c_FipsPlain);
    // The first CBC block with a zero vector is plain ECB, so this ties the single-block function
    // to the published ECB value as well.
    EXPECT_EQ(AesEncryptBlock(c_NistKey, c_NistPlain.left(16)), Hex(c_NistEcbCipher1));
}

TEST(Aes, WrongSizesAreRefused)
{
    // Key and block must each be exactly 16 bytes: 15 and 17 are both refused, as is a 32-byte
    // input to the single-block decrypt.
    EXPECT_TRUE(AesEncryptBlock(c_FipsKey.left(15), c_FipsPlain).isEmpty());
    EXPECT_TRUE(AesEncryptBlock(c_FipsKey + '\0', c_FipsPlain).isEmpty());
    EXPECT_TRUE(AesEncryptBlock(c_FipsKey, c_FipsPlain.left(15)).isEmpty());
    EXPECT_TRUE(AesDecryptBlock(c_FipsKey, c_FipsCipher + c_FipsCipher).isEmpty());
    EXPECT_TRUE(AesEncryptCbc(c_NistPlain, c_NistKey.left(8)).isEmpty());
    // A CBC cipher of 17 bytes is not a whole number of blocks and yields nothing.
    EXPECT_TRUE(AesDecryptCbc(c_NistCbcCipher.left(17), c_NistKey).isEmpty());
}

TEST(Aes, CbcPublishedChain)
{
    const QByteArray plain = NistPlainForZeroIv();
    EXPECT_EQ(AesEncryptCbc(plain, c_NistKey), c_NistCbcCipher);
    EXPECT_EQ(AesDecryptCbc(c_NistCbcCipher, c_NistKey), plain);
}

TEST(Aes, CbcZeroPadding)
{
    // 17 bytes need two blocks, so 15 zero bytes are appended: 17 + 15 = 32.
    const QByteArray data = c_NistPlain.left(17);
    const QByteArray cipher = AesEncryptCbc(data, c_NistKey);
    ASSERT_EQ(cipher.size(), 32);
    EXPECT_EQ(cipher, AesEncryptCbc(data + QByteArray(15, '\0'), c_NistKey));
    // Deciphering keeps the padding: the callers know their lengths.
    EXPECT_EQ(AesDecryptCbc(cipher, c_NistKey), data + QByteArray(15, '\0'));
    // An exact block gets no extra padding block, and empty input gives empty output rather than
    // one padded block.
    EXPECT_EQ(AesEncryptCbc(c_NistPlain.left(16), c_NistKey).size(), 16);
    EXPECT_TRUE(AesEncryptCbc(QByteArray(), c_NistKey).isEmpty());
}

TEST(Md5Hex, Rfc1321TestSuite)
{
    const struct
    {
        const char* m_Text;
        const char* m_Digest;
    } cases[] = {
        { "", "D41D8CD98F00B204E9800998ECF8427E" },
        { "a", "0CC175B9C0F1B6A831C399E269772661" },
        { "abc", "900150983CD24FB0D6963F7D28E17F72" },
        { "message digest", "F96B697D7CB7938D525A2F31AAF161D0" },
        { "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B" },
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "D174AB98D277D9F5A5611C2C9F419D9F" },
        { "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Text);
        // The digest comes back as upper-case hex, 32 characters for the 16-byte hash.
        EXPECT_EQ(Md5Hex(QString::fromLatin1(c.m_Text)), QString::fromLatin1(c.m_Digest));
    }
}

TEST(Md5Hex, DigestsWindows1250Bytes)
{
    // "őű" is F5 FB in the module's code page; this is the MD5 of those two bytes
    // (the UTF-8 form would give another digest).
    EXPECT_EQ(
        Md5Hex(QString::fromUtf8("\xC5\x91\xC5\xB1")), QStringLiteral("0B6AC9A74FF0CD5F6403E240D9933B2F"));
}

// SetPinKey changes key state shared by every test, so it is reset both before and after to keep
// one test's key out of the next.
class PinCipherTest : public ::testing::Test
{
protected:
    void SetUp() override { TSecretKeys::Reset(); }
    void TearDown() override { TSecretKeys::Reset(); }
};

// Sixteen bytes fill one block exactly, so the hex equals the single-block cipher with no padding.
TEST_F(PinCipherTest, PublishedBlockThroughTheTextForm)
{
    // The FIPS-197 plaintext as Windows-1250 text (its first byte is a zero,
    // so only the enciphering direction can carry it).
    EXPECT_EQ(PinCipherEncrypt(FromAnsi(c_FipsPlain), c_FipsKey),
        QString::fromLatin1(c_FipsCipher.toHex().toUpper()));
    // Deciphering takes either letter case.
    EXPECT_EQ(PinCipherDecrypt(QString::fromLatin1(c_NistEcbCipher1), c_NistKey),
        std::optional<QString>(FromAnsi(c_NistPlain.left(16))));
    EXPECT_EQ(PinCipherDecrypt(QString::fromLatin1(c_NistEcbCipher1).toUpper(), c_NistKey),
        std::optional<QString>(FromAnsi(c_NistPlain.left(16))));
}

TEST_F(PinCipherTest, WholeBlocksOfUpperCaseHex)
{
    const struct
    {
        QString m_Text;
        int m_Digits;
    } cases[] = {
        { QString(), 0 },
        { QStringLiteral("1234"), 32 },
        { QString(16, u'7'), 32 },
        { QString(17, u'7'), 64 },
        { QString(32, u'7'), 64 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Text.toStdString());
        const QString hex = PinCipherEncrypt(c.m_Text);
        EXPECT_EQ(hex.size(), c.m_Digits);
        EXPECT_EQ(hex, hex.toUpper());
        // Going through fromHex and back reproduces the string only if every character is a valid
        // digit in matched pairs.
        EXPECT_EQ(QByteArray::fromHex(hex.toLatin1()).toHex().toUpper(), hex.toLatin1());
    }
}

TEST_F(PinCipherTest, RoundTrip)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("1234"),
        QString(16, u'9'),
        QString(17, u'9'),
        QString::fromUtf8("\xC5\x91\xC5\xB1"), // őű
        QString::fromUtf8(
            "\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p"),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Padding zero bytes added to fill the last block do not reappear after decryption, and
        // Central European letters survive through the code page.
        EXPECT_EQ(PinCipherDecrypt(PinCipherEncrypt(text)), std::optional<QString>(text));
    }
}

TEST_F(PinCipherTest, ShortHexIsFilledWithZeroDigits)
{
    const QString hex = PinCipherEncrypt(QStringLiteral("1234"));
    // Thirty digits are two short of a block; the missing digits act as trailing zeros.
    const QString cut = hex.left(30);
    const std::optional<QString> padded = PinCipherDecrypt(cut + QStringLiteral("00"));
    ASSERT_TRUE(padded.has_value());
    EXPECT_EQ(PinCipherDecrypt(cut), padded);
    // 33 digits are two blocks.
    EXPECT_EQ(PinCipherDecrypt(hex + u'A'),
        PinCipherDecrypt(hex + QStringLiteral("A0000000000000000000000000000000")));
}

TEST_F(PinCipherTest, NonHexIsRefused)
{
    const QString hex = PinCipherEncrypt(QStringLiteral("1234"));
    // Each case keeps the bad character inside the text, so refusal comes from content rather than
    // length: a letter past F, a space, a character outside Latin-1 and an x in a prefix.
    const QString bad[] = {
        QStringLiteral("12G4"),
        hex.left(31) + u' ',
        hex.left(31) + QChar(0x0151),
        QStringLiteral("0x12"),
    };
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(PinCipherDecrypt(text).has_value());
    }
}

TEST_F(PinCipherTest, UsesTheConfiguredKey)
{
    const QString text = QStringLiteral("4321");
    const QString withDefault = PinCipherEncrypt(text);
    // With no key argument the current configured key is used, which is the default until
    // SetPinKey is called.
    EXPECT_EQ(withDefault, PinCipherEncrypt(text, TSecretKeys::DefaultPinKey()));

    TSecretKeys::SetPinKey(c_FipsKey);
    EXPECT_EQ(PinCipherEncrypt(text), PinCipherEncrypt(text, c_FipsKey));
    EXPECT_NE(PinCipherEncrypt(text), withDefault);
    // Decrypting without a key argument also follows the key set here.
    EXPECT_EQ(PinCipherDecrypt(PinCipherEncrypt(text, c_FipsKey)), std::optional<QString>(text));
}

TEST_F(PinCipherTest, WrongKeySizeFails)
{
    // With a 15-byte key encryption gives an empty string and decryption an empty optional.
    EXPECT_TRUE(PinCipherEncrypt(QStringLiteral("1234"), c_FipsKey.left(15)).isEmpty());
    EXPECT_FALSE(PinCipherDecrypt(QString(32, u'0'), c_FipsKey.left(15)).has_value());
}

// One keyed cipher through texts of every length carries nothing from one text
// to the next: each comes out as a cipher made for it alone would make it.
TEST_F(PinCipherTest, OneKeyedCipherForManyTexts)
{
    // The flag selects the direction: true enciphers and false deciphers, as the Run checks below
    // show.
    TAesEcbCipher encrypt(c_FipsKey, true);
    TAesEcbCipher decrypt(c_FipsKey, false);
    ASSERT_TRUE(encrypt.IsValid() && decrypt.IsValid());
    // The second "1234" after empty, long and zero-byte texts must still match a fresh cipher, so
    // nothing from the earlier texts carries over.
    const QString texts[] = { QStringLiteral("1234"), QString(), QString(33, u'x'), FromAnsi(c_FipsPlain),
        QString(16, u'9'), QStringLiteral("1234") };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString hex = PinCipherEncrypt(text, encrypt);
        EXPECT_EQ(hex, PinCipherEncrypt(text, c_FipsKey));
        EXPECT_EQ(PinCipherDecrypt(hex, decrypt), PinCipherDecrypt(hex, c_FipsKey));
    }
    // Two equal plain blocks give two equal cipher blocks, since each block is enciphered on its
    // own.
    EXPECT_EQ(encrypt.Run(c_FipsPlain + c_FipsPlain), c_FipsCipher + c_FipsCipher);
    EXPECT_EQ(decrypt.Run(c_FipsCipher), c_FipsPlain);
    // Only whole blocks, only with a valid key.
    EXPECT_TRUE(encrypt.Run(c_FipsPlain.left(15)).isEmpty());
    TAesEcbCipher wrong(c_FipsKey.left(15), true);
    EXPECT_FALSE(wrong.IsValid());
    EXPECT_TRUE(wrong.Run(c_FipsPlain).isEmpty());
    // An invalid cipher makes PinCipherEncrypt return an empty string.
    EXPECT_TRUE(PinCipherEncrypt(QStringLiteral("1234"), wrong).isEmpty());
}
