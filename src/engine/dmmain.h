#pragma once

#include "engine/automaticbackups.h"
#include "engine/configurationarchive.h"
#include "engine/configurationtables.h"
#include "model/debug/debuglog.h"
#include "model/debug/debugmessages.h"
#include "model/diff/configurationdiff.h"
#include "model/events/dmevents.h"
#include "model/moduleidentity.h"
#include "model/properties/moduleproperties.h"
#include "model/remoterevents.h"
#include "model/settings/settingsmodule.h"
#include "model/status/modulestatus.h"

#include <QString>

#include <functional>
#include <memory>

class TDataSlot;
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
        // A module was identified while an imported configuration waited to be written: the
        // window asks (later, never inside the identification) whether to keep it, and calls
        // KeepPendingImport or DropPendingImport. Without the hook the import is dropped.
        std::function<void()> PendingImportQuestion;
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
    // The followed events: the module's queue, its transmissions and other operations.
    TdmEvents& Events() { return m_Events; }
    // Starts following with the events page's count ("10" ... "100", "all"); the window and the
    // command line share it. Nullptr without a worker.
    TJobHandle::TPtr FollowEvents(const QString& _count, TDataSlot* _slot = nullptr);
    TJobHandle::TPtr StopFollowEvents(TDataSlot* _slot = nullptr);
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

    // The configuration the tables and properties hold now, as text.
    TConfigurationSnapshot Snapshot();
    // The configuration as the module last confirmed it (the last successful read or write); empty
    // after a reset.
    const TConfigurationSnapshot& ConfirmedSnapshot() const { return m_Confirmed; }
    // What the next write would send, as changes from the configuration the module confirmed: the
    // properties of the write to-do (every one after an import) and the rows of the tables by their
    // status (new, modified, deleted).
    TConfigurationDiff PendingChanges();
    // The module properties a new record would hold.
    QList<QPair<QString, QString>> DefaultProperties();
    // The module properties whose values are not a new record's.
    QList<TConfigurationDiff::TValueChange> ChangedFromDefault();

    // Localized captions of the lookup lists and the settings' own captions.
    void Localize();

    // Configuration archives (dmmain_archive.cpp). The export writes through a temporary file;
    // on false _error says why.
    bool SaveCfgToFile(const QString& _fileName, QString* _error = nullptr);
    // Loads an export into fresh tables, checks every value, and only then replaces the live
    // configuration; on icNotLoaded nothing changed and _error (also shown with LoadCfgFileError)
    // says why.
    TImportCode LoadCfgFromFile(const QString& _fileName, QString* _error = nullptr);
    // What the identification file of an export written now says.
    TIdentificationFile IdentificationFile() const;
    // The configuration loaded by an import that a module identification set aside.
    bool HasPendingImport() const { return !m_PendingImport.isEmpty(); }
    void KeepPendingImport();
    void DropPendingImport() { m_PendingImport.clear(); }
    // Backups of the module's configuration before it is overwritten.
    TAutomaticBackups& AutomaticBackups() { return m_Backups; }
    // Saves the configuration last read from the connected module before _reason ("write",
    // "factory-reset", "firmware") overwrites it; a failure is logged and shown, never fatal.
    TAutomaticBackups::TSaveResult SaveAutomaticBackup(const QString& _reason);

    // Over the main window when there is one, else into the log.
    void ShowMessage(TMessageType _type, const QString& _text);

private:
    // The identification's module reset: an imported configuration not yet written is set aside
    // first, and offered back through PendingImportQuestion.
    void ModuleIdentified();
    // The live tables as archive entries, and back.
    QHash<QString, QByteArray> LiveEntries(QString* _error);
    std::optional<QString> RestoreLiveEntries(const QHash<QString, QByteArray>& _entries);
    // Remembers the live configuration as what the connected module holds.
    void RememberModuleConfiguration();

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
    TdmEvents m_Events;
    std::unique_ptr<TInformationCenter> m_Information;
    THooks m_Hooks;
    bool m_LastEnableWrite = false;
    bool m_OperationSucceeded = false;
    TConfigurationSnapshot m_Confirmed;
    TAutomaticBackups m_Backups;
    QHash<QString, QByteArray> m_PendingImport;
};
