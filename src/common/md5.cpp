/*
 * Hashes the ANSI bytes of a text with OpenSSL's EVP MD5 and returns the 16-byte digest as 32
 * upper-case hexadecimal digits.
 */
#include "common/md5.h"

#include "common/ansi.h"

#include <openssl/evp.h>

QString Md5Hex(const QString& _text)
{
    const QByteArray bytes = ToAnsi(_text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest, or one that is not 16 bytes long, gives an empty string instead of partial
    // digits.
    if (EVP_Digest(bytes.constData(), static_cast<size_t>(bytes.size()), digest, &length, EVP_md5(), nullptr)
            != 1
        || length != 16)
        return {};
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex().toUpper());
}
