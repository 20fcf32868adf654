#pragma once

#include "model/settings/settingsmodule.h"

#include <QString>

#include <memory>

// The settings the command-line tool runs with: the GUI's own (the same files, keys and loading code,
// TSettingsModule), with _overrideFile, when given, over them all. Read once per command and never
// written: the tool creates, copies and changes no settings file. Loading puts the language and the
// keys of TSecretKeys in use.
std::shared_ptr<TSettingsModule> LoadCliSettings(const TSettingsPaths& _paths, const QString& _overrideFile);
