/*
 * Keeps three central key settings as text in one mutex-guarded store, filled from the [Central]
 * group of INI files or by SetTexts, and put back to the defaults by Reset. The texts are stored
 * without checks. Values copies them under the lock, then parses each as hex of a fixed length
 * into the key bytes, the auth bytes and a 32-bit mask, or reports the first that fails.
 */
#include "common/centralkeys.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

// Neutral defaults: a server set up for testing accepts them.
const QString c_DefaultSystemKey = QStringLiteral("00000000000000000000000000000000");
const QString c_DefaultAuthValue = QStringLiteral("0000000000");
const QString c_DefaultCheckMask = QStringLiteral("00000000");

struct TKeyTexts
{
    QMutex m_Lock;
    QString m_SystemKey = c_DefaultSystemKey;
    QString m_AuthValue = c_DefaultAuthValue;
    QString m_CheckMask = c_DefaultCheckMask;
};

TKeyTexts& Store()
{
    static TKeyTexts store;
    return store;
}

std::optional<QByteArray> ParseHex(const QString& _text, qsizetype _digits)
{
    // Surrounding spaces are dropped before the length is counted; the count is of digits, so 32
    // digits give 16 bytes, 10 give 5 and 8 give 4.
    const QString text = _text.trimmed();
    if (text.size() != _digits)
        return std::nullopt;
    // Checked here because QByteArray::fromHex skips characters that are not hex digits rather
    // than refusing them.
    for (const QChar ch : text)
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F')))
            return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

std::optional<TCentralKeyValues> TCentralKeys::Values(QString* _setting, int* _digits)
{
    QString systemKey;
    QString authValue;
    QString checkMask;
    {
        TKeyTexts& store = Store();
        QMutexLocker locker(&store.m_Lock);
        systemKey = store.m_SystemKey;
        authValue = store.m_AuthValue;
        checkMask = store.m_CheckMask;
    }
    // Names the failing setting and the digits it needs; the checks run in order, so only the
    // first bad text is reported.
    const auto fail = [&](const char* _name, int _count) -> std::optional<TCentralKeyValues> {
        if (_setting)
            *_setting = QString::fromLatin1(_name);
        if (_digits)
            *_digits = _count;
        return std::nullopt;
    };
    TCentralKeyValues values;
    const std::optional<QByteArray> key = ParseHex(systemKey, 32);
    if (!key)
        return fail(c_SystemKeyName, 32);
    const std::optional<QByteArray> auth = ParseHex(authValue, 10);
    if (!auth)
        return fail(c_AuthValueName, 10);
    const std::optional<QByteArray> mask = ParseHex(checkMask, 8);
    if (!mask)
        return fail(c_CheckMaskName, 8);
    values.SystemKey = *key;
    values.AuthValue = *auth;
    // Big-endian: the first two digits are the high byte, so "A1B2C3D4" gives 0xA1B2C3D4.
    values.CheckMask = (uint32_t(uint8_t(mask->at(0))) << 24) | (uint32_t(uint8_t(mask->at(1))) << 16)
        | (uint32_t(uint8_t(mask->at(2))) << 8) | uint32_t(uint8_t(mask->at(3)));
    return values;
}

void TCentralKeys::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    QSettings settings(_fileName, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Central"));
    const auto read = [&settings](const char* _name) -> std::optional<QString> {
        const QString name = QString::fromLatin1(_name);
        if (!settings.contains(name))
            return std::nullopt;
        return settings.value(name).toString();
    };
    // Each key is read on its own; a missing one keeps the value already stored, so a later file
    // overrides only the keys it names.
    const std::optional<QString> systemKey = read(c_SystemKeyName);
    const std::optional<QString> authValue = read(c_AuthValueName);
    const std::optional<QString> checkMask = read(c_CheckMaskName);
    settings.endGroup();

    // All three are read before the lock is taken, and a value that is present but empty is stored
    // as is, failing later in Values.
    TKeyTexts& store = Store();
    QMutexLocker locker(&store.m_Lock);
    if (systemKey)
        store.m_SystemKey = *systemKey;
    if (authValue)
        store.m_AuthValue = *authValue;
    if (checkMask)
        store.m_CheckMask = *checkMask;
}

void TCentralKeys::SetTexts(const QString& _systemKey, const QString& _authValue, const QString& _checkMask)
{
    TKeyTexts& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_SystemKey = _systemKey;
    store.m_AuthValue = _authValue;
    store.m_CheckMask = _checkMask;
}

void TCentralKeys::Reset()
{
    SetTexts(c_DefaultSystemKey, c_DefaultAuthValue, c_DefaultCheckMask);
}
