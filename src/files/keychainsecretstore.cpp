/*
 * Wraps QtKeychain jobs for one service name behind the TSecretStore signals. Each read, write or
 * remove starts a self-deleting job whose finished handler emits SecretRead or SecretWritten for
 * the key. m_Available starts true and is switched off only once, by MarkUnavailable, when a job
 * fails with an error that NoBackend counts as backend-wide. After that every call answers with a
 * failed signal without starting a job.
 */
#include "files/keychainsecretstore.h"

#include <qt6keychain/keychain.h>

TKeychainSecretStore::TKeychainSecretStore(const QString& _service, QObject* _parent)
    : TSecretStore(_parent)
    , m_Service(_service)
{ }

bool TKeychainSecretStore::NoBackend(int _error) const
{
    // OtherError is counted as well, so any failure QtKeychain does not classify more closely also
    // turns the store off.
    return _error == QKeychain::NoBackendAvailable || _error == QKeychain::AccessDeniedByUser
        || _error == QKeychain::OtherError;
}

void TKeychainSecretStore::MarkUnavailable(const QString& _reason)
{
    // Guards the one-way switch so Unavailable fires only on the first such failure.
    if (!m_Available)
        return;
    m_Available = false;
    Q_EMIT Unavailable(_reason);
}

void TKeychainSecretStore::ReadSecret(const QString& _key)
{
    if (!m_Available) {
        // Queued rather than emitted here, so the caller gets the answer after this call returns,
        // as it would from a job, and with an empty error text.
        QMetaObject::invokeMethod(
            this, [this, _key] { Q_EMIT SecretRead(_key, false, QString(), QString()); },
            Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(_key);
    connect(job, &QKeychain::Job::finished, this, [this, _key](QKeychain::Job* _job) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(_job);
        const int error = read->error();
        if (error == QKeychain::NoError) {
            Q_EMIT SecretRead(_key, true, read->textData(), QString());
            return;
        }
        // A missing entry is a plain miss: it neither disables the store nor carries an error
        // text.
        if (error != QKeychain::EntryNotFound && NoBackend(error))
            MarkUnavailable(read->errorString());
        Q_EMIT SecretRead(
            _key, false, QString(), error == QKeychain::EntryNotFound ? QString() : read->errorString());
    });
    job->start();
}

void TKeychainSecretStore::WriteSecret(const QString& _key, const QString& _secret)
{
    // An empty secret deletes the entry instead of storing an empty one; the caller still gets
    // SecretWritten, from RemoveSecret.
    if (_secret.isEmpty()) {
        RemoveSecret(_key);
        return;
    }
    if (!m_Available) {
        QMetaObject::invokeMethod(
            this, [this, _key] { Q_EMIT SecretWritten(_key, false, QString()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(_key);
    job->setTextData(_secret);
    connect(job, &QKeychain::Job::finished, this, [this, _key](QKeychain::Job* _job) {
        const int error = _job->error();
        if (error != QKeychain::NoError && NoBackend(error))
            MarkUnavailable(_job->errorString());
        Q_EMIT SecretWritten(_key, error == QKeychain::NoError, error ? _job->errorString() : QString());
    });
    job->start();
}

void TKeychainSecretStore::RemoveSecret(const QString& _key)
{
    if (!m_Available) {
        QMetaObject::invokeMethod(
            this, [this, _key] { Q_EMIT SecretWritten(_key, false, QString()); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(_key);
    connect(job, &QKeychain::Job::finished, this, [this, _key](QKeychain::Job* _job) {
        const int error = _job->error();
        // EntryNotFound counts as success here, since the key is gone either way.
        if (error != QKeychain::NoError && error != QKeychain::EntryNotFound && NoBackend(error))
            MarkUnavailable(_job->errorString());
        Q_EMIT SecretWritten(_key, error == QKeychain::NoError || error == QKeychain::EntryNotFound,
            error ? _job->errorString() : QString());
    });
    job->start();
}
