/*
 * Enciphers PIN texts with AES in ECB mode through TAesEcbCipher. The text becomes ANSI bytes, is
 * zero-filled to whole 16-byte blocks and is written as upper-case hex. Decryption reverses these
 * steps and cuts the text at the first zero byte. The key and byte-array overloads build a cipher
 * and forward to the overloads that do the work.
 */
#include "common/pincipher.h"

#include "common/aesecbcipher.h"
#include "common/ansi.h"
#include "common/secretkeys.h"

namespace {

constexpr qsizetype c_BlockSize = 16;

bool IsHexDigit(QChar _ch)
{
    return (_ch >= u'0' && _ch <= u'9') || (_ch >= u'a' && _ch <= u'f') || (_ch >= u'A' && _ch <= u'F');
}

} // namespace

QString PinCipherEncrypt(const QString& _text)
{
    return PinCipherEncrypt(_text, TSecretKeys::PinKey());
}

QString PinCipherEncrypt(const QString& _text, const QByteArray& _key)
{
    TAesEcbCipher cipher(_key, true);
    return PinCipherEncrypt(_text, cipher);
}

QString PinCipherEncrypt(const QString& _text, TAesEcbCipher& _cipher)
{
    QByteArray plain = ToAnsi(_text);
    // Empty text gives an empty string without calling the cipher.
    if (plain.isEmpty())
        return QString::fromLatin1(plain);
    // For example, 4 bytes gain 12 zeros to fill one block; 16 bytes gain none.
    const qsizetype remainder = plain.size() % c_BlockSize;
    if (remainder != 0)
        plain.append(c_BlockSize - remainder, '\0');
    const QByteArray cipher = _cipher.Run(plain);
    if (cipher.isEmpty())
        return {};
    return QString::fromLatin1(cipher.toHex().toUpper());
}

std::optional<QString> PinCipherDecrypt(const QString& _hex)
{
    return PinCipherDecrypt(_hex, TSecretKeys::PinKey());
}

std::optional<QString> PinCipherDecrypt(const QString& _hex, const QByteArray& _key)
{
    TAesEcbCipher cipher(_key, false);
    return PinCipherDecrypt(_hex, cipher);
}

std::optional<QString> PinCipherDecrypt(const QString& _hex, TAesEcbCipher& _cipher)
{
    for (const QChar ch : _hex)
        if (!IsHexDigit(ch))
            return std::nullopt;
    QByteArray digits = _hex.toLatin1();
    // Short hex is padded with '0' digits up to whole 32-digit blocks; for example, 30 digits gain
    // 2.
    const qsizetype remainder = digits.size() % (c_BlockSize * 2);
    if (remainder != 0)
        digits.append(c_BlockSize * 2 - remainder, '0');
    const QByteArray cipher = QByteArray::fromHex(digits);
    // Empty hex gives an empty string rather than nullopt.
    if (cipher.isEmpty())
        return FromAnsi(cipher);
    QByteArray plain = _cipher.Run(cipher);
    if (plain.isEmpty())
        return std::nullopt;
    // The zero fill ends the text.
    const qsizetype end = plain.indexOf('\0');
    if (end >= 0)
        plain.truncate(end);
    return FromAnsi(plain);
}
