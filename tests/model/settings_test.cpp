/*
 * Tests TSettings, which holds the application settings as a one-record TMemTable. LoadSettings
 * fills it from up to four INI files: an override file, the user file, the shared file and the
 * shipped defaults, where the first file that has a key wins. Changes are written back to the user
 * file with SetValue, but only after SetInitPhase(false) and never when the settings are
 * read-only. TFakeRegistry takes the place of the module registry, so that choosing a module
 * copies that module's server parameters into the connection fields. Callbacks and the table's
 * RowChanged signal show which changes are reported onward.
 */
#include "model/settings/moduleregistrylookup.h"
#include "model/settings/settings.h"
#include "model/settings/settingsfields.h"

#include "common/memtable.h"
#include "common/secretkeys.h"
#include "core/logger.h"
#include "settingsfixture.h"
#include "support/qtprinters.h"

#include <QFileInfo>
#include <QHash>
#include <QSignalSpy>

#include <memory>
#include <vector>

namespace {

// Finds a module by exact uid and returns a copy of its row, or std::nullopt when the uid is
// unknown.
class TFakeRegistry : public TModuleRegistryLookup
{
public:
    std::optional<TRegisteredModule> FindModule(const QString& _uid) const override
    {
        const auto row = m_Rows.find(_uid);
        if (row == m_Rows.end())
            return std::nullopt;
        return *row;
    }
    QHash<QString, TRegisteredModule> m_Rows;
};

using SettingsTest = SettingsFixture;

// One expected setting: the field name and the value it must hold.
struct TExpected
{
    const char* m_Field;
    QVariant m_Value;
};

// EXPECT_EQ is used, so every field is checked even after a mismatch, and each failure names its
// field.
void ExpectValues(const TSettings& _settings, const std::vector<TExpected>& _expected)
{
    for (const TExpected& expected : _expected)
        EXPECT_EQ(_settings.Value(QString::fromLatin1(expected.m_Field)), expected.m_Value)
            << expected.m_Field;
}

} // namespace

// With neither file, the table has one record in edit mode, one field for each entry of
// SettingFields, and every field at its creation default.
TEST_F(SettingsTest, WithoutFilesEveryFieldHasItsCreationDefault)
{
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();

    EXPECT_EQ(settings.Table().RecordCount(), 1);
    EXPECT_TRUE(settings.Table().Editing());
    EXPECT_EQ(settings.Table().FieldCount(), int(SettingFields().size()));
    ExpectValues(settings,
        {
            { "HELP_ID", QVariant() },
            { "SKIN_NAME", QStringLiteral("VS2010") },
            { "LOCALE_ID", 1038 },
            { "DEBUG_WORK_DIRECTORY", UserFolder() },
            { "ENABLE_STATUS", true },
            { "ENABLE_LOG", true },
            { "ENABLE_WRITE", false },
            { "EVENTS_MAX_COUNT", 1000 },
            { "EVENTS_FOLLOW", false },
            { "READ_WRITE_OPERATION_STATUS", 0 },
            { "READ_WRITE_OPERATION_TYPE", -1 },
            { "READ_WRITE_OPERATION_POST_OP", -1 },
            { "SAVE_LAYOUT", true },
            { "ADMIN_PASSWORD_LEVEL", 2 },
            { "SLOG_CHANNELS", QStringLiteral("STATE,DEBUG") },
            { "QOR_MULTIREMOTER", 0 },
            { "QOR_PORT", 0 },
            { "MARVIKAPI_ADDRESS", QStringLiteral("cloud.example.invalid") },
            { "MARVIKAPI_PORT", 2020 },
            { "POWER_USER", false },
            { "CAPTION_SMS", QStringLiteral("SMS") },
            { "CAPTION_VOICE", QStringLiteral("Hang") },
            { "CAPTION_REQUIRED", QStringLiteral("Kötelező") },
            { "CAPTION_RESERVED", QStringLiteral("Tartalék") },
            { "CAPTION_NONE", QStringLiteral("Nincs") },
            { "LOG_DEBUG", true },
            { "STATUS_TID_QRCODE", false },
            { "WORK_DIRECTORY", UserFolder() },
            { "MULTILANGUAGE", false },
            { "REMOTE_SERVER_DEFAULT_ADDRESS", QStringLiteral("central.example.invalid") },
        });
    // HELP_TEXT is one of the fields the table makes read-only.
    EXPECT_TRUE(settings.Table().FieldByName(QStringLiteral("HELP_TEXT"))->ReadOnly());
}

