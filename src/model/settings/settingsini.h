#pragma once

#include "model/settings/settingsfields.h"

#include <QString>
#include <QVariant>

#include <optional>

class QSettings;

// The text of [_section] _key, or none when the file does not have it. An unquoted value with commas,
// which QSettings reads as a list, comes back as written.
std::optional<QString> ReadIniText(QSettings& _ini, const QString& _section, const QString& _key);

// The field's value from its INI text, or none when the text is empty or not of the field's form.
std::optional<QVariant> ParseIniText(const TSettingField& _field, const QString& _text);

// The INI text of a field's value: "1"/"0" for flags, decimal for integers.
QString IniTextOf(const TSettingField& _field, const QVariant& _value);
