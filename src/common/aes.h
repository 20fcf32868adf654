#pragma once

#include <QByteArray>

// AES-128 wrappers. Keys are raw bytes (16 of them): a binary key must never
// pass through a text type. Every function returns an empty array when the key
// or block has the wrong size.

// One 16-byte block, ECB.
QByteArray AesEncryptBlock(const QByteArray& _key, const QByteArray& _block);
QByteArray AesDecryptBlock(const QByteArray& _key, const QByteArray& _block);
// Zero-padded to a multiple of 16, CBC with a zero vector, one chain.
QByteArray AesEncryptCbc(const QByteArray& _data, const QByteArray& _key);
// The data must be a multiple of 16 bytes; the zero padding is kept.
QByteArray AesDecryptCbc(const QByteArray& _data, const QByteArray& _key);