// When the user file exists but lacks a key, the value that load puts in can differ from the
// creation default. SKIN_NAME here is not the value from the test above.
TEST_F(SettingsTest, UserFileWithoutTheKeysGivesTheLoadDefaults)
{
    WriteFile(UserFile(), "[UI]\n");
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "SKIN_NAME", QStringLiteral("DevExpressStyle") },
            { "LOCALE_ID", 1038 },
            { "LOG_DEBUG", true },
            { "WORK_DIRECTORY", UserFolder() },
        });
}

TEST_F(SettingsTest, SavedChoicesSurviveARestart)
{
    // An empty user file makes sure the file exists before anything is saved to it.
    WriteFile(UserFile(), "");
    {
        TSettings settings(UserFile(), SharedFile());
        settings.LoadSettings();
        // Nothing is written until the init phase is over.
        settings.SetInitPhase(false);
        ASSERT_TRUE(settings.SetValue(QStringLiteral("SKIN_NAME"), QStringLiteral("Office2019")));
        settings.SetValue(QStringLiteral("LOCALE_ID"), 1033);
        settings.SetValue(QStringLiteral("DEBUG_WORK_DIRECTORY"), QStringLiteral("/var/tmp/debug/"));
        settings.SetValue(QStringLiteral("QOR_MULTIREMOTER"), 1);
        settings.SetValue(QStringLiteral("QOR_MODULE"), QStringLiteral("0A1B2C3D"));
        settings.SetValue(QStringLiteral("ORBITON_MODULE"), QStringLiteral("11111111"));
        settings.SetValue(QStringLiteral("MARVIKAPI_MODULE"), QStringLiteral("22222222"));
        settings.SetValue(QStringLiteral("UDP_MODULE"), QStringLiteral("33333333"));
        settings.SetValue(QStringLiteral("LOG_DEBUG"), false);
        settings.SetValue(QStringLiteral("STATUS_TID_QRCODE"), true);
        // Commas and the INI syntax's own characters must come back as they were.
        settings.SetValue(QStringLiteral("WORK_DIRECTORY"), QStringLiteral("/home/x/a, b; \"c\" = [d]/"));
        // Run-time state only.
        settings.SetValue(QStringLiteral("ADMIN_PASSWORD_LEVEL"), 0);
        settings.SetValue(QStringLiteral("QOR_ADDRESS"), QStringLiteral("10.0.0.1"));
    }
    // The saved choices land under their INI keys: LOG_DEBUG under Debug/Logging as "0", and
    // LOCALE_ID under UI/Language.
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("Debug/Logging")), QStringLiteral("0"));
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Language")), QStringLiteral("1033"));

    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "SKIN_NAME", QStringLiteral("Office2019") },
            { "LOCALE_ID", 1033 },
            { "DEBUG_WORK_DIRECTORY", QStringLiteral("/var/tmp/debug/") },
            { "QOR_MULTIREMOTER", 1 },
            { "QOR_MODULE", QStringLiteral("0A1B2C3D") },
            { "QOR_MODULE_BACKUP", QStringLiteral("0A1B2C3D") },
            { "ORBITON_MODULE_BACKUP", QStringLiteral("11111111") },
            { "MARVIKAPI_MODULE_BACKUP", QStringLiteral("22222222") },
            { "UDP_MODULE", QStringLiteral("33333333") },
            { "UDP_MODULE_BACKUP", QStringLiteral("33333333") },
            { "LOG_DEBUG", false },
            { "STATUS_TID_QRCODE", true },
            { "WORK_DIRECTORY", QStringLiteral("/home/x/a, b; \"c\" = [d]/") },
            { "ADMIN_PASSWORD_LEVEL", 2 },
            { "QOR_ADDRESS", QVariant() },
        });
}

