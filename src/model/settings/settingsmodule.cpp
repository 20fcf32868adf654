/*
 * Builds the settings part of the data module from a set of file paths and runs its start-up and
 * language steps. TSettingsPaths::Of derives each file name from a program file and two data
 * folders, and OfInstallation adds the shipped defaults and the system locale. The constructor
 * hands the settings files to m_Settings and the localization folder to m_Help. Create runs the
 * steps in a fixed order: the language list comes before LoadSettings, which moves the list's row,
 * and LoadSettings comes before ApplyStartLanguage, which reads LOCALE_ID. Every language change
 * goes through UseLanguage, which writes LOCALE_ID, loads or resets the localizer and moves the
 * list row.
 */
#include "model/settings/settingsmodule.h"

#include "common/localizer.h"
#include "core/logger.h"
#include "core/logretention.h"
#include "files/applicationmanager.h"
#include "model/settings/languageids.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <exception>

namespace {

// Log sender text, e.g. "LoadSettings" gives "LoadSettings (" + ModuleName + ")".
QString Sender(const char* _operation)
{
    return QString::fromLatin1(_operation) + QStringLiteral(" (") + TSettings::ModuleName + QLatin1Char(')');
}

void LogException(const char* _operation, const std::exception& _exception)
{
    // The exception text is decoded with the local 8-bit encoding, and CRLF is appended to end the
    // log entry.
    Log(ltError, Sender(_operation), QString::fromLocal8Bit(_exception.what()) + QStringLiteral("\r\n"));
}

} // namespace

// Example: "/opt/r/prog.exe" gives name "prog" and folder "/opt/r/", so the time zone file is
// "/opt/r/prog.tzi" and the user file is "<appdata>/prog.local". completeBaseName drops only the
// last suffix ("a.b.exe" gives "a.b"). The shared defaults, the override file and the locale stay
// empty.
TSettingsPaths TSettingsPaths::Of(
    const QString& _programFile, const QString& _appdataPath, const QString& _commonAppdataPath)
{
    const QFileInfo program(_programFile);
    const QString name = program.completeBaseName();
    const QString folder = program.absolutePath() + QLatin1Char('/');
    TSettingsPaths paths;
    paths.m_UserIniFile = QDir(_appdataPath).filePath(name + QStringLiteral(".local"));
    paths.m_SharedIniFile = QDir(_commonAppdataPath).filePath(name + QStringLiteral(".common"));
    paths.m_LocalizationFolder = folder + QStringLiteral("Localization");
    paths.m_TimeZoneFile = folder + name + QStringLiteral(".tzi");
    paths.m_CidListFile = folder + name + QStringLiteral(".ccl");
    return paths;
}

// Only the name and folder of this program path are used, so the file need not exist.
// Localization, the .tzi file and the .ccl file are therefore looked up in the shipped data
// folder.
TSettingsPaths TSettingsPaths::OfInstallation(const TApplicationManager& _manager)
{
    const QString program = QStringLiteral("veridan-remoter");
    const QDir shipped(_manager.ShippedDataPath());
    TSettingsPaths paths
        = Of(shipped.filePath(program), _manager.AppdataPath(), _manager.CommonAppdataPath());
    paths.m_SharedDefaultsFile = shipped.filePath(program + QStringLiteral(".common"));
    // The system locale in language_territory form, e.g. "en_US".
    paths.m_SystemLocale = QLocale::system().name();
    return paths;
}

// Members are built in declaration order, so m_Settings exists before m_Help receives a reference
// to it.
TSettingsModule::TSettingsModule(const TSettingsPaths& _paths)
    : m_Paths(_paths)
    , m_Settings(_paths.m_UserIniFile, _paths.m_SharedIniFile)
    , m_Help(m_Settings, _paths.m_LocalizationFolder)
{
    m_Settings.SetSharedDefaultsFile(_paths.m_SharedDefaultsFile);
    m_Settings.SetOverrideIniFile(_paths.m_OverrideIniFile);
}

TSettingsModule::~TSettingsModule()
{
    m_Settings.Close();
    m_Help.Close();
}

// An exception in any step is logged and skips the remaining steps, yet "Success." is still
// logged. The init phase stays on until DoAfterCreated clears it.
void TSettingsModule::Create(const TModuleRegistryLookup* _registry)
{
    Log(ltDebug, Sender("DataModuleCreate"), QStringLiteral("Create.."));
    try {
        m_Settings.SetInitPhase(true);
        CreateLanguageList();
        m_Settings.SetModuleRegistry(_registry);
        LoadSettings();
        OpenLookups();
        ApplyStartLanguage();
        RemoveOldLogFiles();
    } catch (const std::exception& exception) {
        LogException("DataModuleCreate", exception);
    }
    Log(ltDebug, Sender("DataModuleCreate"), QStringLiteral("Success."));
}

void TSettingsModule::CreateLanguageList()
{
    // Built-in texts are put back in use before the folder is scanned, so nothing from an earlier
    // language file remains.
    TLocalizer::Instance().Reset();
    m_Languages.Scan(m_Paths.m_LocalizationFolder);
}

