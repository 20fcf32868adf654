/*
 * Maps a language code to a numeric ID. The code is trimmed, lowercased and given dashes for
 * underscores. It is then matched whole against the table and, failing that, by its part before
 * the first dash.
 */
#include "model/settings/languageids.h"

#include <QString>

#include <array>

namespace {

struct TLanguageCode
{
    const char* m_Code;
    int m_Id;
};

// Region-specific entries first: they are matched before the plain language.
constexpr std::array c_Codes {
    TLanguageCode { "en-gb", 2057 },
    TLanguageCode { "de-at", 3079 },
    TLanguageCode { "de-ch", 2055 },
    TLanguageCode { "fr-be", 2060 },
    TLanguageCode { "pt-br", 1046 },
    TLanguageCode { "sr-latn", 2074 },
    TLanguageCode { "bg", 1026 },
    TLanguageCode { "cs", 1029 },
    TLanguageCode { "da", 1030 },
    TLanguageCode { "de", 1031 },
    TLanguageCode { "el", 1032 },
    TLanguageCode { "en", 1033 },
    TLanguageCode { "es", 3082 },
    TLanguageCode { "et", 1061 },
    TLanguageCode { "fi", 1035 },
    TLanguageCode { "fr", 1036 },
    TLanguageCode { "hr", 1050 },
    TLanguageCode { "hu", 1038 },
    TLanguageCode { "it", 1040 },
    TLanguageCode { "lt", 1063 },
    TLanguageCode { "lv", 1062 },
    TLanguageCode { "nl", 1043 },
    TLanguageCode { "nb", 1044 },
    TLanguageCode { "no", 1044 },
    TLanguageCode { "pl", 1045 },
    TLanguageCode { "pt", 2070 },
    TLanguageCode { "ro", 1048 },
    TLanguageCode { "ru", 1049 },
    TLanguageCode { "sk", 1051 },
    TLanguageCode { "sl", 1060 },
    TLanguageCode { "sr", 3098 },
    TLanguageCode { "sv", 1053 },
    TLanguageCode { "tr", 1055 },
    TLanguageCode { "uk", 1058 },
};

} // namespace

int LanguageIdOfCode(QStringView _code)
{
    QString code = _code.trimmed().toString().toLower();
    code.replace(QLatin1Char('_'), QLatin1Char('-'));
    for (const TLanguageCode& entry : c_Codes) {
        if (code == QLatin1String(entry.m_Code))
            return entry.m_Id;
    }
    // A region this table does not list falls back to the plain language.
    const qsizetype dash = code.indexOf(QLatin1Char('-'));
    // A code that starts with a dash has nothing before it and yields 0.
    if (dash > 0) {
        const QString language = code.left(dash);
        for (const TLanguageCode& entry : c_Codes) {
            if (language == QLatin1String(entry.m_Code))
                return entry.m_Id;
        }
    }
    return 0;
}