// The user's value is used when it is a valid number. A missing or non-numeric user value falls
// back to the shared file's value. When neither file has a usable value, the result is the
// default, 1038.
TEST_F(SettingsTest, UserFileWinsOverTheSharedOne)
{
    struct TCase
    {
        QByteArray m_User; // none: no user file
        QByteArray m_Shared; // none: no shared file
        int m_Expected;
    };
    const std::vector<TCase> cases {
        { "[UI]\nLanguage=1033\n", "[UI]\nLanguage=1031\n", 1033 },
        { "[UI]\nSkin=X\n", "[UI]\nLanguage=1031\n", 1031 },
        { "[UI]\nLanguage=abc\n", "[UI]\nLanguage=1031\n", 1031 },
        { QByteArray(), "[UI]\nLanguage=1031\n", 1031 },
        { "[UI]\nLanguage=1033\n", QByteArray(), 1033 },
        { "[UI]\nLanguage=\n", "[UI]\nLanguage=x\n", 1038 },
    };
    for (const TCase& test : cases) {
        QFile::remove(UserFile());
        QFile::remove(SharedFile());
        // A null QByteArray means the file is left out, which is not the same as an empty file.
        if (!test.m_User.isNull())
            WriteFile(UserFile(), test.m_User);
        if (!test.m_Shared.isNull())
            WriteFile(SharedFile(), test.m_Shared);
        TSettings settings(UserFile(), SharedFile());
        settings.LoadSettings();
        EXPECT_EQ(settings.Integer(QStringLiteral("LOCALE_ID")), test.m_Expected)
            << test.m_User.toStdString() << " / " << test.m_Shared.toStdString();
    }
}

// Each bad value falls back to its default on its own. The skin name is kept but cut to 25
// characters. Lines with no key, no '=', broken section headers or stray bytes are ignored, and
// the table still ends up in edit mode.
TEST_F(SettingsTest, MalformedValuesFallBackToTheDefaults)
{
    WriteFile(UserFile(),
        "[UI]\n"
        "Language=10x38\n"
        "Skin=a skin name far longer than twenty-five characters\n"
        "[Connection]\n"
        "QORMultiRemoter=yes\n"
        "[Debug]\n"
        "Logging=off\n"
        "Expert.Mode=maybe\n"
        "WorkDirectory=\n"
        "Localization.Mode=2\n"
        "[Main]\n"
        "TID.QR.Code=\n"
        "=no key\n"
        "garbage line without equals\n"
        "[[[\n"
        "\x01\x02\xff\xfe\n");
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "LOCALE_ID", 1038 },
            { "SKIN_NAME", QStringLiteral("a skin name far longer th") },
            { "QOR_MULTIREMOTER", 0 },
            { "LOG_DEBUG", true },
            { "POWER_USER", false },
            { "DEBUG_WORK_DIRECTORY", UserFolder() },
            { "MULTILANGUAGE", false },
            { "STATUS_TID_QRCODE", false },
        });
    EXPECT_TRUE(settings.Table().Editing());
}