void TSettingsModule::LoadSettings()
{
    m_Settings.LoadSettings();
    const int localeId = m_Settings.Integer(QStringLiteral("LOCALE_ID"));
    // When LOCALE_ID is not in the list, the current row stays where it was; the failure is logged
    // only at debug level.
    if (m_Languages.Table().Locate(QStringLiteral("LOCALE_ID"), localeId))
        Log(ltDebug, Sender("LoadSettings"), QStringLiteral("Located to ") + QString::number(localeId));
    else
        Log(ltDebug, Sender("LoadSettings"),
            QStringLiteral("Locate was unsuccesful to ") + QString::number(localeId));
}

void TSettingsModule::OpenLookups()
{
    m_Help.Open();
    QString error;
    // A load failure is logged with its reason, and the remaining steps still run.
    if (!m_TimeZones.Load(m_Paths.m_TimeZoneFile, &error))
        Log(ltError, Sender("LoadTimeZones"), error);
}

void TSettingsModule::ApplyStartLanguage()
{
    int localeId = m_Settings.Integer(QStringLiteral("LOCALE_ID"));
    // The system locale is consulted only when LOCALE_ID was not read from a file, so a saved
    // choice always wins.
    if (!m_Settings.LoadedFromFile(QStringLiteral("LOCALE_ID"))) {
        // The locale's own language file ("en_GB"), else the one of its language ("en").
        const QString locale = m_Paths.m_SystemLocale;
        // Example: locale "de_AT" tries "de_AT", then "de"; a locale with no '_' tries the same
        // code twice. A code with ID 0 or without a language file is skipped, and when neither
        // code matches, the settings' LOCALE_ID stays.
        for (const QString& code : { locale, locale.section(u'_', 0, 0) }) {
            const int system = LanguageIdOfCode(code);
            if (system != 0 && m_Languages.Contains(system)) {
                localeId = system;
                break;
            }
        }
    }
    // This runs while the init phase is still on, because DoAfterCreated turns it off later.
    UseLanguage(localeId);
    Log(ltDebug, Sender("ApplyStartLanguage"), QStringLiteral("Language ") + QString::number(localeId));
}

void TSettingsModule::RemoveOldLogFiles()
{
    // Without an application logger there is no log folder, so the step is skipped.
    if (!g_Logger)
        return;
    // The age limit is counted back from today's date.
    const int removed = ::RemoveOldLogFiles(
        g_Logger->Path(), m_Settings.Integer(QStringLiteral("LOG_KEEP_DAYS")), QDate::currentDate());
    if (removed > 0)
        Log(ltInfo, Sender("RemoveOldLogFiles"), QStringLiteral("%1 old log files deleted").arg(removed));
}

void TSettingsModule::DoAfterCreated()
{
    m_Settings.SetInitPhase(false);
}

void TSettingsModule::LocalizeDataModule()
{
    try {
        // The translated captions are stored as setting values, so readers of the settings record
        // receive them in the language in use.
        m_Settings.SetValue(QStringLiteral("CAPTION_SMS"), Tr(Texts::SMS));
        m_Settings.SetValue(QStringLiteral("CAPTION_VOICE"), Tr(Texts::Voice));
        m_Settings.SetValue(QStringLiteral("CAPTION_REQUIRED"), Tr(Texts::Required));
        m_Settings.SetValue(QStringLiteral("CAPTION_RESERVED"), Tr(Texts::Reserved));
        m_Settings.SetValue(QStringLiteral("CAPTION_NONE"), Tr(Texts::None));
        m_TimeZones.Localize();
        // LOCALIZED is set only after every caption and the time zones succeeded; an exception
        // leaves it unchanged.
        m_Settings.SetValue(QStringLiteral("LOCALIZED"), true);
    } catch (const std::exception& exception) {
        LogException("LocalizeDataModule", exception);
    }
}

bool TSettingsModule::SetLanguage(int _localeId)
{
    const bool loaded = UseLanguage(_localeId);
    // The data module is relocalized even when no file was loaded, so the captions follow whatever
    // texts the localizer holds.
    LocalizeDataModule();
    return loaded;
}

// Example: an ID with no language file gives an empty file name, so the built-in texts are used
// and false is returned.
bool TSettingsModule::UseLanguage(int _localeId)
{
    m_Settings.SetValue(QStringLiteral("LOCALE_ID"), _localeId);
    const QString file = m_Languages.FileOf(_localeId);
    bool loaded = false;
    if (file.isEmpty()) {
        TLocalizer::Instance().Reset();
    } else {
        const TLngLoadResult result = TLocalizer::Instance().LoadFile(file);
        loaded = result.m_Loaded;
        if (!loaded)
            Log(ltError, Sender("SetLanguage"), file + QStringLiteral(": ") + result.m_Error);
    }
    // The result of Locate is ignored; an unknown ID leaves the list's row unchanged.
    m_Languages.Table().Locate(QStringLiteral("LOCALE_ID"), _localeId);
    return loaded;
}
