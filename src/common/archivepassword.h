#pragma once

#include <QString>

// The password of the configuration and registry archives. Every copy of the
// tool that is to read another's exports must use the same one, so it is a
// setting rather than a built-in constant; its value is never logged.
//
// INI form (section [Archive] of the user or shared configuration file):
//   Password=<text>
// A later file's value replaces an earlier one's; an empty value is ignored
// (an archive always gets a password).
class TArchivePassword
{
public:
    static QString DefaultValue() { return QStringLiteral("VeridanRemoterExport"); }
    // The value in use (the default while no file sets one).
    static QString Value();

    // Reads [Archive] Password from an INI file; a missing file or key changes nothing.
    static void LoadFromIni(const QString& _fileName);
    static void Set(const QString& _text);
    // Back to the default (for tests and before loading the files afresh).
    static void Reset();
};