// In read-only mode, neither a change after the init phase nor ClearIniFile creates the user file,
// and nothing else appears in the folder either.
TEST_F(SettingsTest, NothingIsWrittenDuringTheInitPhaseOrWhenReadOnly)
{
    {
        TSettings settings(UserFile(), SharedFile());
        settings.SetReadOnly(true);
        settings.LoadSettings();
        settings.SetInitPhase(false);
        settings.SetValue(QStringLiteral("SKIN_NAME"), QStringLiteral("Dark"));
        settings.ClearIniFile();
        EXPECT_FALSE(QFileInfo::exists(UserFile()));
        EXPECT_EQ(QDir(UserFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList());
    }

    const QByteArray original = "[UI]\nSkin=Light\n";
    WriteFile(UserFile(), original);
    for (const bool readOnly : { true, false }) {
        TSettings settings(UserFile(), SharedFile());
        settings.SetReadOnly(readOnly);
        settings.LoadSettings();
        // Right after loading, the settings are still in the init phase.
        ASSERT_TRUE(settings.InitPhase());
        settings.SetValue(QStringLiteral("SKIN_NAME"), QStringLiteral("Dark"));
        // A change made during the init phase leaves the file exactly as it was, in both modes.
        EXPECT_EQ(ReadFile(UserFile()), original);
        settings.SetInitPhase(false);
        settings.SetValue(QStringLiteral("SKIN_NAME"), QStringLiteral("Dark"));
        // After the init phase the change is written, but only when the settings are not
        // read-only.
        EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Skin")),
            readOnly ? QStringLiteral("Light") : QStringLiteral("Dark"));
    }
}

TEST_F(SettingsTest, FirstStartWithoutAnyFileCreatesAUserFileForTheChoices)
{
    // The user file is in a "new/" folder that doesn't exist yet, and loading creates it.
    TSettings settings(UserFolder() + QStringLiteral("new/veridan-remoter.local"), SharedFile());
    settings.LoadSettings();
    EXPECT_TRUE(QFileInfo::exists(settings.UserIniFile()));
    EXPECT_EQ(settings.Integer(QStringLiteral("LOCALE_ID")), 1038);
    // The value exists, but no file supplied it.
    EXPECT_FALSE(settings.LoadedFromFile(QStringLiteral("LOCALE_ID")));
    settings.SetInitPhase(false);
    settings.SetValue(QStringLiteral("LOCALE_ID"), 1033);
    EXPECT_EQ(IniValue(settings.UserIniFile(), QStringLiteral("UI/Language")), QStringLiteral("1033"));
}

// Each key takes its value from the first file that has it, in the order override, user, shared,
// shipped. SKIN_NAME is in both the user and override files and comes out as "Override".
// Log.Keep.Days is 30 in shipped and 7 in override, so it is 7. Remote.Default.Address is in both
// shared and shipped, and the shared "system" wins.
TEST_F(SettingsTest, TheFirstFileWithAValueWinsFromOverrideToShippedDefaults)
{
    const QString defaults = m_Dir.filePath(QStringLiteral("shipped.common"));
    const QString override = m_Dir.filePath(QStringLiteral("override.ini"));
    WriteFile(defaults,
        "[Connection]\nMarvik.API.Default.Address=shipped\nRemote.Default.Address=shipped\n"
        "[Debug]\nLog.Keep.Days=30\n[Security]\nPin.Key=009e604a6e419cd6a010ed980eea3d8a\n"
        "DebugLine.Key=009e604a6e419cd6a010ed980eea3d8a\n");
    WriteFile(
        SharedFile(), "[Connection]\nMarvik.API.Default.Address=system\nRemote.Default.Address=system\n");
    WriteFile(UserFile(),
        "[Connection]\nMarvik.API.Default.Address=user\n[UI]\nSkin=User\n"
        "[Security]\nPin.Key=10fc1302d7339bf5d96dc9618a7b867d\n");
    WriteFile(override, "[UI]\nSkin=Override\n[Debug]\nLog.Keep.Days=7\n");

    TSettings settings(UserFile(), SharedFile());
    settings.SetSharedDefaultsFile(defaults);
    settings.SetOverrideIniFile(override);
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "SKIN_NAME", QStringLiteral("Override") },
            { "LOG_KEEP_DAYS", 7 },
            { "MARVIKAPI_DEFAULT_ADDRESS", QStringLiteral("user") },
            { "REMOTE_SERVER_DEFAULT_ADDRESS", QStringLiteral("system") },
        });
    EXPECT_TRUE(settings.LoadedFromFile(QStringLiteral("SKIN_NAME")));
    EXPECT_FALSE(settings.LoadedFromFile(QStringLiteral("LOCALE_ID")));
    // The keys come from the same files: the user's PIN key over the shipped one.
    EXPECT_EQ(TSecretKeys::PinKey(), QByteArray::fromHex("10fc1302d7339bf5d96dc9618a7b867d"));
    EXPECT_EQ(TSecretKeys::DebugLineKey(), QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a"));

    // Without the system's file the shipped defaults fill in.
    QFile::remove(SharedFile());
    // Loading again after the shared file is gone lets the shipped value fill in.
    settings.LoadSettings();
    EXPECT_EQ(settings.Text(QStringLiteral("REMOTE_SERVER_DEFAULT_ADDRESS")), QStringLiteral("shipped"));
    // The keys are global, so they are cleared here to keep them out of the other tests.
    TSecretKeys::Reset();
}

