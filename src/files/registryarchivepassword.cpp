/*
 * Keeps one process-wide archive password in a function-local static guarded by a mutex, starting
 * at the built-in default. SetPassword is the only writer and maps an empty value back to the
 * default; LoadFromIni and Reset both go through it.
 */
#include "files/registryarchivepassword.h"

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

namespace {

// Twenty letters and digits, the same for every export and import.
const QByteArray c_DefaultPassword = QByteArrayLiteral("VeridanRemoterExport");

struct TPasswordStore
{
    QMutex m_Lock;
    QByteArray m_Password = c_DefaultPassword;
};

TPasswordStore& Store()
{
    // Created on first use; C++ makes that first initialization thread-safe, and the mutex guards
    // every later read and write.
    static TPasswordStore store;
    return store;
}

} // namespace

QByteArray TRegistryArchivePassword::Password()
{
    TPasswordStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    return store.m_Password;
}

QByteArray TRegistryArchivePassword::DefaultPassword()
{
    return c_DefaultPassword;
}

void TRegistryArchivePassword::LoadFromIni(const QString& _fileName)
{
    if (!QFileInfo::exists(_fileName))
        return;
    QSettings settings(_fileName, QSettings::IniFormat);
    const QString value = settings.value(QStringLiteral("Archive/Password")).toString();
    if (!value.isEmpty())
        SetPassword(value.toUtf8());
}

void TRegistryArchivePassword::SetPassword(const QByteArray& _password)
{
    TPasswordStore& store = Store();
    QMutexLocker locker(&store.m_Lock);
    store.m_Password = _password.isEmpty() ? c_DefaultPassword : _password;
}

void TRegistryArchivePassword::Reset()
{
    SetPassword(QByteArray());
}
