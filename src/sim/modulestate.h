#pragma once

#include "sim/moduletable.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Everything the simulated module remembers: its tables (the configuration
// table among them), identity and other single properties, password digests,
// the provider's fixed configuration and the values of its status report.
// It is loaded from and saved to a JSON scenario.
class TModuleState
{
public:
    // Every table empty but the configuration, which holds the factory values.
    TModuleState();

    // The scenario's configuration rows are laid over the factory values key
    // by key; every other table is taken as the scenario lists it.
    bool LoadJson(const QByteArray& _json, QString* _error = nullptr);
    QByteArray ToJson() const;
    bool LoadFile(const QString& _path, QString* _error = nullptr);
    bool SaveFile(const QString& _path, QString* _error = nullptr) const;

    TModuleTable* Table(const QString& _name);
    const TModuleTable* Table(const QString& _name) const;
    QStringList TableNames() const { return m_Tables.keys(); }

    // Configuration properties are "GROUP.PART" (IPC1:CFG.LFQ).
    bool HasConfigurationKey(const QString& _key) const;
    QString ConfigurationValue(const QString& _key) const;
    bool SetConfigurationValue(const QString& _key, const QString& _value);

    // Single properties outside the configuration table.
    QMap<QString, QString>& Values() { return m_Values; }
    const QMap<QString, QString>& Values() const { return m_Values; }

    // Upper-case MD5 digests by level name: AP1 administrator, AP2 super administrator.
    QString PasswordDigest(const QString& _level) const { return m_Passwords.value(_level); }
    void SetPasswordDigest(const QString& _level, const QString& _digest) { m_Passwords[_level] = _digest; }

    // Locked properties and their values, in the provider's order.
    const TColumnValues& FixedConfiguration() const { return m_FixedConfiguration; }
    bool IsLocked(const QString& _key) const;
    void SetFixedConfiguration(const TColumnValues& _items);

    QString StatusValue(const QString& _key) const { return m_Status.value(_key); }
    void SetStatusValue(const QString& _key, const QString& _value) { m_Status[_key] = _value; }
    // The keys of the status report in the order the report lists them.
    static const QStringList& StatusKeys();

    // Factory values in the configuration (hardware facts and the fixed
    // configuration kept) and empty configuration tables; logs and passwords stay.
    void FactoryReset();

private:
    void ApplyFixedConfiguration();

    QMap<QString, TModuleTable> m_Tables;
    QMap<QString, QString> m_Values;
    QMap<QString, QString> m_Passwords;
    TColumnValues m_FixedConfiguration;
    QMap<QString, QString> m_Status;
};
