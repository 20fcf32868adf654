// A settings save that cannot complete (a full disk, a file-size limit) leaves the user file as it was.
#include "model/settings/settings.h"

#include "settingsfixture.h"
#include "support/qtprinters.h"

#include <csignal>
#include <sys/resource.h>

namespace {

// Files may not grow past _bytes while this lives; a write beyond fails with EFBIG instead of killing
// the process.
class TFileSizeLimit
{
public:
    explicit TFileSizeLimit(rlim_t _bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Saved);
        m_SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_Saved;
        limit.rlim_cur = _bytes;
        m_Set = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Saved);
        std::signal(SIGXFSZ, m_SavedHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
    bool Set() const { return m_Set; }

private:
    rlimit m_Saved {};
    void (*m_SavedHandler)(int) = nullptr;
    bool m_Set = false;
};

using SettingsSaveTest = SettingsFixture;

QByteArray UserFileOf(int _paddingBytes)
{
    return "[UI]\nSkin=Kept\nLanguage=1033\n[Main]\nPadding=" + QByteArray(_paddingBytes, 'x') + '\n';
}

} // namespace

TEST_F(SettingsSaveTest, AFailedSaveLeavesTheFileAsItWas)
{
    struct TCase
    {
        const char* m_What;
        QByteArray m_Original;
        QString m_NewValue;
    };
    constexpr rlim_t c_Limit = 1024;
    const std::vector<TCase> cases {
        { "the old text is over the limit", UserFileOf(1500), QStringLiteral("short") },
        { "the new text grows over the limit", UserFileOf(850), QString(200, u'y') },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.m_What);
        WriteFile(UserFile(), test.m_Original);
        TSettings settings(UserFile(), SharedFile());
        settings.LoadSettings();
        settings.SetInitPhase(false);
        {
            TFileSizeLimit limit(c_Limit);
            ASSERT_TRUE(limit.Set());
            settings.SetValue(QStringLiteral("WORK_DIRECTORY"), test.m_NewValue);
        }
        EXPECT_EQ(ReadFile(UserFile()), test.m_Original);
        EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Skin")), QStringLiteral("Kept"));
        EXPECT_EQ(
            QDir(UserFolder()).entryList(QDir::Files | QDir::Hidden), QStringList { "veridan-remoter.local" })
            << "no scratch file stays behind";

        // Once the disk has room again, the same save goes through.
        settings.SetValue(QStringLiteral("WORK_DIRECTORY"), QStringLiteral("/srv/work/"));
        EXPECT_EQ(
            IniValue(UserFile(), QStringLiteral("Common/Work.Directory")), QStringLiteral("/srv/work/"));
        EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Skin")), QStringLiteral("Kept"));
    }
}
