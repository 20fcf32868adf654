#pragma once

#include "files/secretstore.h"

// The desktop's secret store (Secret Service, KWallet) through QtKeychain; secrets are filed under
// the service name and the caller's key. Never falls back to a plain-text file: without a backend
// (a headless machine, no session bus) the store reports itself unavailable.
class TKeychainSecretStore : public TSecretStore
{
    Q_OBJECT
public:
    explicit TKeychainSecretStore(const QString& _service, QObject* _parent = nullptr);

    bool Available() const override { return m_Available; }
    void ReadSecret(const QString& _key) override;
    void WriteSecret(const QString& _key, const QString& _secret) override;
    void RemoveSecret(const QString& _key) override;

private:
    // True when the error means there is no usable backend at all.
    bool NoBackend(int _error) const;
    void MarkUnavailable(const QString& _reason);

    QString m_Service;
    bool m_Available = true;
};
