#pragma once

#include "common/memtable.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class TModuleRegistryLookup;
struct TSettingField;

// The tool's own state: the one-record table mdSettings (fields, defaults and INI entries: see
// settingsfields.cpp). LoadSettings fills it from the user INI file (".local" in the user's data folder)
// and the shared one (".common" in the all-users folder); afterwards each change of a field with a save
// entry is written to the user file at once, while the other fields live only for the run. The record
// stays in edit state, so fields can be assigned at any time. Lives in the GUI thread.
//
// Nothing is written while the init phase is on: it starts on and the owner ends it when the program's
// start-up is complete.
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

    // Reopens the table with a record of defaults, then reads the INI files.
    void LoadSettings();
    // Closes the table (program end); nothing is written from then on.
    void Close();

    // Writes one value into the user file; nothing while the init phase is on or the file is missing.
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

    // Where a mode's module choice (QOR_MODULE, ORBITON_MODULE, UDP_MODULE) takes the connection
    // parameters from; none until the registry exists, and then a choice changes nothing else.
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
    void LoadIniValues();
    QVariant DefaultOf(const TSettingField& _field) const;
    void TakeOverRegistryModule(const QString& _choiceField, const QString& _uid);

    QString m_UserIniFile;
    QString m_SharedIniFile;
    std::unique_ptr<TMemTable> m_Table;
    bool m_InitPhase = true;
    bool m_ApplyingRegistryModule = false;
    const TModuleRegistryLookup* m_Registry = nullptr;
    std::function<void()> m_OnWriteEnabledChanged;
    std::function<void(bool)> m_OnEventsFollowChanged;
};
