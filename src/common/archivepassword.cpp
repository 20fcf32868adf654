/*
 * Holds the archive password in one process-wide store behind a mutex; Set, LoadFromIni and Reset
 * replace it, and Value copies it out.
 */
#include "common/archivepassword.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

struct TStore
{
    QMutex m_Lock;
    QString m_Value = TArchivePassword::DefaultValue();
};

TStore& Store()
{
    // Function-local static: created on first use, so the default is in place before any load.
    static TStore store;
    return store;
}

} // namespace

QString TArchivePassword::Value()
{
    TStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    // A copy of its own: the reader may be on any thread.
    return QString(store.m_Value.constData(), store.m_Value.size());
}

void TArchivePassword::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    QSettings settings(_fileName, QSettings::IniFormat);
    const QString key = QStringLiteral("Archive/Password");
    if (!settings.contains(key))
        return;
    const QString value = settings.value(key).toString();
    if (!value.isEmpty())
        Set(value);
}

void TArchivePassword::Set(const QString& _text)
{
    TStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    // A fresh copy from the raw characters, so the store shares no data with the caller's string.
    store.m_Value = QString(_text.constData(), _text.size());
}

void TArchivePassword::Reset()
{
    Set(DefaultValue());
}
