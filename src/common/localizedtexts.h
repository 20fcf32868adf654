#pragma once

// Localized texts. Every user-visible text is a named constant with its
// built-in Hungarian text, declared in common/texts/*.def (one file per
// subsystem) and used as Tr(Texts::ReadFailure). Tr looks the text up by
// name at run time, so a language file loaded by TLocalizer replaces it.
//
// Language file (".lng", in the program's Localization folder):
//   - UTF-8 text (a byte-order mark is allowed), lines end with LF or CR LF.
//   - Empty lines and lines whose first non-blank character is ";" are ignored.
//   - Every other line is Name=Text. Name (blanks around it are ignored) is
//     letters, digits and "_", not starting with a digit; Text is everything
//     after the first "=", kept as written.
//   - In Text, "\n" stands for a line break and "\\" for one backslash; any
//     other backslash sequence is an error.
//   - The header names LanguageName= (shown to the user) and LanguageCode=
//     (for example "en"); both are required.
//   - A name no text has is reported as a warning and ignored; a name given
//     twice is a warning, the later text wins. Texts a file leaves out keep
//     their built-in text.
//   - A malformed line makes the whole file refused, with an error that names
//     the line; the texts in use stay as they were.
// Example:
//   ; English texts
//   LanguageName=English
//   LanguageCode=en
//   ReadFailure=Reading the data from the module failed!

#include <QString>
#include <QStringView>

#include <cstdint>
#include <span>

enum TTextId : uint16_t {
#define VERIDAN_TEXT(name, ...) ti##name,
#include "common/texts/all.def"
#undef VERIDAN_TEXT
};

inline constexpr int TextCount = 0
#define VERIDAN_TEXT(name, ...) +1
#include "common/texts/all.def"
#undef VERIDAN_TEXT
    ;

class TLocalizedText
{
public:
    constexpr TLocalizedText(TTextId _id, const char* _name, const char* _defaultText)
        : m_Id(_id)
        , m_Name(_name)
        , m_DefaultText(_defaultText)
    { }

    constexpr TTextId Id() const { return m_Id; }
    QString Name() const { return QString::fromLatin1(m_Name); }
    // The built-in (Hungarian) text.
    QString DefaultText() const { return QString::fromUtf8(m_DefaultText); }

private:
    TTextId m_Id;
    const char* m_Name;
    const char* m_DefaultText; // UTF-8
};

namespace Texts {
#define VERIDAN_TEXT(name, ...) inline constexpr TLocalizedText name { ti##name, #name, __VA_ARGS__ };
#include "common/texts/all.def"
#undef VERIDAN_TEXT
} // namespace Texts

// The text in the language in use. Callable from any thread.
QString Tr(const TLocalizedText& _text);

// Every text constant, in the order of the .def files (index = TTextId).
std::span<const TLocalizedText> AllTexts();
// The constant of that name, or none.
const TLocalizedText* FindText(QStringView _name);
