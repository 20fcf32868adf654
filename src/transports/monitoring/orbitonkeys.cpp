/*
 * Keeps the three monitoring key settings as raw texts in one process-wide store guarded by a
 * mutex. LoadFromIni and SetTexts write the texts, and Current copies them out under the lock and
 * parses them after releasing it. Parsing happens only in Current, so a malformed setting is
 * reported when a connect asks for the keys. An empty text keeps that value's built-in default.
 */
#include "transports/monitoring/orbitonkeys.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

struct TKeyTexts
{
    QMutex m_Lock;
    QString m_Seed;
    QString m_TagKey;
    QString m_Tag;
};

// A function-local static is built on first use, and C++ makes that initialization thread-safe.
TKeyTexts& Store()
{
    static TKeyTexts store;
    return store;
}

bool IsHex(const QString& _text, qsizetype _digits)
{
    // The exact length is checked first, so "1A2B" passes for 4 digits while "1A2" or "0x1A2B"
    // fails.
    if (_text.size() != _digits)
        return false;
    for (const QChar ch : _text)
        if (!((ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || (ch >= u'A' && ch <= u'F')))
            return false;
    return true;
}

// An empty text leaves the default; anything else must be exactly _digits hexadecimal digits.
bool Parse(const QString& _text, qsizetype _digits, const char* _name, QByteArray& _value, QString* _error)
{
    if (_text.isEmpty())
        return true;
    if (!IsHex(_text, _digits)) {
        // Only the name: a malformed value may still be most of a secret.
        if (_error)
            *_error = QStringLiteral("[Monitoring] %1 is not %2 hexadecimal digits")
                          .arg(QLatin1String(_name))
                          .arg(_digits);
        return false;
    }
    // The digit counts give exactly the expected byte counts: 4 digits make 2 bytes, 28 make 14
    // and 14 make 7.
    _value = QByteArray::fromHex(_text.toLatin1());
    return true;
}

} // namespace

void TOrbitonKeySettings::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    QSettings settings(_fileName, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Monitoring"));
    TKeyTexts& store = Store();
    QMutexLocker locker(&store.m_Lock);
    const auto read = [&settings](const char* _name, QString& _text) {
        const QString name = QLatin1String(_name);
        // Only keys present in this file overwrite the store, so a later file can change a single
        // key and leave the others. Values are trimmed before they are stored.
        if (settings.contains(name))
            _text = settings.value(name).toString().trimmed();
    };
    read("Seed", store.m_Seed);
    read("TagKey", store.m_TagKey);
    read("Tag", store.m_Tag);
}

void TOrbitonKeySettings::SetTexts(const QString& _seed, const QString& _tagKey, const QString& _tag)
{
    TKeyTexts& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_Seed = _seed;
    store.m_TagKey = _tagKey;
    store.m_Tag = _tag;
}

void TOrbitonKeySettings::Reset()
{
    SetTexts(QString(), QString(), QString());
}

std::optional<TOrbitonKeys> TOrbitonKeySettings::Current(QString* _error)
{
    QString seedText;
    QString tagKeyText;
    QString tagText;
    {
        TKeyTexts& store = Store();
        QMutexLocker locker(&store.m_Lock);
        seedText = store.m_Seed;
        tagKeyText = store.m_TagKey;
        tagText = store.m_Tag;
    }
    TOrbitonKeys keys;
    // Two bytes are preset so that seed.at(0) and seed.at(1) exist when the Seed text is empty.
    // The parses stop at the first malformed text, and _error names that setting.
    QByteArray seed = QByteArray(2, '\0');
    if (!Parse(seedText, 4, "Seed", seed, _error) || !Parse(tagKeyText, 28, "TagKey", keys.TagKey, _error)
        || !Parse(tagText, 14, "Tag", keys.Tag, _error))
        return std::nullopt;
    // The bytes are read high byte first: "1A2B" gives 0x1A, 0x2B and a Seed of 0x1A2B = 6699.
    keys.Seed = uint16_t((uint8_t(seed.at(0)) << 8) | uint8_t(seed.at(1)));
    return keys;
}
