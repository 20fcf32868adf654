/*
 * Wraps OpenSSL's EVP interface for AES-128 in ECB and CBC modes. Every public function goes
 * through AesRun, which takes whole blocks with padding turned off. AesEncryptCbc first pads the
 * data with zero bytes to whole blocks, while the other three pass their input as it is.
 */
#include "common/aes.h"

#include <openssl/evp.h>

#include <memory>

namespace {

constexpr qsizetype c_BlockSize = 16;
constexpr qsizetype c_KeySize = 16;

// Deleter that lets unique_ptr free the cipher context on every return path.
struct TCipherContextFree
{
    void operator()(EVP_CIPHER_CTX* _context) const { EVP_CIPHER_CTX_free(_context); }
};
using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, TCipherContextFree>;

// One pass of AES-128 over whole blocks, without padding. The vector is all
// zeros for CBC: the module's datagrams carry none. Empty on any failure.
QByteArray AesRun(const EVP_CIPHER* _cipher, bool _encrypt, const QByteArray& _key, const QByteArray& _data)
{
    // A bad key or a partial block gives the same empty result as an OpenSSL failure.
    if (_key.size() != c_KeySize || _data.size() % c_BlockSize != 0)
        return {};
    // Empty input returns empty without touching OpenSSL, which the result alone does not tell
    // apart from a failure.
    if (_data.isEmpty())
        return _data;
    TCipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return {};
    const unsigned char iv[c_BlockSize] = {};
    const auto* key = reinterpret_cast<const unsigned char*>(_key.constData());
    if (EVP_CipherInit_ex(context.get(), _cipher, nullptr, key, iv, _encrypt ? 1 : 0) != 1)
        return {};
    // With padding off, whole blocks in give exactly as many bytes out, and Final adds none.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    QByteArray result(_data.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(result.data());
    int written = 0;
    if (EVP_CipherUpdate(context.get(), out, &written,
            reinterpret_cast<const unsigned char*>(_data.constData()), static_cast<int>(_data.size()))
        != 1)
        return {};
    int last = 0;
    // Final must add nothing and the total must equal the input length, or the result is refused.
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1 || written + last != _data.size())
        return {};
    return result;
}

QByteArray ZeroPadded(const QByteArray& _data)
{
    QByteArray result = _data;
    const qsizetype remainder = result.size() % c_BlockSize;
    // 20 bytes leave remainder 4 and get 12 zeros, making 32; a multiple of 16, empty included, is
    // returned unchanged.
    if (remainder != 0)
        result.append(c_BlockSize - remainder, '\0');
    return result;
}

} // namespace

QByteArray AesEncryptBlock(const QByteArray& _key, const QByteArray& _block)
{
    if (_block.size() != c_BlockSize)
        return {};
    return AesRun(EVP_aes_128_ecb(), true, _key, _block);
}

QByteArray AesDecryptBlock(const QByteArray& _key, const QByteArray& _block)
{
    if (_block.size() != c_BlockSize)
        return {};
    return AesRun(EVP_aes_128_ecb(), false, _key, _block);
}

QByteArray AesEncryptCbc(const QByteArray& _data, const QByteArray& _key)
{
    return AesRun(EVP_aes_128_cbc(), true, _key, ZeroPadded(_data));
}

QByteArray AesDecryptCbc(const QByteArray& _data, const QByteArray& _key)
{
    return AesRun(EVP_aes_128_cbc(), false, _key, _data);
}
