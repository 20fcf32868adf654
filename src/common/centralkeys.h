#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The values the central server and the tool must agree on. They are settings
// with neutral built-in defaults (the server's operator hands out the real
// ones); this is the one place that reads them. Their values are never logged.
//
// INI form (section [Central] of the user or shared configuration file):
//   SystemKey=<32 hexadecimal digits>  AES key of the authentication request
//   AuthValue=<10 hexadecimal digits>  the five bytes the request carries
//   CheckMask=<8 hexadecimal digits>   the mask of the request's check byte
// The texts are kept as read and checked when a link is opened, so a
// malformed value is reported there, naming the setting.
struct TCentralKeyValues
{
    QByteArray SystemKey; // 16 bytes
    QByteArray AuthValue; // 5 bytes
    uint32_t CheckMask = 0;
};

class TCentralKeys
{
public:
    static constexpr const char* c_SystemKeyName = "SystemKey";
    static constexpr const char* c_AuthValueName = "AuthValue";
    static constexpr const char* c_CheckMaskName = "CheckMask";

    // The values in use; nullopt with the first malformed setting named in
    // _setting and the number of hexadecimal digits it must have in _digits.
    static std::optional<TCentralKeyValues> Values(QString* _setting = nullptr, int* _digits = nullptr);

    // Reads [Central] from an INI file; a missing file or key changes nothing.
    static void LoadFromIni(const QString& _fileName);
    // Sets the texts as a file would (for tests and the simulator).
    static void SetTexts(const QString& _systemKey, const QString& _authValue, const QString& _checkMask);
    // Back to the built-in defaults.
    static void Reset();
};
