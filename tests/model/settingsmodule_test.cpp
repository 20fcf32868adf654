/*
 * Tests the settings module against a temporary program folder laid out as it expects: the paths
 * it derives, the language list scanned from the localization folder, how the start language is
 * chosen, how a chosen language is saved, and the cached help texts. SettingsModuleTest adds that
 * program folder to the fixture's user and common folders. It holds one real language file, one
 * written by hand and two that the scan must reject.
 */
#include "model/settings/languageids.h"
#include "model/settings/settingsmodule.h"

#include "settingsfixture.h"
#include "support/qtprinters.h"

#include <QFileInfo>

namespace {

class SettingsModuleTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        ASSERT_TRUE(QDir(m_Dir.path()).mkpath(QStringLiteral("program/Localization")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VERIDAN_SOURCE_DIR "/data/Localization/English.lng"),
            LocalizationFolder() + QStringLiteral("English.lng")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VERIDAN_SOURCE_DIR "/data/veridan-remoter.tzi"),
            m_Dir.path() + QStringLiteral("/program/veridan-remoter.tzi")));
        WriteFile(LocalizationFolder() + QStringLiteral("Deutsch.lng"),
            "LanguageName=Deutsch\nLanguageCode=de\nVoice=Sprache\n");
        // A line without an equals sign makes this file unusable, so Scan leaves it out.
        WriteFile(
            LocalizationFolder() + QStringLiteral("Broken.lng"), "LanguageName=Broken\nno equals sign\n");
        // A language code alone does not make this file count, because it has no .lng ending, so
        // fr_FR later finds no file.
        WriteFile(
            LocalizationFolder() + QStringLiteral("Notes.txt"), "LanguageName=Notes\nLanguageCode=fr\n");
    }

    QString LocalizationFolder() const { return m_Dir.path() + QStringLiteral("/program/Localization/"); }
    TSettingsPaths Paths() const
    {
        return TSettingsPaths::Of(
            m_Dir.path() + QStringLiteral("/program/veridan-remoter"), UserFolder(), CommonFolder());
    }
};

} // namespace

// Codes are trimmed and case-insensitive (" HU " gives 1038), a known region has its own id (en_GB
// gives 2057, not 1033), de-LU gets plain German's 1031, and an unknown or empty code gives 0.
TEST(LanguageIds, CodesGiveWindowsLanguageIds)
{
    EXPECT_EQ(LanguageIdOfCode(u"en"), 1033);
    EXPECT_EQ(LanguageIdOfCode(u" HU "), 1038);
    EXPECT_EQ(LanguageIdOfCode(u"en_GB"), 2057);
    EXPECT_EQ(LanguageIdOfCode(u"de-LU"), 1031);
    EXPECT_EQ(LanguageIdOfCode(u"xx"), 0);
    EXPECT_EQ(LanguageIdOfCode(u""), 0);
}

TEST_F(SettingsModuleTest, PathsFollowTheProgramAndTheDataFolders)
{
    const TSettingsPaths paths = Paths();
    EXPECT_EQ(paths.m_UserIniFile, UserFile());
    EXPECT_EQ(paths.m_SharedIniFile, SharedFile());
    // The derived folder has no trailing separator, so one is added before comparing.
    EXPECT_EQ(paths.m_LocalizationFolder + QLatin1Char('/'), LocalizationFolder());
    EXPECT_TRUE(QFileInfo(paths.m_TimeZoneFile).isFile());
    EXPECT_EQ(paths.m_CidListFile, m_Dir.path() + QStringLiteral("/program/veridan-remoter.ccl"));
}

TEST_F(SettingsModuleTest, LanguageListHasOneRowPerUsableLanguageFile)
{
    TLanguageList languages;
    // Of the four files, only English.lng and Deutsch.lng count, and Deutsch comes first, the
    // order that both their ids and their names give.
    EXPECT_EQ(languages.Scan(LocalizationFolder()), 2);
    TMemTable& table = languages.Table();
    table.First();
    EXPECT_EQ(table.FieldValue(QStringLiteral("LOCALE_ID")), QVariant(1031));
    EXPECT_EQ(table.FieldValue(QStringLiteral("NAME")), QVariant(QStringLiteral("Deutsch")));
    table.Next();
    EXPECT_EQ(table.FieldValue(QStringLiteral("LOCALE_ID")), QVariant(1033));
    EXPECT_EQ(table.FieldValue(QStringLiteral("NAME")), QVariant(QStringLiteral("English")));
    // FileOf maps an id back to its file; the built-in language has none, so it gives an empty
    // string.
    EXPECT_EQ(languages.FileOf(1033), LocalizationFolder() + QStringLiteral("English.lng"));
    EXPECT_TRUE(languages.FileOf(TLanguageList::BuiltInLanguageId).isEmpty());
    EXPECT_FALSE(table.FieldByName(QStringLiteral("FILE_NAME"))->Visible());

    // A missing folder yields 0 and also empties the list left by the previous scan, so 1033 is
    // gone.
    EXPECT_EQ(languages.Scan(m_Dir.path() + QStringLiteral("/no such folder")), 0);
    EXPECT_FALSE(languages.Contains(1033));
}

