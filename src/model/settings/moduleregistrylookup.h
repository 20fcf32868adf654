#pragma once

#include <QString>

#include <optional>

// The connection parameters a module choice takes over from the module registry: the registry row's
// fields of the same names.
struct TRegisteredModule
{
    QString m_QorServer;
    int m_QorPort = 0;
    QString m_QorServerPassword;
    QString m_QorIdentifier;
    QString m_OrbitonServer;
    int m_OrbitonPort = 0;
    QString m_OrbitonIdentifier;
    QString m_MarvikApiServer;
    int m_MarvikApiPort = 0;
    QString m_MarvikApiIdentifier;
    QString m_DirectIpAddressA;
    QString m_DirectIpAddressB;
    int m_DirectIpMaster = 1; // 1: address A, 2: address B
};

// Implemented by the module registry; the settings ask it whenever a mode's chosen module changes.
// Lookups must not move the registry's current row: the registry page may be showing another one.
class TModuleRegistryLookup
{
public:
    virtual ~TModuleRegistryLookup() = default;
    // The row whose UID is _uid, or none.
    virtual std::optional<TRegisteredModule> FindModule(const QString& _uid) const = 0;
};
