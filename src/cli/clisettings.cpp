/*
 * Copies the paths, puts a non-empty override file in them, and marks the settings read-only
 * before Create loads them.
 */
#include "cli/clisettings.h"

std::shared_ptr<TSettingsModule> LoadCliSettings(const TSettingsPaths& _paths, const QString& _overrideFile)
{
    TSettingsPaths paths = _paths;
    if (!_overrideFile.isEmpty())
        paths.m_OverrideIniFile = _overrideFile;
    auto settings = std::make_shared<TSettingsModule>(paths);
    settings->Settings().SetReadOnly(true);
    settings->Create();
    return settings;
}