TEST_F(SettingsModuleTest, ChosenLanguageIsUsedSavedAndBackAfterARestart)
{
    // An empty user file holds no saved language, and the module starts on the built-in texts,
    // whose CAPTION_VOICE is "Hang".
    WriteFile(UserFile(), "");
    {
        TSettingsModule module(Paths());
        module.Create();
        module.DoAfterCreated();
        module.LocalizeDataModule();
        EXPECT_TRUE(module.Settings().Flag(QStringLiteral("LOCALIZED")));
        EXPECT_EQ(module.TimeZones().Table().RecordCount(), 102);
        EXPECT_EQ(module.Settings().Text(QStringLiteral("CAPTION_VOICE")), QStringLiteral("Hang"));

        // True means 1033 has a file; the settings texts and the zone names switch to English, and
        // the language table's cursor moves to that row.
        EXPECT_TRUE(module.SetLanguage(1033));
        EXPECT_EQ(module.Settings().Text(QStringLiteral("CAPTION_VOICE")), QStringLiteral("Voice"));
        EXPECT_EQ(module.Settings().Text(QStringLiteral("CAPTION_NONE")), QStringLiteral("None"));
        EXPECT_EQ(
            module.TimeZones().Find(8)->m_Name, QStringLiteral("(UTC+10:00) Canberra, Melbourne, Sydney"));
        EXPECT_EQ(module.Languages().Table().FieldValue(QStringLiteral("NAME")),
            QVariant(QStringLiteral("English")));
    }
    // Resetting the shared localizer puts the built-in texts back, as in a new process; otherwise
    // the English texts loaded above would still be active.
    TLocalizer::Instance().Reset();

    TSettingsModule module(Paths());
    module.Create();
    // Create alone reads the saved id and puts the language table's cursor on it, before anything
    // is localized.
    EXPECT_EQ(module.Settings().Integer(QStringLiteral("LOCALE_ID")), 1033);
    EXPECT_EQ(module.Languages().Table().FieldValue(QStringLiteral("LOCALE_ID")), QVariant(1033));
    // Hungarian has no file: the built-in texts come back.
    module.DoAfterCreated();
    // False means 1038 has no file, yet the choice is still written to UI/Language and the texts
    // fall back to the built-in ones.
    EXPECT_FALSE(module.SetLanguage(1038));
    EXPECT_EQ(module.Settings().Text(QStringLiteral("CAPTION_VOICE")), QStringLiteral("Hang"));
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Language")), QStringLiteral("1038"));
}

TEST_F(SettingsModuleTest, StartLanguageIsTheSavedOneElseTheSystemsWhenAFileHasIt)
{
    struct TCase
    {
        QByteArray m_UserFile;
        const char* m_SystemLocale;
        int m_LocaleId;
        const char* m_Voice; // CAPTION_VOICE's text, as the owner localizes it
    };
    const std::vector<TCase> cases {
        { "[UI]\nLanguage=1033\n", "de_AT", 1033, "Voice" },
        { "[UI]\nLanguage=1038\n", "en_US", 1038, "Hang" },
        { "", "de_AT", 1031, "Sprache" },
        { "", "fr_FR", 1038, "Hang" },
        { "", "", 1038, "Hang" },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.m_UserFile.toStdString() + " / " + test.m_SystemLocale);
        WriteFile(UserFile(), test.m_UserFile);
        TSettingsPaths paths = Paths();
        paths.m_SystemLocale = QString::fromLatin1(test.m_SystemLocale);
        TSettingsModule module(paths);
        module.Create();
        EXPECT_EQ(module.Settings().Integer(QStringLiteral("LOCALE_ID")), test.m_LocaleId);
        module.LocalizeDataModule();
        EXPECT_EQ(module.Settings().Text(QStringLiteral("CAPTION_VOICE")), QString::fromUtf8(test.m_Voice));
        module.DoAfterCreated();
        // Following the system is no choice of the user's: nothing is saved.
        EXPECT_EQ(ReadFile(UserFile()), test.m_UserFile);
    }
}

TEST_F(SettingsModuleTest, EachHelpTextIsReadOnce)
{
    // Help files sit in a subfolder of the localization folder named after the language id in use,
    // which is 1038 here.
    ASSERT_TRUE(QDir(LocalizationFolder()).mkpath(QStringLiteral("1038")));
    const QString intro = LocalizationFolder() + QStringLiteral("1038/intro.rtf");
    WriteFile(intro, "{\\rtf1 Bevezet\\'e9s}");
    WriteFile(LocalizationFolder() + QStringLiteral("1038/empty.rtf"), "");

    TSettingsModule module(Paths());
    module.Create();
    TSettings& settings = module.Settings();
    THelpTexts& help = module.Help();

    help.LoadHelp(QStringLiteral("intro"), false);
    EXPECT_EQ(settings.Text(QStringLiteral("HELP_ID")), QStringLiteral("intro"));
    EXPECT_EQ(
        settings.Value(QStringLiteral("HELP_TEXT")).toByteArray(), QByteArray("{\\rtf1 Bevezet\\'e9s}"));

    // The cache answers from now on, even with the file gone.
    ASSERT_TRUE(QFile::remove(intro));
    help.LoadHelp(QStringLiteral("empty"), false);
    EXPECT_TRUE(settings.Value(QStringLiteral("HELP_TEXT")).toByteArray().isEmpty());
    help.LoadHelp(QStringLiteral("missing"), false);
    EXPECT_TRUE(settings.Value(QStringLiteral("HELP_TEXT")).toByteArray().isEmpty());
    help.LoadHelp(QStringLiteral("intro"), false);
    EXPECT_EQ(
        settings.Value(QStringLiteral("HELP_TEXT")).toByteArray(), QByteArray("{\\rtf1 Bevezet\\'e9s}"));
    // Three ids were asked for but only two rows are cached, intro and the empty file; the reload
    // below shows that a missing file leaves no row.
    EXPECT_EQ(help.Table().RecordCount(), 2);

    // Reloading empties the cache and reads the shown text again.
    help.LoadHelp(QString(), true);
    EXPECT_EQ(settings.Text(QStringLiteral("HELP_ID")), QStringLiteral("intro"));
    EXPECT_TRUE(settings.Value(QStringLiteral("HELP_TEXT")).toByteArray().isEmpty());
    EXPECT_EQ(help.Table().RecordCount(), 0);
}