TEST_F(SettingsTest, FirstStartCopiesTheInstalledUserFileAndCanWriteTheCopy)
{
    const QString installed = CommonFolder() + QStringLiteral("veridan-remoter.local");
    WriteFile(installed, "[UI]\nSkin=Installed\nLanguage=1031\n");
    // The installed file is made read-only, so the test can show that the copy is still writable.
    ASSERT_TRUE(QFile::setPermissions(installed, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    TSettings settings(UserFile(), SharedFile());
    EXPECT_EQ(settings.UserIniTemplate(), installed);
    settings.LoadSettings();
    ASSERT_TRUE(QFileInfo::exists(UserFile()));
    EXPECT_EQ(settings.Text(QStringLiteral("SKIN_NAME")), QStringLiteral("Installed"));
    EXPECT_EQ(settings.Integer(QStringLiteral("LOCALE_ID")), 1031);

    settings.SetInitPhase(false);
    settings.SetValue(QStringLiteral("LOCALE_ID"), 1033);
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("UI/Language")), QStringLiteral("1033"));
    // Saving changed only the copy; the installed file still says 1031.
    EXPECT_EQ(IniValue(installed, QStringLiteral("UI/Language")), QStringLiteral("1031"));
}

TEST_F(SettingsTest, LogDebugSwitchesTheApplicationLoggerAndIsSaved)
{
    WriteFile(UserFile(), "[Debug]\nExpert.Mode=1\nLogging=1\n");
    TLoggerOptions options;
    // Without its thread, the logger takes its settings straight away, and the checks below can
    // read them.
    options.m_StartThread = false;
    auto logger = std::make_unique<TLogger>(m_Dir.path() + QStringLiteral("/logs"),
        QStringLiteral("test.log"), QString(), QString(), TLogStartFacts {}, options);
    logger->SetParameters(false, false);
    // LoadSettings sets Expert.Mode and Logging on whichever logger g_Logger points to.
    g_Logger = logger.get();

    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    EXPECT_TRUE(logger->ExpertMode());
    EXPECT_TRUE(logger->LogDebug());

    settings.SetInitPhase(false);
    settings.SetValue(QStringLiteral("LOG_DEBUG"), false);
    // The global is cleared only after the change has reached the logger. The later change then
    // shows that saving doesn't need a logger.
    g_Logger = nullptr;
    EXPECT_TRUE(logger->ExpertMode());
    EXPECT_FALSE(logger->LogDebug());
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("Debug/Logging")), QStringLiteral("0"));
    // Without a logger the change is still saved.
    settings.SetValue(QStringLiteral("LOG_DEBUG"), true);
    EXPECT_EQ(IniValue(UserFile(), QStringLiteral("Debug/Logging")), QStringLiteral("1"));
}

