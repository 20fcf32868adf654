/*
 * Keeps the process-wide PIN key and an optional debug-line key in one mutex-guarded store that is
 * created on first use. Readers get copies taken under the lock. LoadFromIni and the setters
 * replace a key only with a 16-byte value, so a bad entry or argument leaves the current key in
 * place. DebugLineKey falls back to the PIN key until a debug-line key is set. Reset restores the
 * built-in default and clears the debug-line key.
 */
#include "common/secretkeys.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QtDebug>

#include <optional>

namespace {

constexpr qsizetype c_KeySize = 16;

struct TKeyStore
{
    QMutex m_Lock;
    QByteArray m_PinKey = TSecretKeys::DefaultPinKey();
    // Unset: debug lines are enciphered with the PIN key.
    std::optional<QByteArray> m_DebugLineKey;
};

TKeyStore& Store()
{
    static TKeyStore store;
    return store;
}

// 32 hexadecimal digits, either case, nothing else.
std::optional<QByteArray> ParseKey(const QString& _text)
{
    // Exactly 32 digits, so fromHex always yields 16 bytes; surrounding spaces are trimmed by the
    // caller.
    if (_text.size() != c_KeySize * 2)
        return std::nullopt;
    for (const QChar ch : _text)
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(_text.toLatin1());
}

std::optional<QByteArray> ReadKey(QSettings& _settings, const QString& _name)
{
    // A missing entry gives nullopt without a warning, so the current key stays.
    if (!_settings.contains(_name))
        return std::nullopt;
    std::optional<QByteArray> key = ParseKey(_settings.value(_name).toString().trimmed());
    // Only the name: the value is a secret even when it is malformed.
    if (!key)
        qWarning("[Security] %s is not 32 hexadecimal digits; the value in use is kept", qPrintable(_name));
    return key;
}

} // namespace

QByteArray TSecretKeys::DefaultPinKey()
{
    // Built-in default.
    static const unsigned char c_Default[c_KeySize]
        = { 0x32, 0x14, 0xA9, 0x97, 0x4B, 0xD6, 0x55, 0xEF, 0x98, 0xB1, 0x46, 0x1E, 0xC8, 0x69, 0xFB, 0x22 };
    return QByteArray(reinterpret_cast<const char*>(c_Default), c_KeySize);
}

QByteArray TSecretKeys::PinKey()
{
    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    return store.m_PinKey;
}

QByteArray TSecretKeys::DebugLineKey()
{
    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    // The fallback is taken under the lock, so the caller gets either the debug-line key or the
    // PIN key of one consistent state.
    return store.m_DebugLineKey.value_or(store.m_PinKey);
}

void TSecretKeys::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    // Both entries are read before locking, so file access happens outside the mutex; each key is
    // applied only if its own entry parsed.
    QSettings settings(_fileName, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Security"));
    const std::optional<QByteArray> pinKey = ReadKey(settings, QStringLiteral("Pin.Key"));
    const std::optional<QByteArray> debugLineKey = ReadKey(settings, QStringLiteral("DebugLine.Key"));
    settings.endGroup();

    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    if (pinKey)
        store.m_PinKey = *pinKey;
    if (debugLineKey)
        store.m_DebugLineKey = *debugLineKey;
}

void TSecretKeys::SetPinKey(const QByteArray& _key)
{
    // A key of another size would make every cipher call fail; keep the old one.
    if (_key.size() != c_KeySize)
        return;
    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_PinKey = _key;
}

void TSecretKeys::SetDebugLineKey(const QByteArray& _key)
{
    // The same 16-byte rule as SetPinKey.
    if (_key.size() != c_KeySize)
        return;
    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_DebugLineKey = _key;
}

void TSecretKeys::Reset()
{
    TKeyStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_PinKey = DefaultPinKey();
    // The debug-line key is cleared, so DebugLineKey follows the PIN key again.
    store.m_DebugLineKey.reset();
}
