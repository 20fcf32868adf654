#pragma once

#include <QString>

// The three-character text the cloud service and the tool agree on for the
// login's challenge answer. It is a setting, never only built in, and its
// value is never logged.
//
// INI form (section [Cloud] of the user or shared configuration file):
//   AuthText=<3 characters: A-Z or 0-9>
// A later file's value replaces an earlier one's. A malformed value is kept as
// it is, so that connecting fails with a message naming the setting instead of
// silently logging in with another text.
class TCloudAuthText
{
public:
    static QString DefaultValue() { return QStringLiteral("000"); }
    // The value in use (the default while no file sets one).
    static QString Value();
    static bool IsValid(const QString& _text);

    // Reads [Cloud] AuthText from an INI file; a missing file or key changes nothing.
    static void LoadFromIni(const QString& _fileName);
    static void Set(const QString& _text);
    // Back to the default (for tests and before loading the files afresh).
    static void Reset();
};
