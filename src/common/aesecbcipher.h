#pragma once

#include <QByteArray>

#include <memory>

struct evp_cipher_ctx_st;

// AES-128 ECB over whole 16-byte blocks, keyed once. Fetching and keying an
// OpenSSL context costs many times what one block does, so text that is
// enciphered block by block, line after line, keeps one of these. One thread at
// a time.
class TAesEcbCipher
{
public:
    TAesEcbCipher(const QByteArray& _key, bool _encrypt);
    ~TAesEcbCipher();
    TAesEcbCipher(const TAesEcbCipher&) = delete;
    TAesEcbCipher& operator=(const TAesEcbCipher&) = delete;

    // False when the key is not 16 bytes or OpenSSL refused it.
    bool IsValid() const { return m_Context != nullptr; }
    // Each block on its own (ECB); empty when the cipher is not valid or the
    // data is not whole blocks.
    QByteArray Run(const QByteArray& _blocks);

private:
    struct TContextFree
    {
        void operator()(evp_cipher_ctx_st* _context) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, TContextFree> m_Context;
};
