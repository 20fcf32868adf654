/*
 * Checks the localized text registry, the .lng file parser and the TLocalizer singleton that Tr
 * reads through. The registry lists every text constant with its Hungarian default, an index equal
 * to its Id and a unique name that FindText resolves back to the same entry. A file or text loaded
 * into TLocalizer replaces the texts it names and must carry LanguageName and LanguageCode
 * headers; a malformed one is refused whole and the previous language stays. TLocalizer is
 * process-wide state, so the fixture resets it before and after each test.
 */
#include "common/lngfile.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The path is fixed at build time from the source folder, so the English file must exist in the
// source tree.
const QString c_EnglishFile = QStringLiteral(VERIDAN_SOURCE_DIR "/data/Localization/English.lng");

class LocalizerTest : public ::testing::Test
{
protected:
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void TearDown() override { TLocalizer::Instance().Reset(); }
};

} // namespace

TEST(LocalizedTexts, RegistryListsEveryConstantOnceWithItsHungarianText)
{
    QSet<QString> names;
    int index = 0;
    // Ids must run 0, 1, 2 in registry order, and FindText must return the address of the entry
    // itself, not a copy.
    for (const TLocalizedText& text : AllTexts()) {
        EXPECT_EQ(text.Id(), index++);
        EXPECT_FALSE(text.DefaultText().isEmpty()) << text.Name().toStdString();
        EXPECT_FALSE(names.contains(text.Name())) << text.Name().toStdString();
        names.insert(text.Name());
        EXPECT_EQ(FindText(text.Name()), &text);
    }
    EXPECT_EQ(index, TextCount);
    EXPECT_EQ(FindText(u"NoSuchText"), nullptr);
    // LanguageName is a header line of a language file, not a registered text, so lookup finds
    // nothing.
    EXPECT_EQ(FindText(u"LanguageName"), nullptr);

    // This test does not use the fixture, so it resets the shared localizer itself to read the
    // built-in defaults.
    TLocalizer::Instance().Reset();
    EXPECT_EQ(Tr(Texts::ReadFailure), QStringLiteral("Az adatok olvasása a modulból sikertelen!"));
    EXPECT_EQ(Tr(Texts::cmMarvikApi), QStringLiteral("Felhő"));
    EXPECT_EQ(
        TLocalizer::Instance().Text(u"ConnectingToModule"), QStringLiteral("Kapcsolódás a modulhoz..."));
}