TEST_F(SettingsTest, AModuleChoiceTakesOverTheRegistryParameters)
{
    TFakeRegistry registry;
    TRegisteredModule module;
    module.m_QorServer = QStringLiteral("qor.example.invalid");
    module.m_QorPort = 9000;
    module.m_QorServerPassword = QStringLiteral("ABCD-EFGH-IJKL-MNOP-QRST");
    module.m_QorIdentifier = QStringLiteral("1F2");
    module.m_OrbitonServer = QStringLiteral("orbiton.example.invalid");
    module.m_OrbitonPort = 7000;
    module.m_OrbitonIdentifier = QStringLiteral("00:11:22:33:44:55");
    module.m_DirectIpAddressA = QStringLiteral("10.0.0.1");
    module.m_DirectIpAddressB = QStringLiteral("10.0.0.2");
    module.m_DirectIpMaster = 2;
    registry.m_Rows.insert(QStringLiteral("AAAA0001"), module);
    // QHash::insert stores a copy, so AAAA0001 keeps master 2 while AAAA0002 gets master 1.
    module.m_DirectIpMaster = 1;
    registry.m_Rows.insert(QStringLiteral("AAAA0002"), module);

    // A choice loaded at start takes over as well: the registry is there before the settings load.
    WriteFile(UserFile(), "[Connection]\nQOR.Module=AAAA0001\n");
    TSettings settings(UserFile(), SharedFile());
    settings.SetModuleRegistry(&registry);
    bool applyingSeen = false;
    // The hook records whether ApplyingRegistryModule is true while the registry is filling
    // QOR_GROUP. The registry is set before LoadSettings, so the module loaded from the file
    // triggers the fill.
    settings.Table().FieldByName(QStringLiteral("QOR_GROUP"))->SetOnChange([&](TMemField&) {
        applyingSeen = settings.ApplyingRegistryModule();
    });
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "QOR_ADDRESS", QStringLiteral("qor.example.invalid") },
            { "QOR_PORT", 9000 },
            { "QOR_GROUP", QStringLiteral("ABCD-EFGH-IJKL-MNOP-QRST") },
            { "QOR_IDENTIFIER", QStringLiteral("1F2") },
        });
    EXPECT_TRUE(applyingSeen);
    EXPECT_FALSE(settings.ApplyingRegistryModule());

    settings.SetValue(QStringLiteral("ORBITON_MODULE"), QStringLiteral("AAAA0001"));
    settings.SetValue(QStringLiteral("UDP_MODULE"), QStringLiteral("AAAA0001"));
    ExpectValues(settings,
        {
            { "ORBITON_ADDRESS", QStringLiteral("orbiton.example.invalid") },
            { "ORBITON_PORT", 7000 },
            { "ORBITON_IDENTIFIER", QStringLiteral("00:11:22:33:44:55") },
            { "UDP_ADDRESS", QStringLiteral("10.0.0.2") },
        });
    settings.SetValue(QStringLiteral("UDP_MODULE"), QStringLiteral("AAAA0002"));
    EXPECT_EQ(settings.Text(QStringLiteral("UDP_ADDRESS")), QStringLiteral("10.0.0.1"));

    // An unknown module, and a module without cloud parameters, leave the parameters alone.
    settings.SetValue(QStringLiteral("QOR_MODULE"), QStringLiteral("FFFFFFFF"));
    // FindModule returns nothing for FFFFFFFF, and AAAA0001 has no cloud server, so both addresses
    // stay as they were.
    settings.SetValue(QStringLiteral("MARVIKAPI_MODULE"), QStringLiteral("AAAA0001"));
    EXPECT_EQ(settings.Text(QStringLiteral("QOR_ADDRESS")), QStringLiteral("qor.example.invalid"));
    EXPECT_EQ(settings.Text(QStringLiteral("MARVIKAPI_ADDRESS")), QStringLiteral("cloud.example.invalid"));
}

