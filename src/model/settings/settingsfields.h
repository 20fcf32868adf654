#pragma once

#include "common/memvalue.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <span>

// How a setting's creation default is found.
enum TSettingDefaultKind : uint8_t {
    sdValue, // m_Default
    sdUserFolder, // the folder of the user INI file
    sdCaption, // the localized text named m_Default
};

// How an INI value is read and written.
enum TSettingIniForm : uint8_t {
    sfText, // as written; a missing or empty value takes the default
    sfInteger, // decimal; a value that is not a number takes the default
    sfFlag, // "1" is true, any other number false; a value that is not a number takes the default
};

// Which INI files a value is read from.
enum TSettingIniScope : uint8_t {
    ssUser, // the user file only
    ssUserThenShared, // the user file, else the shared file
};

struct TSettingField
{
    QString m_Name;
    TMemFieldType m_Type = ftString;
    int m_Size = 0;
    TSettingDefaultKind m_DefaultKind = sdValue;
    QVariant m_Default;
    // INI entry ([m_Section] m_Key); empty section: none.
    QString m_Section;
    QString m_Key;
    TSettingIniForm m_Form = sfText;
    bool m_Load = false;
    TSettingIniScope m_Scope = ssUser;
    // Default of a missing value when loading; invalid: the creation default.
    QVariant m_LoadDefault;
    // A change is written to the user file at once.
    bool m_Save = false;
};

// Every field of the settings record, in table order (which is also the loading order: POWER_USER is
// loaded before LOG_DEBUG, whose change hands both to the logger).
std::span<const TSettingField> SettingFields();

// Placeholders for the maker's servers, which the program does not know; the shared INI file of an
// installation names the real ones ([Connection] Marvik.API.Default.Address, Remote.Default.Address).
inline constexpr char DefaultCloudAddress[] = "cloud.example.invalid";
inline constexpr char DefaultRemoteServerAddress[] = "central.example.invalid";
