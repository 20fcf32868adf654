#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The SIM PIN cipher the module firmware shares with the tool: the text's ANSI
// bytes zero-filled to whole 16-byte blocks, each block AES-128 ECB, written as
// upper-case hexadecimal. The key is TSecretKeys::PinKey() unless given.
QString PinCipherEncrypt(const QString& _text);
QString PinCipherEncrypt(const QString& _text, const QByteArray& _key);
// Empty when the text holds a character that is not a hexadecimal digit.
std::optional<QString> PinCipherDecrypt(const QString& _hex);
std::optional<QString> PinCipherDecrypt(const QString& _hex, const QByteArray& _key);
