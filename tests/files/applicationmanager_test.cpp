/*
 * These tests cover TApplicationManager in several areas. The version numbers come from the build,
 * and the per-user and system folders are derived from the XDG environment variables. A start
 * check allows one instance per user and reads a message file for the refusal text. A
 * missing-files check writes an error log. A MAC address is picked from a list of adapters. The
 * fixture points every XDG variable into a temporary folder and puts the earlier environment back
 * on teardown, so no real user or system folder is touched.
 */
#include "common/version.h"
#include "files/applicationmanager.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every folder the manager derives lies in a scratch folder of the test.
class ApplicationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Root.isValid());
        Set("XDG_DATA_HOME", Path("home/share"));
        Set("XDG_CONFIG_HOME", Path("home/config"));
        Set("XDG_CONFIG_DIRS", Path("etc/xdg"));
        QDir().mkpath(Path("runtime"));
        // The runtime folder is made accessible to its owner only, because Qt expects
        // XDG_RUNTIME_DIR to have those permissions.
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Set("XDG_RUNTIME_DIR", Path("runtime"));
    }
    void TearDown() override
    {
        // A null value saved by Set means the variable was not set before the test, so it is unset
        // again. Any other value is put back.
        for (const auto& [name, value] : m_Saved)
            value.isNull() ? qunsetenv(name) : qputenv(name, value);
    }
    void Set(const char* _name, const QString& _value)
    {
        // The old value is saved before being overwritten so TearDown can restore it.
        m_Saved.emplace_back(_name, qgetenv(_name));
        qputenv(_name, _value.toUtf8());
    }
    QString Path(const QString& _relative) const { return m_Root.filePath(_relative); }
    // Creates an empty file, making any missing parent folders first.
    static void Touch(const QString& _file)
    {
        QDir().mkpath(QFileInfo(_file).absolutePath());
        QFile file(_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A program folder as an installation leaves it; nothing in the system's folder.
    QString Install()
    {
        // These three files are what the start check looks for. The returned path is the program
        // file itself, which does not exist; only its folder does.
        Touch(Path("prog/Localization/English.lng"));
        Touch(Path("prog/veridan-remoter.tzi"));
        Touch(Path("prog/veridan-remoter.common"));
        return Path("prog/veridan-remoter");
    }

    QTemporaryDir m_Root;
    std::vector<std::pair<const char*, QByteArray>> m_Saved;
};

} // namespace

