#pragma once

#include "engine/configurationtables.h"
#include "model/debug/debuglog.h"
#include "model/debug/debugmessages.h"
#include "model/moduleidentity.h"
#include "model/properties/moduleproperties.h"
#include "model/remoterevents.h"
#include "model/settings/settingsmodule.h"
#include "model/status/modulestatus.h"

#include <QString>

#include <functional>
#include <memory>

class TInformationCenter;
class TModuleRegistry;
class TSecretStore;

// The program's main data module as far as the window needs it: the settings, the module's
// identity and properties, and the program event list, created in their order and tied together.
// It keeps the settings record in step with what the connection learns about the module (access
// level, locks, identity), and offers the steps of the read/write operation status.
//
// Lives in the GUI thread.
class TdmMain
{
public:
    struct THooks
    {
        // A message over the main window.
        std::function<void(TMessageType _type, const QString& _text)> ShowMessage;
        // The properties were read or reset: the window re-evaluates its pages.
        std::function<void()> PropertiesChanged;
        // ENABLE_WRITE changed.
        std::function<void()> WriteEnabledChanged;
        // A write was refused for the value of that module property (the text begins with its
        // key); without the hook the text is shown as an error.
        std::function<void(const QString& _key, const QString& _text)> ValueRefused;
    };

    // _readOnlySettings: the settings files are read, never written (the command-line tool).
    explicit TdmMain(const TSettingsPaths& _paths, bool _readOnlySettings = false);
    ~TdmMain();
    TdmMain(const TdmMain&) = delete;
    TdmMain& operator=(const TdmMain&) = delete;

    void SetHooks(THooks _hooks) { m_Hooks = std::move(_hooks); }

    TSettingsModule& SettingsModule() { return m_SettingsModule; }
    TSettings& Settings() { return m_SettingsModule.Settings(); }
    TMemTable& SettingsTable() { return m_SettingsModule.Settings().Table(); }
    TModuleProperties& Properties() { return m_Properties; }
    TMemTable& PropertiesTable() { return m_Properties.Properties(); }
    TModuleIdentity& Identity() { return m_Identity; }
    TRemoterEvents& RemoterEvents() { return m_RemoterEvents; }
    TConfigurationTables& ConfigurationTables() { return m_ConfigurationTables; }
    TModuleStatus& ModuleStatus() { return m_ModuleStatus; }
    TDebugMessages& DebugMessages() { return m_DebugMessages; }
    TDebugLog& DebugLog() { return m_DebugLog; }
    // Information frames, the status query, the debug log and its switches.
    TInformationCenter& Information() { return *m_Information; }
    // The module registry (loaded before the settings, whose module choices read it).
    TModuleRegistry& Registry() { return *m_Registry; }
    // The status list's ties to the configuration (input names, receivers, editions).
    TModuleStatus::THooks ModuleStatusHooks();

    // End of the program's start-up: settings are saved from now on, texts are in the user's
    // language, the connection may record its events.
    void DoAfterCreated();

    // Copies what the connection learnt about the module into the settings record (access level,
    // locks, failed authentication, identifiers). Returns true when the access level changed.
    bool SyncIdentity();
    int AccessLevel() const { return m_Identity.AdminPasswordLevel(); }
    // The level without a connection (after a cancelled connect).
    void SetOfflineAccessLevel();

    // Before a connection: level 0 until the module says otherwise.
    void DoBeforeConnect(TConnectionMode _mode);
    // Every property the module fixed becomes editable again.
    void LiftPropertyLocks();
    // A new module (or a failed read): the module-dependent data back to the defaults.
    void ResetModuleData(bool _withFollowedEvents);

    // The settings' fields by name.
    QVariant Setting(const QString& _field);
    int SettingInt(const QString& _field);
    bool SettingBool(const QString& _field);
    void SetSetting(const QString& _field, const QVariant& _value);
    QString Property(const QString& _key);

    // Read/write operation status steps.
    void StepOperationStatusCallback();
    void ResetReadWriteOperationStatus();
    void ResetOperationStatusCallback();
    void SuccessReadOperationStatusCallback();
    void SuccessWriteOperationStatusCallback();
    void InitBeforeRead();
    // A read result could not be stored: the operation ends, the module-dependent data goes back
    // to what a newly connected module starts with, every table is emptied and SelectFailure is
    // shown.
    void ReadOperationFailed();
    // True when the operation that ran last ended by its success step; cleared when one starts.
    bool OperationSucceeded() const { return m_OperationSucceeded; }
    void SetOperationSucceeded(bool _value) { m_OperationSucceeded = _value; }

    // Localized captions of the lookup lists and the settings' own captions.
    void Localize();

    // Over the main window when there is one, else into the log.
    void ShowMessage(TMessageType _type, const QString& _text);

private:
    TSettingsModule m_SettingsModule;
    std::unique_ptr<TSecretStore> m_SecretStore;
    std::unique_ptr<TModuleRegistry> m_Registry;
    TRemoterEvents m_RemoterEvents;
    TModuleIdentity m_Identity;
    TModuleProperties m_Properties;
    TConfigurationTables m_ConfigurationTables;
    TModuleStatus m_ModuleStatus;
    TDebugMessages m_DebugMessages;
    TDebugLog m_DebugLog;
    std::unique_ptr<TInformationCenter> m_Information;
    THooks m_Hooks;
    bool m_LastEnableWrite = false;
    bool m_OperationSucceeded = false;
};
