#include "common/aesecbcipher.h"

#include <openssl/evp.h>

namespace {
constexpr qsizetype c_BlockSize = 16;
constexpr qsizetype c_KeySize = 16;
} // namespace

void TAesEcbCipher::TContextFree::operator()(evp_cipher_ctx_st* _context) const
{
    EVP_CIPHER_CTX_free(_context);
}

TAesEcbCipher::TAesEcbCipher(const QByteArray& _key, bool _encrypt)
{
    if (_key.size() != c_KeySize)
        return;
    std::unique_ptr<evp_cipher_ctx_st, TContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        return;
    const auto* key = reinterpret_cast<const unsigned char*>(_key.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, _encrypt ? 1 : 0) != 1)
        return;
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    m_Context = std::move(context);
}

TAesEcbCipher::~TAesEcbCipher() = default;

QByteArray TAesEcbCipher::Run(const QByteArray& _blocks)
{
    if (!m_Context || _blocks.size() % c_BlockSize != 0)
        return {};
    if (_blocks.isEmpty())
        return _blocks;
    // Without padding every whole block comes out of the update at once and
    // nothing is held back, so the context never needs finishing and stays
    // ready for the next call.
    QByteArray result(_blocks.size(), Qt::Uninitialized);
    int written = 0;
    if (EVP_CipherUpdate(m_Context.get(), reinterpret_cast<unsigned char*>(result.data()), &written,
            reinterpret_cast<const unsigned char*>(_blocks.constData()), static_cast<int>(_blocks.size()))
            != 1
        || written != _blocks.size())
        return {};
    return result;
}
