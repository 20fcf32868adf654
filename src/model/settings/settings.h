#pragma once

#include "common/memtable.h"

#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QSettings;
class TModuleRegistryLookup;
struct TSettingField;

// The tool's own state: the one-record table mdSettings (fields, defaults and INI entries: see
// settingsfields.cpp). LoadSettings fills it from INI files, the first that has a value winning:
//   an override file (the command line's --settings), when given;
//   the user file (".local" in the user's data folder);
//   for the values an installation may set: the shared file (".common" in the system configuration
//   folder, an installer's overrides, usually absent) and then the shared defaults shipped with the
//   program.
// The same files, in the reverse order, give the keys of TSecretKeys ([Security]). Afterwards each
// change of a field with a save entry is written to the user file at once, while the other fields live
// only for the run. The record stays in edit state, so fields can be assigned at any time. Lives in
// the GUI thread.
//
// Nothing is written while the init phase is on: it starts on and the owner ends it when the program's
// start-up is complete. A read-only record (the command-line tool's) never writes at all.
class TSettings
{
public:
    // The name log senders give the data module the settings belong to.
    static const QString ModuleName;

    // The application manager decides the paths; the folder of the user file is the default of both
    // work folders.
    TSettings(const QString& _userIniFile, const QString& _sharedIniFile);
    ~TSettings();
    TSettings(const TSettings&) = delete;
    TSettings& operator=(const TSettings&) = delete;

    TMemTable& Table() { return *m_Table; }
    const TMemTable& Table() const { return *m_Table; }
    const QString& UserIniFile() const { return m_UserIniFile; }
    const QString& SharedIniFile() const { return m_SharedIniFile; }
    // The user file's folder, with a trailing "/".
    QString UserDataFolder() const;
    // A user file in the shared file's folder; the first start copies it to the user's folder.
    QString UserIniTemplate() const;
    // Read after the shared file; empty: none.
    void SetSharedDefaultsFile(const QString& _file) { m_SharedDefaultsFile = _file; }
    const QString& SharedDefaultsFile() const { return m_SharedDefaultsFile; }
    // Read before every other file; empty: none.
    void SetOverrideIniFile(const QString& _file) { m_OverrideIniFile = _file; }
    const QString& OverrideIniFile() const { return m_OverrideIniFile; }
    // Never creates, copies or writes a file.
    void SetReadOnly(bool _readOnly) { m_ReadOnly = _readOnly; }
    bool ReadOnly() const { return m_ReadOnly; }

    // Reopens the table with a record of defaults, then reads the INI files. Unless read-only, a
    // missing user file is created: a copy of the installer's template (before reading) when there is
    // one, else an empty file (after reading), so that the user's choices can be saved.
    void LoadSettings();
    // True when the last LoadSettings found the field's value in a file (a saved choice), false when it
    // has its default.
    bool LoadedFromFile(const QString& _field) const { return m_LoadedFromFiles.contains(_field); }
    // Closes the table (program end); nothing is written from then on.
    void Close();

    // Writes one value into the user file; nothing while the init phase is on or the file is missing.
    // A write that fails leaves the file as it was (and is logged).
    void SaveSettingValue(const QString& _section, const QString& _key, const QVariant& _value);
    // Erases the window layout sections [Main] and [Style] of the user file.
    void ClearIniFile();

    bool InitPhase() const { return m_InitPhase; }
    void SetInitPhase(bool _initPhase) { m_InitPhase = _initPhase; }

    // The record's fields by name; assigning runs the field's change handler.
    QVariant Value(const QString& _field) const;
    QString Text(const QString& _field) const { return Value(_field).toString(); }
    int Integer(const QString& _field) const { return Value(_field).toInt(); }
    bool Flag(const QString& _field) const { return Value(_field).toBool(); }
    bool SetValue(const QString& _field, const QVariant& _value);
    // True when the field holds the value already, compared as the field would store it (an empty
    // text is stored as no value at all, so a plain comparison would never find it equal).
    bool Holds(const QString& _field, const QVariant& _value) const;

    // Where a mode's module choice (QOR_MODULE, ORBITON_MODULE, MARVIKAPI_MODULE, UDP_MODULE) takes the
    // connection parameters from; none until the registry exists, and then a choice changes nothing else.
    void SetModuleRegistry(const TModuleRegistryLookup* _registry) { m_Registry = _registry; }
    // True while a module choice is copying the registry's parameters into the settings, so that the
    // window can tell those changes from the user's typing (which clears the choice).
    bool ApplyingRegistryModule() const { return m_ApplyingRegistryModule; }
    // The main window re-evaluates its actions when ENABLE_WRITE changes.
    void SetOnWriteEnabledChanged(std::function<void()> _handler)
    {
        m_OnWriteEnabledChanged = std::move(_handler);
    }
    // The connection manager's follow flag follows EVENTS_FOLLOW.
    void SetOnEventsFollowChanged(std::function<void(bool)> _handler)
    {
        m_OnEventsFollowChanged = std::move(_handler);
    }

private:
    void CreateFields();
    void AttachHandlers();
    void ApplyDefaults();
    void CopyUserIniTemplate();
    void CreateEmptyUserIniFile();
    void LoadIniValues();
    void LoadSecretKeys() const;
    bool RewriteUserIniFile(const char* _operation, const std::function<void(QSettings&)>& _edit);
    QVariant DefaultOf(const TSettingField& _field) const;
    void TakeOverRegistryModule(const QString& _choiceField, const QString& _uid);

    QString m_UserIniFile;
    QString m_SharedIniFile;
    QString m_SharedDefaultsFile;
    QString m_OverrideIniFile;
    bool m_ReadOnly = false;
    QSet<QString> m_LoadedFromFiles;
    std::unique_ptr<TMemTable> m_Table;
    bool m_InitPhase = true;
    bool m_ApplyingRegistryModule = false;
    const TModuleRegistryLookup* m_Registry = nullptr;
    std::function<void()> m_OnWriteEnabledChanged;
    std::function<void(bool)> m_OnEventsFollowChanged;
};
