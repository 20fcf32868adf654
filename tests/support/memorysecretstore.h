/*
 * A secret store held in memory. Reads and writes are answered through queued calls, so results
 * arrive only after the caller has returned and the event loop runs. Writing an empty secret
 * removes the key, and RemoveSecret is such a write. A store built unavailable stores nothing and
 * reports every operation as failed. The first operation the loop runs also emits Unavailable,
 * exactly once.
 */
#pragma once

#include "files/secretstore.h"

#include <QHash>
#include <QMetaObject>

// A secret store in memory that answers as the desktop's does: later, from the event loop. Without a
// backend it reports itself unavailable at the first use, once.
class TMemorySecretStore : public TSecretStore
{
public:
    explicit TMemorySecretStore(bool _available = true)
        : m_Available(_available)
    { }

    bool Available() const override { return m_Available; }
    void ReadSecret(const QString& _key) override
    {
        Later([this, _key] {
            NoteUnavailable();
            const auto found = m_Secrets.constFind(_key);
            const bool has = m_Available && found != m_Secrets.cend();
            Q_EMIT SecretRead(_key, has, has ? *found : QString(), QString());
        });
    }
    void WriteSecret(const QString& _key, const QString& _secret) override
    {
        ++m_Writes;
        Later([this, _key, _secret] {
            NoteUnavailable();
            if (m_Available) {
                if (_secret.isEmpty())
                    m_Secrets.remove(_key);
                else
                    m_Secrets.insert(_key, _secret);
            }
            Q_EMIT SecretWritten(_key, m_Available, QString());
        });
    }
    void RemoveSecret(const QString& _key) override { WriteSecret(_key, QString()); }

    QHash<QString, QString> m_Secrets;
    // Counts WriteSecret calls, removals included, when they are made rather than when they take
    // effect.
    int m_Writes = 0;

private:
    template<typename F> void Later(F _function)
    {
        QMetaObject::invokeMethod(this, std::move(_function), Qt::QueuedConnection);
    }
    void NoteUnavailable()
    {
        if (!m_Available && !m_Said) {
            m_Said = true;
            Q_EMIT Unavailable(QStringLiteral("no secret service"));
        }
    }
    bool m_Available;
    bool m_Said = false;
};
