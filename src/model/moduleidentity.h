#pragma once

#include "core/connectionmode.h"
#include "protocol/job.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class TRemoterEvents;

// What the tool knows about the connected module's identity and the user's
// rights on it: the identifier and whether it changed, the module type and
// edition, the access level the password earned and the settings the module
// has locked. The connect sequence fills it through the job callbacks; it
// lives on the GUI thread.
//
// The properties record, the settings record and the module-dependent tables
// come with the configuration model; until then this holds the fields the
// connection needs and offers hooks where the tables will be reset.
class TModuleIdentity
{
public:
    static constexpr int c_LevelNone = 0;
    static constexpr int c_LevelAdmin = 1;
    static constexpr int c_LevelSuperAdmin = 2;

    using TMessageHandler = std::function<void(TMessageType _type, const QString& _text)>;

    explicit TModuleIdentity(TRemoterEvents& _remoterEvents);

    // Warnings for the user (the main window shows them, the CLI prints them).
    void SetMessageHandler(TMessageHandler _handler) { m_MessageHandler = std::move(_handler); }
    // Empties the module-dependent tables when a new module is identified.
    void SetModuleResetHandler(std::function<void()> _handler) { m_ModuleResetHandler = std::move(_handler); }
    // Asked when a new module (or a factory-reset one) is identified, before its data is wiped:
    // false keeps the module-dependent data as it is (a configuration loaded for this module
    // meanwhile); the identifier is taken over either way. Without the handler the data goes.
    void SetBeforeWipeHandler(std::function<bool()> _handler) { m_BeforeWipeHandler = std::move(_handler); }
    // The locked properties changed (a fixed-configuration reply, or the locks were lifted).
    void SetLocksChangedHandler(std::function<void()> _handler)
    {
        m_LocksChangedHandler = std::move(_handler);
    }

    // Reply to "ID:UID?" (also called when the query failed).
    void InitUID(const QString& _resultText, bool _connected);
    // The level from a reply; _setLowLevel forces the reply empty. Without a
    // connection and without _setLowLevel the level is the offline level 2.
    void SetAdminPrivileges(bool _setLowLevel, const QString& _reply, bool _connected, TConnectionMode _mode);
    // The password check's answer. Only an accepted check raises the level; a
    // cancelled, failed or unanswered check leaves level 0 whatever the link.
    void SetAdminPrivilegesFromCheck(
        const QString& _reply, bool _checkSucceeded, bool _connected, TConnectionMode _mode);
    // Just before a connection starts: level 0 until the module says otherwise.
    void DoBeforeConnect(TConnectionMode _mode);
    // Reply to the configuration-lock query (empty: nothing locked).
    void GetLockSuccess(const QString& _resultText);
    void ClearReadOnly();
    // True when the last identification took a new identity over but kept the data (the
    // before-wipe handler said so).
    bool DataKeptOverWipe() const { return m_DataKeptOverWipe; }

    void SetModuleType(const QString& _moduleType, int _majorVersion);
    void SetProVersion() { m_IsProVersion = true; }
    void SetStandardVersion() { m_IsProVersion = false; }
    void SetWifiVersion() { m_IsWifiVersion = true; }
    void SetModemVersion() { m_IsWifiVersion = false; }

    // The serial-log channels the module is asked to send; stored as SlogChannels.
    QString GetEnabledSlogTags();

    // Set by InitUID when the queued job belongs to another module (or to the
    // module before its factory reset); the connection manager cancels the job
    // before it lets it resume. Read-and-cleared, from any thread.
    bool TakeQueuedJobCancel() { return m_CancelQueuedJob.exchange(false); }

    QString UidNew() const { return m_UidNew; }
    QString UidOld() const { return m_UidOld; }
    bool OnFactoryReset() const { return m_OnFactoryReset; }
    void SetOnFactoryReset(bool _value) { m_OnFactoryReset = _value; }
    int AdminPasswordLevel() const { return m_AdminPasswordLevel; }
    bool AuthenticationFailed() const { return m_AuthenticationFailed; }
    bool Locked() const { return m_Locked; }
    // Locked module keys with the values the module fixed.
    QMap<QString, QString> LockedProperties() const { return m_LockedProperties; }
    bool EnableWrite() const { return m_EnableWrite; }
    void SetEnableWrite(bool _value) { m_EnableWrite = _value; }
    bool IsProVersion() const { return m_IsProVersion; }
    bool IsWifiVersion() const { return m_IsWifiVersion; }
    QString ModuleType() const { return m_ModuleType; }
    int ModuleMajorVersion() const { return m_ModuleMajorVersion; }

    // Settings the connection reads (the settings record will own them).
    bool EventsFollow() const { return m_EventsFollow; }
    void SetEventsFollow(bool _value) { m_EventsFollow = _value; }
    bool EnableLog() const { return m_EnableLog; }
    void SetEnableLog(bool _value) { m_EnableLog = _value; }
    QStringList DebugTags() const { return m_DebugTags; }
    void SetDebugTags(const QStringList& _tags) { m_DebugTags = _tags; }
    QString SlogChannels() const { return m_SlogChannels; }

private:
    void AppendEvent(const QString& _event);
    void ShowMessage(TMessageType _type, const QString& _text);
    void ApplyLevel(int _level, const QString& _reply, bool _connected, TConnectionMode _mode);
    void LiftLocks();
    void ReadLockedItems(const QString& _items);

    TRemoterEvents& m_RemoterEvents;
    TMessageHandler m_MessageHandler;
    std::function<void()> m_ModuleResetHandler;
    std::function<bool()> m_BeforeWipeHandler;
    std::function<void()> m_LocksChangedHandler;
    std::atomic<bool> m_CancelQueuedJob { false };

    QString m_UidNew;
    QString m_UidOld;
    bool m_OnFactoryReset = false;
    int m_AdminPasswordLevel = c_LevelSuperAdmin;
    bool m_AuthenticationFailed = false;
    bool m_Locked = false;
    QMap<QString, QString> m_LockedProperties;
    bool m_EnableWrite = false;
    bool m_IsProVersion = false;
    bool m_IsWifiVersion = false;
    QString m_ModuleType;
    int m_ModuleMajorVersion = 0;

    bool m_EventsFollow = false;
    bool m_EnableLog = true;
    bool m_DataKeptOverWipe = false;
    QStringList m_DebugTags;
    QString m_SlogChannels = QStringLiteral("STATE,DEBUG");
};
