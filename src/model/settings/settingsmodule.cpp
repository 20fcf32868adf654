#include "model/settings/settingsmodule.h"

#include "common/localizer.h"
#include "core/logger.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

QString Sender(const char* _operation)
{
    return QString::fromLatin1(_operation) + QStringLiteral(" (") + TSettings::ModuleName + QLatin1Char(')');
}

void LogException(const char* _operation, const std::exception& _exception)
{
    Log(ltError, Sender(_operation), QString::fromLocal8Bit(_exception.what()) + QStringLiteral("\r\n"));
}

} // namespace

TSettingsPaths TSettingsPaths::Of(
    const QString& _programFile, const QString& _appdataPath, const QString& _commonAppdataPath)
{
    const QFileInfo program(_programFile);
    const QString name = program.completeBaseName();
    const QString folder = program.absolutePath() + QLatin1Char('/');
    return TSettingsPaths { QDir(_appdataPath).filePath(name + QStringLiteral(".local")),
        QDir(_commonAppdataPath).filePath(name + QStringLiteral(".common")),
        folder + QStringLiteral("Localization"), folder + name + QStringLiteral(".tzi") };
}

TSettingsModule::TSettingsModule(const TSettingsPaths& _paths)
    : m_Paths(_paths)
    , m_Settings(_paths.m_UserIniFile, _paths.m_SharedIniFile)
    , m_Help(m_Settings, _paths.m_LocalizationFolder)
{ }

TSettingsModule::~TSettingsModule()
{
    m_Settings.Close();
    m_Help.Close();
}

void TSettingsModule::Create(const TModuleRegistryLookup* _registry)
{
    Log(ltDebug, Sender("DataModuleCreate"), QStringLiteral("Create.."));
    try {
        m_Settings.SetInitPhase(true);
        CreateLanguageList();
        m_Settings.SetModuleRegistry(_registry);
        LoadSettings();
        OpenLookups();
    } catch (const std::exception& exception) {
        LogException("DataModuleCreate", exception);
    }
    Log(ltDebug, Sender("DataModuleCreate"), QStringLiteral("Success."));
}

void TSettingsModule::CreateLanguageList()
{
    TLocalizer::Instance().Reset();
    m_Languages.Scan(m_Paths.m_LocalizationFolder);
}

void TSettingsModule::LoadSettings()
{
    m_Settings.LoadSettings();
    const int localeId = m_Settings.Integer(QStringLiteral("LOCALE_ID"));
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
    if (!m_TimeZones.Load(m_Paths.m_TimeZoneFile, &error))
        Log(ltError, Sender("LoadTimeZones"), error);
}

void TSettingsModule::DoAfterCreated()
{
    m_Settings.SetInitPhase(false);
}

void TSettingsModule::LocalizeDataModule()
{
    try {
        m_Settings.SetValue(QStringLiteral("CAPTION_SMS"), Tr(Texts::SMS));
        m_Settings.SetValue(QStringLiteral("CAPTION_VOICE"), Tr(Texts::Voice));
        m_Settings.SetValue(QStringLiteral("CAPTION_REQUIRED"), Tr(Texts::Required));
        m_Settings.SetValue(QStringLiteral("CAPTION_RESERVED"), Tr(Texts::Reserved));
        m_Settings.SetValue(QStringLiteral("CAPTION_NONE"), Tr(Texts::None));
        m_TimeZones.Localize();
        m_Settings.SetValue(QStringLiteral("LOCALIZED"), true);
    } catch (const std::exception& exception) {
        LogException("LocalizeDataModule", exception);
    }
}

bool TSettingsModule::SetLanguage(int _localeId)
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
    m_Languages.Table().Locate(QStringLiteral("LOCALE_ID"), _localeId);
    LocalizeDataModule();
    return loaded;
}
