#pragma once

#include "model/settings/helptexts.h"
#include "model/settings/languagelist.h"
#include "model/settings/settings.h"
#include "model/settings/timezones.h"

#include <QString>

class TModuleRegistryLookup;

class TApplicationManager;

// Where the settings part of the main data module finds its files.
struct TSettingsPaths
{
    QString m_UserIniFile; // <user data folder>/<program>.local
    QString m_SharedIniFile; // <all-users data folder>/<program>.common
    QString m_LocalizationFolder; // <program folder>/Localization
    QString m_TimeZoneFile; // <program folder>/<program>.tzi
    QString m_CidListFile; // <program folder>/<program>.ccl (the Contact ID list, optional)
    // The shared defaults shipped with the program, read after the shared file; empty: none.
    QString m_SharedDefaultsFile;
    // Read before every other file, for scripts and tests; empty: none.
    QString m_OverrideIniFile;
    // The system's locale ("en_US"): while no language is saved, its language file is used when there
    // is one. Empty: the built-in language.
    QString m_SystemLocale;

    // The paths of a program file and the application manager's two data folders; <program> is the
    // program file's name without its extension.
    static TSettingsPaths Of(
        const QString& _programFile, const QString& _appdataPath, const QString& _commonAppdataPath);
    // The files of this installation, which every program of it reads (they are named after the GUI
    // program): the user's and the system's settings, the data shipped with the programs, the system
    // locale.
    static TSettingsPaths OfInstallation(const TApplicationManager& _manager);
};

// The settings part of the main data module: the settings record, the language list, the help texts
// and the time zones, created, localized and released in the data module's order. The data module
// runs its other creation steps between these: the module registry is loaded before LoadSettings, so
// that the loaded module choices take over their connection parameters.
class TSettingsModule
{
public:
    explicit TSettingsModule(const TSettingsPaths& _paths);
    // Program end: nothing is written from here on.
    ~TSettingsModule();
    TSettingsModule(const TSettingsModule&) = delete;
    TSettingsModule& operator=(const TSettingsModule&) = delete;

    TSettings& Settings() { return m_Settings; }
    TLanguageList& Languages() { return m_Languages; }
    THelpTexts& Help() { return m_Help; }
    TTimeZones& TimeZones() { return m_TimeZones; }
    const TSettingsPaths& Paths() const { return m_Paths; }

    // The settings' creation steps in order, for a program that has no other data module parts yet:
    // "Create..", the language list, the registry hook, LoadSettings, the lookups, the language to start
    // in, the deletion of expired log files, "Success.".
    void Create(const TModuleRegistryLookup* _registry = nullptr);
    // Built-in texts in use; the language list from the Localization folder.
    void CreateLanguageList();
    // TSettings::LoadSettings, then the language list's current row moves to LOCALE_ID.
    void LoadSettings();
    // The help cache and the time zones.
    void OpenLookups();
    // The saved language (LOCALE_ID read from a file), else the system locale's language when a
    // language file has it, else the built-in one: its texts are put in use and LOCALE_ID follows.
    // Nothing is saved; the owner localizes its captions afterwards.
    void ApplyStartLanguage();
    // The application logger's folder loses the log files older than LOG_KEEP_DAYS days.
    void RemoveOldLogFiles();
    // The end of the program's start-up: changes are saved from now on.
    void DoAfterCreated();

    // Captions and lookup names in the language in use; LOCALIZED := true.
    void LocalizeDataModule();
    // LOCALE_ID := _localeId (saved), its texts put in use (the built-in ones when no language file has
    // that ID), and the data module relocalized. True when a language file was put in use.
    bool SetLanguage(int _localeId);

private:
    bool UseLanguage(int _localeId);

    TSettingsPaths m_Paths;
    TSettings m_Settings;
    TLanguageList m_Languages;
    THelpTexts m_Help;
    TTimeZones m_TimeZones;
};
