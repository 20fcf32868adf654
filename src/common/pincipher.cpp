#include "common/pincipher.h"

#include "common/aes.h"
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
    QByteArray plain = ToAnsi(_text);
    const qsizetype remainder = plain.size() % c_BlockSize;
    if (remainder != 0)
        plain.append(c_BlockSize - remainder, '\0');
    QByteArray cipher;
    cipher.reserve(plain.size());
    for (qsizetype i = 0; i < plain.size(); i += c_BlockSize) {
        const QByteArray block = AesEncryptBlock(_key, plain.mid(i, c_BlockSize));
        if (block.isEmpty())
            return {};
        cipher.append(block);
    }
    return QString::fromLatin1(cipher.toHex().toUpper());
}

std::optional<QString> PinCipherDecrypt(const QString& _hex)
{
    return PinCipherDecrypt(_hex, TSecretKeys::PinKey());
}

std::optional<QString> PinCipherDecrypt(const QString& _hex, const QByteArray& _key)
{
    for (const QChar ch : _hex)
        if (!IsHexDigit(ch))
            return std::nullopt;
    QByteArray digits = _hex.toLatin1();
    const qsizetype remainder = digits.size() % (c_BlockSize * 2);
    if (remainder != 0)
        digits.append(c_BlockSize * 2 - remainder, '0');
    const QByteArray cipher = QByteArray::fromHex(digits);
    QByteArray plain;
    plain.reserve(cipher.size());
    for (qsizetype i = 0; i < cipher.size(); i += c_BlockSize) {
        const QByteArray block = AesDecryptBlock(_key, cipher.mid(i, c_BlockSize));
        if (block.isEmpty())
            return std::nullopt;
        plain.append(block);
    }
    // The zero fill ends the text.
    const qsizetype end = plain.indexOf('\0');
    if (end >= 0)
        plain.truncate(end);
    return FromAnsi(plain);
}