TEST_F(SettingsTest, ChangesReachTheWindowAndTheConnectionManager)
{
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    int writeChanges = 0;
    std::vector<bool> follow;
    settings.SetOnWriteEnabledChanged([&] { ++writeChanges; });
    settings.SetOnEventsFollowChanged([&](bool _on) { follow.push_back(_on); });
    // The write callback runs once for the one change. The follow callback gets the new value each
    // time it changes.
    settings.SetValue(QStringLiteral("ENABLE_WRITE"), true);
    settings.SetValue(QStringLiteral("EVENTS_FOLLOW"), true);
    settings.SetValue(QStringLiteral("EVENTS_FOLLOW"), false);
    EXPECT_EQ(writeChanges, 1);
    EXPECT_EQ(follow, (std::vector<bool> { true, false }));
}

TEST_F(SettingsTest, InstallationNamesTheMakersServers)
{
    WriteFile(SharedFile(),
        "[Connection]\nMarvik.API.Default.Address=cloud.maker.test\nRemote.Default.Address=remote.maker."
        "test\n");
    // There is no user file, so the shared file's default cloud address is also used as the cloud
    // address itself.
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    ExpectValues(settings,
        {
            { "MARVIKAPI_DEFAULT_ADDRESS", QStringLiteral("cloud.maker.test") },
            { "MARVIKAPI_ADDRESS", QStringLiteral("cloud.maker.test") },
            { "REMOTE_SERVER_DEFAULT_ADDRESS", QStringLiteral("remote.maker.test") },
        });
}

TEST_F(SettingsTest, ClearingTheLayoutErasesOnlyMainAndStyle)
{
    WriteFile(UserFile(), "[Main]\nTID.QR.Code=1\n[Style]\nGrid=x\n[UI]\nSkin=Kept\n");
    TSettings settings(UserFile(), SharedFile());
    // ClearIniFile works without LoadSettings. It removes the Main and Style groups and leaves UI
    // and its Skin alone.
    settings.ClearIniFile();
    const QSettings ini(UserFile(), QSettings::IniFormat);
    EXPECT_EQ(ini.childGroups(), QStringList { QStringLiteral("UI") });
    EXPECT_EQ(ini.value(QStringLiteral("UI/Skin")).toString(), QStringLiteral("Kept"));
}

TEST_F(SettingsTest, HoldsComparesAsTheFieldStores)
{
    TSettings settings(UserFile(), SharedFile());
    settings.LoadSettings();
    // The spy counts RowChanged so the test can show that Holds never changes the row.
    QSignalSpy changes(&settings.Table(), &TMemTable::RowChanged);
    // Whatever form an unchanged value comes in, the caller can tell there is nothing to write.
    EXPECT_TRUE(settings.Holds(QStringLiteral("UID_OLD"), QString()));
    EXPECT_TRUE(settings.Holds(QStringLiteral("UID_OLD"), QVariant()));
    EXPECT_FALSE(settings.Holds(QStringLiteral("UID_OLD"), QStringLiteral("A1")));
    settings.SetValue(QStringLiteral("UID_OLD"), QStringLiteral("A1"));
    EXPECT_TRUE(settings.Holds(QStringLiteral("UID_OLD"), QStringLiteral("A1")));
    EXPECT_TRUE(settings.Holds(QStringLiteral("LOCALE_ID"), 1038));
    EXPECT_TRUE(settings.Holds(QStringLiteral("LOCALE_ID"), QStringLiteral("1038")));
    EXPECT_FALSE(settings.Holds(QStringLiteral("LOCALE_ID"), 1033));
    EXPECT_FALSE(settings.Holds(QStringLiteral("NO_SUCH_SETTING"), QString()));
    EXPECT_EQ(changes.count(), 1) << "only the one assignment notifies";
}
