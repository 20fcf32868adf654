#pragma once

#include <QByteArray>
#include <QString>

// The keys the program would otherwise carry built in. Each is a setting with a
// built-in default; this is the one place that reads them. Their values are
// never logged.
//
// INI form (section [Security] of the user or shared configuration file):
//   Pin.Key=<32 hexadecimal digits>        key of the SIM PIN cipher (module firmware's)
//   DebugLine.Key=<32 hexadecimal digits>  key of enciphered debug log lines
// A missing or malformed value leaves the default (DebugLine.Key defaults to
// the PIN key's value).
class TSecretKeys
{
public:
    static QByteArray PinKey();
    static QByteArray DebugLineKey();
    static QByteArray DefaultPinKey();

    // Reads [Security] from an INI file; a missing file changes nothing.
    static void LoadFromIni(const QString& _fileName);
    static void SetPinKey(const QByteArray& _key);
    static void SetDebugLineKey(const QByteArray& _key);
    // Back to the built-in defaults (for tests).
    static void Reset();
};
