#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class TAesEcbCipher;

// The SIM PIN cipher the module firmware shares with the tool: the text's ANSI
// bytes zero-filled to whole 16-byte blocks, each block AES-128 ECB, written as
// upper-case hexadecimal. The key is TSecretKeys::PinKey() unless given.
QString PinCipherEncrypt(const QString& _text);
QString PinCipherEncrypt(const QString& _text, const QByteArray& _key);
// With a cipher keyed beforehand (encrypting), for callers that encipher many
// texts with one key.
QString PinCipherEncrypt(const QString& _text, TAesEcbCipher& _cipher);
// Empty when the text holds a character that is not a hexadecimal digit.
std::optional<QString> PinCipherDecrypt(const QString& _hex);
std::optional<QString> PinCipherDecrypt(const QString& _hex, const QByteArray& _key);
// With a cipher keyed beforehand (decrypting).
std::optional<QString> PinCipherDecrypt(const QString& _hex, TAesEcbCipher& _cipher);
