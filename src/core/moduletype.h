#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

enum TModuleIdentification : uint8_t {
    miNone = 0, // not identified yet
    miYes = 1, // a supported module of the matching major version
    miNo = 2 // anything else
};

// What the module's answer to "Version:HW_Description?" tells the tool.
struct TModuleTypeAnswer
{
    TModuleIdentification Identification = miNo;
    // Without the version suffix ("*#" and the number).
    QString ModuleType;
    // The module's major version; 2 when the answer carries none.
    int ModuleVersion = 0;
    bool Pro = false;
    bool Wifi = false;
    // The user's explanation of a refusal; empty for miYes.
    QString RemoterEvent;
    // An information line for the log, when there is one.
    QString LogText;
};

// Display name of another device type of the maker, or none when the type text
// names no known device.
using TDeviceDisplayName = std::function<std::optional<QString>(const QString& _moduleType)>;

// Reads the identification reply ("Version:HW_Description=" + type, with an
// optional "*#" + major version) against the program's major version.
TModuleTypeAnswer ReadModuleTypeAnswer(
    const QString& _resultText, int _applicationMajor, const TDeviceDisplayName& _displayName);

// The localized display name of a device type listed in texts/devices.def.
std::optional<QString> KnownDeviceDisplayName(const QString& _moduleType);
