// The program's start: without any shared settings file, and in the language saved by the user.
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/version.h"
#include "core/guicall.h"
#include "engine/dmmain.h"
#include "support/qtprinters.h"
#include "ui/frmmain.h"
#include "ui/remoterprogram.h"
#include "ui/settingspage.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The XDG folders of a fresh account on a machine where nothing was installed into the system's
// configuration folder.
class TFreshAccount
{
public:
    TFreshAccount()
    {
        for (const char* folder : { "data", "config", "system", "runtime" })
            QDir(m_Root.path()).mkpath(QString::fromLatin1(folder));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Set("XDG_DATA_HOME", Path("data"));
        Set("XDG_CONFIG_HOME", Path("config"));
        Set("XDG_CONFIG_DIRS", Path("system"));
        Set("XDG_RUNTIME_DIR", Path("runtime"));
    }
    ~TFreshAccount()
    {
        for (const auto& [name, value] : m_Saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    TFreshAccount(const TFreshAccount&) = delete;
    TFreshAccount& operator=(const TFreshAccount&) = delete;

    QString Path(const QString& _relative) const { return m_Root.filePath(_relative); }

private:
    void Set(const char* _name, const QString& _value)
    {
        m_Saved.emplace_back(_name, qgetenv(_name));
        qputenv(_name, _value.toUtf8());
    }

    QTemporaryDir m_Root;
    std::vector<std::pair<const char*, QByteArray>> m_Saved;
};

} // namespace

TEST(ProgramStart, WithoutSharedSettingsFilesTheWindowComesUpWithTheShippedDefaults)
{
    TFreshAccount account;
    // A refused start would show its message: answered, so the test ends either way.
    TMessageCatcher messages;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, qApp, &QCoreApplication::quit);
    bound.start(60000);
    // Log files of earlier runs: the ones past the kept days go at start.
    const QString logs
        = account.Path(QStringLiteral("data/MARVIK/VERIDAN SIA IP v%1/Logs").arg(TBuildVersion::Major()));
    const QString expired = QDir(logs).filePath(QStringLiteral("20000101_remoter.log"));
    const QString recent
        = QDir(logs).filePath(QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd"))
            + QStringLiteral("_module.log"));
    QDir().mkpath(logs);
    for (const QString& file : { expired, recent }) {
        QFile log(file);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    }
    bool shown = false;
    QString userFile;
    int keepDays = 0;
    QString cloud;
    const int exitCode = RunRemoterInApplication([&](TfrmMain& _window) {
        shown = _window.isVisible();
        TSettings& settings = _window.DmMain().Settings();
        userFile = settings.UserIniFile();
        keepDays = settings.Integer(QStringLiteral("LOG_KEEP_DAYS"));
        cloud = settings.Text(QStringLiteral("MARVIKAPI_ADDRESS"));
        // The user closes the window; the loop ends, whatever else still shows.
        QTimer::singleShot(0, &_window, [&_window] {
            _window.close();
            QCoreApplication::quit();
        });
    });
    // The program's end refuses late calls into the GUI thread; the tests after this one need them.
    TGuiCall::EndShutdown();
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(messages.Seen().empty()) << messages.Seen().front().Text.toStdString();
    const QSettings shipped(QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.common"), QSettings::IniFormat);
    EXPECT_EQ(keepDays, shipped.value(QStringLiteral("Debug/Log.Keep.Days")).toInt());
    EXPECT_EQ(cloud, shipped.value(QStringLiteral("Connection/Marvik.API.Default.Address")).toString());
    // The user's file is there for the choices to come; the system's folder stays as it was.
    EXPECT_TRUE(userFile.startsWith(account.Path("data"))) << userFile.toStdString();
    EXPECT_TRUE(QFileInfo::exists(userFile));
    EXPECT_EQ(QDir(account.Path("system")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(expired));
    EXPECT_TRUE(QFileInfo::exists(recent));
    TLocalizer::Instance().Reset();
}

TEST(ProgramStart, TheSavedLanguageIsTheWindowsLanguage)
{
    TWindowFixture fixture("[UI]\nLanguage=1033\n");
    TfrmMain& window = *fixture.Window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Veridan programming software"));
    EXPECT_EQ(window.ActConnect()->text(), QStringLiteral("Connect"));
    EXPECT_EQ(window.Navigation()->item(pgConnection)->text(), QStringLiteral("Connection mode"));
    EXPECT_EQ(window.Navigation()->item(pgSettings)->text(), QStringLiteral("Settings"));
    QComboBox* chooser = window.SettingsPage()->LanguageChooser();
    EXPECT_EQ(chooser->currentData().toInt(), 1033);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("English"));
    // Ctrl+0 switches nothing outside the localization mode, so its hint is not offered.
    EXPECT_TRUE(window.SettingsPage()->LanguageHint()->isHidden());
    fixture.Window.reset();
    fixture.DmMain.reset();
    TLocalizer::Instance().Reset();
}
