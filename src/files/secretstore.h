#pragma once

#include <QObject>
#include <QString>

// Where the module registry keeps the secrets of its rows (the central server's password), apart from
// its working copy. Every call returns at once; the outcome arrives as a signal, queued to the
// store's thread. A store that has found no backend says so once through Unavailable and from then on
// answers every read with "not found" and drops every write.
class TSecretStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool Available() const = 0;
    virtual void ReadSecret(const QString& _key) = 0;
    // An empty secret removes the key.
    virtual void WriteSecret(const QString& _key, const QString& _secret) = 0;
    virtual void RemoveSecret(const QString& _key) = 0;

Q_SIGNALS:
    // _found false: no secret under the key (or no store); _error is the store's reason when it failed.
    void SecretRead(const QString& _key, bool _found, const QString& _secret, const QString& _error);
    void SecretWritten(const QString& _key, bool _ok, const QString& _error);
    // Emitted once, when the store finds it cannot keep secrets on this desktop.
    void Unavailable(const QString& _reason);
};
