#pragma once

#include <QStringView>

// The Windows language ID (LCID) the settings keep as LOCALE_ID, from a language file's LanguageCode:
// a two-letter code ("en"), optionally with a region ("en-GB", "en_GB"). 0 when the code is unknown.
int LanguageIdOfCode(QStringView _code);
