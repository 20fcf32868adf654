// The command-line tool reads the GUI's settings, with --settings FILE over them, and writes none.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/pincipher.h"
#include "common/secretkeys.h"
#include "support/qtprinters.h"
#include "support/runcli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Points the tool at settings files in a temporary folder, where the user folder is created and
// the system folder is left absent, so a test can see any file the tool writes.
class CliSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        // Only the user folder exists. The system folder is never created, so its appearance would
        // reveal a write.
        QDir(m_Dir.path()).mkpath(QStringLiteral("user"));
        m_Paths.m_UserIniFile = m_Dir.filePath(QStringLiteral("user/veridan-remoter.local"));
        m_Paths.m_SharedIniFile = m_Dir.filePath(QStringLiteral("system/veridan-remoter.common"));
        // The localization files and shared defaults come from the build's binary folder, so the
        // language texts can be found.
        m_Paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        m_Paths.m_SharedDefaultsFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.common");
    }
    void TearDown() override
    {
        // The localizer and the secret keys are shared, and resetting them keeps this test's
        // language and key out of the next test.
        TLocalizer::Instance().Reset();
        TSecretKeys::Reset();
    }

    void Write(const QString& _file, const QByteArray& _content)
    {
        QFile file(_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(_content);
    }
    QByteArray Read(const QString& _file)
    {
        QFile file(_file);
        // A missing or unreadable file reads as empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int Run(const QStringList& _arguments)
    {
        TCliEnvironment environment;
        environment.SettingsPaths = m_Paths;
        return RunCliCapturing(_arguments, environment, m_Out, m_Err);
    }

    QTemporaryDir m_Dir;
    TSettingsPaths m_Paths;
    QString m_Out;
    QString m_Err;
};

} // namespace

// The user's file sets a language and one debug-line key, and a --settings file gives another key.
// Only with --settings does the line decipher, and no run changes or adds a file.
TEST_F(CliSettingsTest, SettingsFileOverridesTheUsersAndNothingIsWritten)
{
    const QByteArray userKey = QByteArray::fromHex("101112131415161718191a1b1c1d1e1f");
    const QByteArray scriptKey = QByteArray::fromHex("202122232425262728292a2b2c2d2e2f");
    const QByteArray user = "[UI]\nLanguage=1033\n[Security]\nDebugLine.Key=" + userKey.toHex() + '\n';
    Write(m_Paths.m_UserIniFile, user);
    const QString script = m_Dir.filePath(QStringLiteral("script.ini"));
    Write(script, "[Security]\nDebugLine.Key=" + scriptKey.toHex() + '\n');
    const QString log = m_Dir.filePath(QStringLiteral("20261213_remoter.log"));
    // The line is enciphered with the script's key, not with the user's.
    Write(log,
        ("10:00:00:000 | Debug  | " + QStringLiteral("Run (DataSlot)").leftJustified(45) + " | @@ "
            + PinCipherEncrypt(QStringLiteral("secret step"), scriptKey) + '\n')
            .toUtf8());

    // The user's settings: their language, their key (which does not fit this line; whether the
    // noise it deciphers to is recognised as such is decode-log's own test).
    ASSERT_NE(Run({ QStringLiteral("decode-log"), log }), ecUsage) << m_Err.toStdString();
    EXPECT_FALSE(m_Out.contains(QStringLiteral("secret step")));
    EXPECT_EQ(Tr(Texts::ActConnect), QStringLiteral("Connect"));

    // The script's file comes first.
    ASSERT_EQ(Run({ QStringLiteral("--settings"), script, QStringLiteral("decode-log"), log }), ecSuccess)
        << m_Err.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("secret step"))) << m_Out.toStdString();

    // The user file is byte for byte as written, and it is still the only file in its folder.
    EXPECT_EQ(Read(m_Paths.m_UserIniFile), user);
    EXPECT_EQ(QDir(m_Dir.filePath(QStringLiteral("user"))).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("veridan-remoter.local") });
    EXPECT_FALSE(QFileInfo::exists(m_Dir.filePath(QStringLiteral("system"))));

    // Without a user file none is made either.
    QFile::remove(m_Paths.m_UserIniFile);
    // With the user file gone, the tool runs and leaves the folder empty.
    ASSERT_NE(Run({ QStringLiteral("decode-log"), log }), ecUsage);
    EXPECT_EQ(QDir(m_Dir.filePath(QStringLiteral("user"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        QStringList());

    // A file a script names must be there.
    EXPECT_EQ(Run({ QStringLiteral("--settings"), m_Dir.filePath(QStringLiteral("missing.ini")),
                  QStringLiteral("decode-log"), log }),
        ecUsage);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("missing.ini"))) << m_Err.toStdString();
}
