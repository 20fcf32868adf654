/*
 * Keeps the cloud challenge text in one process-wide store guarded by a mutex, so Set, Reset and
 * LoadFromIni may write it while Value reads it on other threads. The store starts at the default,
 * and each LoadFromIni that finds the key overwrites it, so the last file read wins. Set keeps any
 * text; IsValid is a separate check.
 */
#include "common/cloudauthtext.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

struct TStore
{
    QMutex m_Lock;
    QString m_Value = TCloudAuthText::DefaultValue();
};

TStore& Store()
{
    // Built on the first call, so the default exists before any caller uses it, whatever the order
    // of static initialisation.
    static TStore store;
    return store;
}

} // namespace

QString TCloudAuthText::Value()
{
    TStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    // A copy of its own: the reader may be on any thread.
    return QString(store.m_Value.constData(), store.m_Value.size());
}

bool TCloudAuthText::IsValid(const QString& _text)
{
    // Exactly three characters, each an upper-case ASCII letter or a digit: "A1Z" passes, "a1z"
    // fails.
    if (_text.size() != 3)
        return false;
    for (const QChar ch : _text)
        if (!((ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9')))
            return false;
    return true;
}

void TCloudAuthText::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    QSettings settings(_fileName, QSettings::IniFormat);
    const QString key = QStringLiteral("Cloud/AuthText");
    if (settings.contains(key))
        Set(settings.value(key).toString());
}

void TCloudAuthText::Set(const QString& _text)
{
    TStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    // Copied like in Value, so the stored string shares no data with the caller's string.
    store.m_Value = QString(_text.constData(), _text.size());
}

void TCloudAuthText::Reset()
{
    Set(DefaultValue());
}