TEST_F(LocalizerTest, EnglishFileCoversEveryTextAndReplacesThem)
{
    QFile file(c_EnglishFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c_EnglishFile.toStdString();
    const TLngParseResult parsed = ParseLngText(file.readAll());
    ASSERT_TRUE(parsed.m_File) << parsed.m_Error.toStdString();
    QSet<QString> inFile;
    for (const TLngEntry& entry : parsed.m_File->m_Entries) {
        inFile.insert(entry.m_Name);
    }
    // Every registered name must appear in the English file, and the empty warnings below show
    // that it holds no unknown or repeated names either.
    for (const TLocalizedText& text : AllTexts()) {
        EXPECT_TRUE(inFile.contains(text.Name())) << "English.lng lacks " << text.Name().toStdString();
    }

    const TLngLoadResult result = TLocalizer::Instance().LoadFile(c_EnglishFile);
    ASSERT_TRUE(result.m_Loaded) << result.m_Error.toStdString();
    EXPECT_TRUE(result.m_Warnings.isEmpty()) << result.m_Warnings.join('\n').toStdString();
    EXPECT_EQ(TLocalizer::Instance().LanguageName(), QStringLiteral("English"));
    EXPECT_EQ(TLocalizer::Instance().LanguageCode(), QStringLiteral("en"));
    EXPECT_EQ(Tr(Texts::ReadFailure), QStringLiteral("Reading the data from the module failed!"));

    // Reset brings back the built-in texts and the code "hu".
    TLocalizer::Instance().Reset();
    EXPECT_EQ(Tr(Texts::ReadFailure), Texts::ReadFailure.DefaultText());
    EXPECT_EQ(TLocalizer::Instance().LanguageCode(), QStringLiteral("hu"));
}

TEST_F(LocalizerTest, FileSyntaxEscapesAndWarnings)
{
    // A byte order mark is skipped, CR LF and LF both end lines, ';' after optional spaces starts
    // a comment, and blank lines are skipped but still counted.
    const TLngLoadResult result = TLocalizer::Instance().LoadText("\xEF\xBB\xBF; comment\r\n"
                                                                  "LanguageName=Test\r\n"
                                                                  "  LanguageCode = tt\r\n"
                                                                  "\r\n"
                                                                  "   ; indented comment\n"
                                                                  "ReadFailure=two\\nlines = \\\\ \n"
                                                                  "Unknown=x\n"
                                                                  " SelectFailure =first\n"
                                                                  "SelectFailure=  second\n");
    ASSERT_TRUE(result.m_Loaded) << result.m_Error.toStdString();
    EXPECT_EQ(Tr(Texts::ReadFailure), QStringLiteral("two\nlines = \\ "));
    // The later of two lines for one name wins with a warning, and spaces after '=' belong to the
    // text, while the code line loses its spaces.
    EXPECT_EQ(Tr(Texts::SelectFailure), QStringLiteral("  second"));
    EXPECT_EQ(TLocalizer::Instance().LanguageCode(), QStringLiteral("tt"));
    EXPECT_EQ(Tr(Texts::WritingFailure), Texts::WritingFailure.DefaultText()); // left out: built in
    ASSERT_EQ(result.m_Warnings.size(), 2);
    EXPECT_TRUE(result.m_Warnings[0].startsWith(QStringLiteral("line 7: ")))
        << result.m_Warnings[0].toStdString();
    EXPECT_TRUE(result.m_Warnings[0].contains(QStringLiteral("Unknown")));
    EXPECT_TRUE(result.m_Warnings[1].startsWith(QStringLiteral("line 9: ")));
}

TEST_F(LocalizerTest, MalformedFileIsRefusedWithItsLineNumber)
{
    // A valid language is loaded first so each refused text can be shown to leave it fully in
    // place.
    ASSERT_TRUE(
        TLocalizer::Instance().LoadText("LanguageName=A\nLanguageCode=a\nReadFailure=kept\n").m_Loaded);
    struct TCase
    {
        QByteArray m_Text;
        const char* m_Error;
    };
    const TCase cases[] = {
        { "LanguageName=B\nLanguageCode=b\nReadFailure replaced\n", "line 3: expected Name=Text" },
        { "LanguageName=B\n\nLanguageCode=b\n1Bad=x\n", "line 4: invalid name" },
        { "LanguageName=B\nLanguageCode=b\nRead Failure=x\n", "line 3: invalid name" },
        { "LanguageName=B\nLanguageCode=b\nReadFailure=C:\\temp\n", "line 3: unknown escape \\t" },
        { "LanguageName=B\nLanguageCode=b\nReadFailure=ends\\\n", "line 3: a backslash ends the text" },
        { "LanguageName=B\nLanguageCode=b\nReadFailure=\xC3\x28\n", "line 3: not valid UTF-8" },
        { "LanguageName=B\nLanguageCode=b\nLanguageCode=c\n",
            "line 3: LanguageCode given again (first on line 2)" },
        { "LanguageName=\nLanguageCode=b\n", "line 1: LanguageName is empty" },
        { "LanguageCode=b\nReadFailure=x\n", "LanguageName= is missing" },
        { "LanguageName=B\nReadFailure=x\n", "LanguageCode= is missing" },
        { QByteArray("LanguageName=B\nLanguageCode=b\nRead") + '\0' + "Failure=x\n", "line 3: invalid name" },
    };
    for (const TCase& c : cases) {
        const TLngLoadResult result = TLocalizer::Instance().LoadText(c.m_Text);
        EXPECT_FALSE(result.m_Loaded) << c.m_Text.toStdString();
        EXPECT_TRUE(result.m_Error.contains(QString::fromUtf8(c.m_Error))) << result.m_Error.toStdString();
        EXPECT_EQ(Tr(Texts::ReadFailure), QStringLiteral("kept"));
        EXPECT_EQ(TLocalizer::Instance().LanguageName(), QStringLiteral("A"));
    }

    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Missing.lng"));
    const TLngLoadResult unreadable = TLocalizer::Instance().LoadFile(missing);
    EXPECT_FALSE(unreadable.m_Loaded);
    // A file that cannot be read is refused with an error that starts with its path.
    EXPECT_TRUE(unreadable.m_Error.startsWith(missing));
}

TEST_F(LocalizerTest, ReadersOnOtherThreadsWhileTheLanguageChanges)
{
    const QByteArray english = "LanguageName=E\nLanguageCode=e\nReadFailure=R\n";
    // Both flags are atomic because the readers and the main thread touch them at once.
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    std::vector<std::thread> readers;
    // Three readers call Tr nonstop while the main thread loads and resets 200 times; every value
    // read must be either the default or "R", and anything else is counted as torn.
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString read = Tr(Texts::ReadFailure);
                if (read != Texts::ReadFailure.DefaultText() && read != QStringLiteral("R")) {
                    ++torn;
                }
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(TLocalizer::Instance().LoadText(english).m_Loaded);
        TLocalizer::Instance().Reset();
    }
    stop = true;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn, 0);
}
