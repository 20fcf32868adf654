#pragma once

#include <QByteArray>
#include <QString>

// The password of the module registry's export archives. It is a setting with a built-in default
// (the value every earlier export was written with), so that an installer who has another value can
// set it; this is the one place that reads it. Its value is never logged.
//
// INI form (section [Archive] of the user or shared configuration file):
//   Password=<text>
// An empty value leaves the default.
class TRegistryArchivePassword
{
public:
    static QByteArray Password();
    static QByteArray DefaultPassword();

    // Reads [Archive] from an INI file; a missing file or key changes nothing.
    static void LoadFromIni(const QString& _fileName);
    static void SetPassword(const QByteArray& _password);
    // Back to the built-in default.
    static void Reset();
};