TEST_F(ApplicationManagerTest, IdentityAndFoldersFollowTheBuildAndTheUserDirectories)
{
    TApplicationManager manager(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    // Feature is compared with the build's minor number and Fix with its patch number. Full has
    // four dot-separated parts.
    EXPECT_EQ(manager.Major(), TBuildVersion::Major());
    EXPECT_EQ(manager.Feature(), TBuildVersion::Minor());
    EXPECT_EQ(manager.Fix(), TBuildVersion::Patch());
    EXPECT_EQ(manager.Full().split(u'.').size(), 4);
    // The versioned folder name is the second constructor argument, followed by " v" and the major
    // number. The first argument names the parent folder under the data or config root.
    const QString version = QStringLiteral("VERIDAN SIA IP v%1").arg(TBuildVersion::Major());
    EXPECT_EQ(manager.AppdataPath(), Path("home/share/MARVIK/") + version);
    EXPECT_EQ(manager.UserCommonDataPath(), Path("home/share/MARVIK/Common"));
    EXPECT_EQ(manager.CommonAppdataPath(), Path("etc/xdg/MARVIK/") + version);
    EXPECT_EQ(manager.CommonDataPath(), Path("etc/xdg/MARVIK/Common"));
    // Constructing the manager creates both per-user folders.
    for (const QString& folder : { manager.AppdataPath(), manager.UserCommonDataPath() })
        EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
    // The system's folder is only read.
    EXPECT_FALSE(QFileInfo::exists(Path("etc/xdg/MARVIK")));
    EXPECT_EQ(manager.LogPath(), manager.AppdataPath() + QStringLiteral("/Logs"));
    // Seventeen characters: six two-digit hex groups joined by five colons.
    EXPECT_EQ(manager.MacAddress().size(), 17);
}

TEST_F(ApplicationManagerTest, OneInstancePerUserAndOnlyThroughTheStartCheck)
{
    auto first
        = std::make_unique<TApplicationManager>(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    const QString program = Install();
    // The first manager passes the check and holds the per-user instance lock from then on.
    ASSERT_TRUE(first->CanRunApplication(program)) << first->ErrorMessage().toStdString();

    // A tool that never runs the start check (the command line) is not blocked
    // and blocks nothing.
    TApplicationManager tool(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));

    // A second manager in the same user's session is refused while the first one is alive.
    TApplicationManager second(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    EXPECT_FALSE(second.CanRunApplication(program));
    EXPECT_EQ(second.ErrorMessage(),
        QStringLiteral("An instance of the program is already running. You cannot run multiple instances."));

    // The installer's message file speaks the user's language.
    QSettings messages(QDir(second.CommonDataPath()).filePath("Messages.bla"), QSettings::IniFormat);
    messages.setValue(QStringLiteral("MultipleRun/") + QLocale::system().name(), QStringLiteral("Már fut."));
    messages.sync();
    EXPECT_FALSE(second.CanRunApplication(program));
    EXPECT_EQ(second.ErrorMessage(), QStringLiteral("Már fut."));

    // Destroying the first manager releases the lock.
    first.reset();
    EXPECT_TRUE(second.CanRunApplication(program));
}

TEST_F(ApplicationManagerTest, MissingFilesAreListedFromTheFirstMissingOneOn)
{
    TApplicationManager manager(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    const QString program = Install();
    // Removing the Localization folder makes the program folder look like it is not an
    // installation. The manager then looks under share/veridan-remoter, beside the program
    // folder's parent.
    ASSERT_TRUE(QDir(Path("prog/Localization")).removeRecursively());
    EXPECT_FALSE(manager.CanRunApplication(program));
    EXPECT_EQ(manager.ErrorMessage(),
        QStringLiteral(
            "Sorry, but the program cannot start due to missing files. Please reinstall the software."));
    // The error log's location is derived from the program path and lies under AppdataPath. It
    // holds one "Not found <path>" line per missing file, and MissingFileLines returns the same
    // lines. Here there are four: the first for Localization and the last for the .common file.
    QFile log(manager.ErrorLogPath(program));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(log.fileName().startsWith(manager.AppdataPath()));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(manager.MissingFileLines(), lines);
    // Without a Localization folder beside it the program is taken as installed.
    EXPECT_EQ(lines.at(0), QStringLiteral("Not found ") + Path("share/veridan-remoter/Localization"));
    EXPECT_EQ(
        lines.at(3), QStringLiteral("Not found ") + Path("share/veridan-remoter/veridan-remoter.common"));

    // A refused start does not hold the instance lock.
    Touch(Path("prog/Localization/English.lng"));
    TApplicationManager other(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    EXPECT_TRUE(other.CanRunApplication(program)) << other.ErrorMessage().toStdString();
}

TEST(ApplicationManagerMac, FirstRealAdapterInLowerCase)
{
    // Builds one adapter entry. The loopback and virtual flags default to false.
    const auto adapter = [](const char* _name, const char* _address, bool _physical, bool _loopBack = false,
                             bool _virtual = false) {
        TAdapterInfo info;
        info.Name = QString::fromLatin1(_name);
        info.HardwareAddress = QString::fromLatin1(_address);
        info.IsPhysical = _physical;
        info.IsLoopBack = _loopBack;
        info.IsVirtual = _virtual;
        return info;
    };
    // With no adapters, and with only a loopback and a virtual adapter without an address, the
    // result is the all-zero address.
    EXPECT_EQ(TApplicationManager::ChooseMacAddress({}), QStringLiteral("00:00:00:00:00:00"));
    EXPECT_EQ(TApplicationManager::ChooseMacAddress({ adapter("lo", "00:00:00:00:00:00", false, true),
                  adapter("tun0", "", false, false, true) }),
        QStringLiteral("00:00:00:00:00:00"));
    // A bridge listed first loses against the adapter with a device.
    EXPECT_EQ(
        TApplicationManager::ChooseMacAddress({ adapter("lo", "00:00:00:00:00:00", false, true),
            adapter("docker0", "02:42:AC:11:00:01", false), adapter("eth0", "3C:52:82:0A:BB:CD", true) }),
        QStringLiteral("3c:52:82:0a:bb:cd"));
    // In a container the only adapter is a virtual pair, and it is used.
    EXPECT_EQ(TApplicationManager::ChooseMacAddress({ adapter("eth0", "02:42:AC:11:00:02", false) }),
        QStringLiteral("02:42:ac:11:00:02"));
}
