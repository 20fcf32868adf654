/*
 * These tests cover TModuleRegistry, which keeps the module table as a working-copy file in a data
 * folder and holds server passwords in a secret store instead of that file. The fixture builds
 * TSettings on two settings files that do not exist, an in-memory store, and a registry on the
 * data subfolder. NewRegistry reads the same folder again so a test can see what was saved. Edits
 * follow the dialog's sequence: AppendModule, ModifyModule or CloneModule, then SetFieldValue on
 * Table(), then PostModuleManager2 or CancelModuleManager2. The store's answers are queued, so
 * Settle runs the event loop after saves, loads and deletes.
 */
#include "files/moduleregistry.h"

#include "common/archivepassword.h"
#include "common/memtable.h"
#include "files/modulekeylist.h"
#include "files/registryarchive.h"
#include "model/settings/settings.h"
#include "support/memorysecretstore.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

class ModuleRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        m_Settings = std::make_unique<TSettings>(
            m_Dir.filePath(QStringLiteral("none.local")), m_Dir.filePath(QStringLiteral("none.common")));
        m_Settings->LoadSettings();
        m_Registry = NewRegistry();
    }
    // TArchivePassword is process-wide. A test that sets it would otherwise carry its value into
    // the next test.
    void TearDown() override { TArchivePassword::Reset(); }

    QString Folder() const { return m_Dir.filePath(QStringLiteral("data")); }

    std::unique_ptr<TModuleRegistry> NewRegistry()
    {
        auto registry = std::make_unique<TModuleRegistry>(*m_Settings, Folder(), &m_Store);
        // The settings are pointed at the newest registry, so choosing and editing rows updates
        // them. InitModuleManager2 loads the working copy from the folder.
        m_Settings->SetModuleRegistry(registry.get());
        registry->InitModuleManager2();
        return registry;
    }

    // Appends and posts a row through the same calls the module dialog makes.
    QString Add(const QString& _name, const QString& _qorIdentifier, const QString& _password = QString(),
        const QString& _addressA = QString(), const QString& _addressB = QString(),
        const QString& _comment = QString())
    {
        // EXPECT is used instead of ASSERT so the helper still returns a UID when a step fails.
        // The UID is already assigned by AppendModule and is read before the post.
        TMemTable& table = m_Registry->Table();
        EXPECT_TRUE(m_Registry->AppendModule());
        table.SetFieldValue(QStringLiteral("NAME"), _name);
        table.SetFieldValue(QStringLiteral("QOR_SERVER"), QStringLiteral("qor.example"));
        table.SetFieldValue(QStringLiteral("QOR_PORT"), 5000);
        table.SetFieldValue(QStringLiteral("QOR_SERVER_PASSWORD"), _password);
        table.SetFieldValue(QStringLiteral("QOR_IDENTIFIER"), _qorIdentifier);
        table.SetFieldValue(QStringLiteral("DIRECT_IP_ADDRESS_A"), _addressA);
        table.SetFieldValue(QStringLiteral("DIRECT_IP_ADDRESS_B"), _addressB);
        table.SetFieldValue(QStringLiteral("COMMENT"), _comment);
        const QString uid = table.FieldValue(QStringLiteral("UID")).toString();
        EXPECT_TRUE(m_Registry->PostModuleManager2()) << m_Registry->LastError().toStdString();
        return uid;
    }

    QVariant ValueOf(const TModuleRegistry& _registry, const QString& _name, const char* _field)
    {
        const std::optional<int> record = _registry.FindByName(_name);
        // Returns a null QVariant when no row has that name.
        return record ? _registry.StoredValue(*record, QString::fromLatin1(_field)) : QVariant();
    }

    // Lets the store's queued answers arrive.
    static void Settle()
    {
        // The loop makes a fixed five passes over the pending events.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    static QByteArray ReadFile(const QString& _file)
    {
        QFile file(_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_Dir;
    TMemorySecretStore m_Store;
    std::unique_ptr<TSettings> m_Settings;
    std::unique_ptr<TModuleRegistry> m_Registry;
};

} // namespace

TEST_F(ModuleRegistryTest, WorkingCopyRoundTripKeepsPasswordsInTheSecretStoreOnly)
{
    // The tab in the name and the CRLF in the comment must survive the working-copy file.
    const QString uid = Add(QStringLiteral("Bank\tbranch"), QStringLiteral("A1F"),
        QStringLiteral("1234-ABCD-EF01-2345-6789"), QStringLiteral("10.0.0.1"), QString(),
        QStringLiteral("line one\r\nline two"));
    Settle();

    const QByteArray file = ReadFile(m_Registry->WorkingCopyFile());
    ASSERT_FALSE(file.isEmpty());
    // Neither the password nor its column name appears in the file. The store keeps the password
    // under the row's UID.
    EXPECT_FALSE(file.contains("1234-ABCD")) << file.constData();
    EXPECT_FALSE(file.contains("QOR_SERVER_PASSWORD"));
    EXPECT_EQ(m_Store.m_Secrets.value(uid), QStringLiteral("1234-ABCD-EF01-2345-6789"));

    auto reloaded = NewRegistry();
    ASSERT_EQ(reloaded->Table().RecordCount(), 1);
    const QString name = QStringLiteral("Bank\tbranch");
    EXPECT_EQ(ValueOf(*reloaded, name, "UID").toString(), uid);
    EXPECT_EQ(ValueOf(*reloaded, name, "COMMENT").toString(), QStringLiteral("line one\r\nline two"));
    EXPECT_EQ(ValueOf(*reloaded, name, "QOR_PORT").toInt(), 5000);
    // QOR and DIRECT_IP come back true although Add never sets them.
    EXPECT_TRUE(ValueOf(*reloaded, name, "QOR").toBool());
    EXPECT_TRUE(ValueOf(*reloaded, name, "DIRECT_IP").toBool());
    // The password comes later, from the store.
    EXPECT_TRUE(ValueOf(*reloaded, name, "QOR_SERVER_PASSWORD").toString().isEmpty());
    // The spy is connected before Settle. Because the store's answer is queued, the signal has not
    // yet fired at this point.
    QSignalSpy loaded(reloaded.get(), &TModuleRegistry::SecretLoaded);
    Settle();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(ValueOf(*reloaded, name, "QOR_SERVER_PASSWORD").toString(),
        QStringLiteral("1234-ABCD-EF01-2345-6789"));

    // A row deleted before the store has answered for it still takes its secret with it.
    auto early = NewRegistry();
    early->Table().First();
    EXPECT_TRUE(early->DeleteModule());
    Settle();
    EXPECT_FALSE(m_Store.m_Secrets.contains(uid));
    m_Store.m_Secrets.insert(uid, QStringLiteral("1234-ABCD-EF01-2345-6789"));

    // A deleted row takes its secret with it.
    reloaded->Table().First();
    EXPECT_TRUE(reloaded->DeleteModule());
    Settle();
    EXPECT_FALSE(m_Store.m_Secrets.contains(uid));
}

TEST_F(ModuleRegistryTest, WithoutASecretStoreThePasswordLivesForTheRunAndItIsSaidOnce)
{
    // The false argument gives a store that is not available. This registry is built without
    // NewRegistry, so the settings are not pointed at it.
    TMemorySecretStore none(false);
    auto registry = std::make_unique<TModuleRegistry>(*m_Settings, Folder(), &none);
    registry->InitModuleManager2();
    QSignalSpy unavailable(registry.get(), &TModuleRegistry::SecretStoreUnavailable);
    m_Registry = std::move(registry);
    Add(QStringLiteral("A"), QStringLiteral("001"), QStringLiteral("1111-2222-3333-4444-5555"));
    Add(QStringLiteral("B"), QStringLiteral("002"), QStringLiteral("6666-2222-3333-4444-5555"));
    Settle();
    // Two passwords are saved, but the unavailable store is reported only once. The password stays
    // in the table for the run and is never written to the file.
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_FALSE(ReadFile(m_Registry->WorkingCopyFile()).contains("2222-3333"));
    EXPECT_EQ(ValueOf(*m_Registry, QStringLiteral("A"), "QOR_SERVER_PASSWORD").toString(),
        QStringLiteral("1111-2222-3333-4444-5555"));
}

TEST_F(ModuleRegistryTest, AFailedSaveLeavesThePreviousWorkingCopyAndSaysWhy)
{
    Add(QStringLiteral("First"), QStringLiteral("001"));
    const QByteArray before = ReadFile(m_Registry->WorkingCopyFile());
    ASSERT_FALSE(before.isEmpty());

    struct TCase
    {
        const char* m_Name;
        std::function<void()> m_Break;
        std::function<void()> m_Mend;
    };
    rlimit saved {};
    // The original limit is read once, before any case, so roomy can restore it.
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto readOnly
        = [this] { QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner); };
    const auto writable = [this] {
        QFile::setPermissions(
            Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // A full disk: no file may grow beyond a few bytes (the signal it raises is ignored, so the
    // write fails instead).
    const auto full = [&saved] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved;
        limit.rlim_cur = 64;
        setrlimit(RLIMIT_FSIZE, &limit);
    };
    const auto roomy = [&saved] { setrlimit(RLIMIT_FSIZE, &saved); };
    std::vector<TCase> cases { { "full disk", full, roomy } };
    // The owner of every file ignores a read-only folder.
    if (geteuid() != 0)
        cases.push_back({ "read-only folder", readOnly, writable });

    for (const TCase& testCase : cases) {
        // The row added at the start is still current, and each case edits it again with a
        // 200-character comment.
        ASSERT_TRUE(m_Registry->ModifyModule());
        m_Registry->Table().SetFieldValue(QStringLiteral("COMMENT"), QString(200, u'x'));
        testCase.m_Break();
        const bool saved = m_Registry->PostModuleManager2();
        // The damage is undone straight after the post, so later cases and TearDown can write
        // again.
        testCase.m_Mend();
        EXPECT_FALSE(saved) << testCase.m_Name;
        EXPECT_FALSE(m_Registry->LastError().isEmpty()) << testCase.m_Name;
        EXPECT_EQ(ReadFile(m_Registry->WorkingCopyFile()), before) << testCase.m_Name;
        // A single file in the folder means no partial or temporary file was left behind.
        EXPECT_EQ(QDir(Folder()).entryList(QDir::Files).size(), 1) << testCase.m_Name;
    }
}

TEST_F(ModuleRegistryTest, TheWorkingCopyOfTheOlderNameIsMovedWhenThereIsNoOther)
{
    Add(QStringLiteral("Old"), QStringLiteral("00A"));
    // The working copy is renamed to the older name. A new registry finds it there, since no
    // current copy exists, and moves it to the current name.
    const QString oldFile = Folder() + QLatin1Char('/') + TModuleRegistry::OldWorkingCopyName;
    ASSERT_TRUE(QFile::rename(m_Registry->WorkingCopyFile(), oldFile));
    auto reloaded = NewRegistry();
    EXPECT_TRUE(reloaded->FindByName(QStringLiteral("Old")));
    EXPECT_TRUE(QFile::exists(reloaded->WorkingCopyFile()));
    EXPECT_FALSE(QFile::exists(oldFile));
}

TEST_F(ModuleRegistryTest, ExportAndImportReplaceTheRegistryWithPasswords)
{
    Add(QStringLiteral("One"), QStringLiteral("001"), QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE"),
        QStringLiteral("10.0.0.1"));
    Add(QStringLiteral("Two"), QStringLiteral("002"), QString(), QString(), QStringLiteral("10.0.0.2"));
    const QString file = m_Dir.filePath(QStringLiteral("export.mmd2"));
    ASSERT_TRUE(m_Registry->SaveModulesToFile(file)) << m_Registry->LastError().toStdString();

    // The archive is enciphered: without the password nothing is read.
    QString error;
    // Reading the export fails with a wrong password.
    EXPECT_FALSE(TRegistryArchive::Read(file, QByteArrayLiteral("wrong"), &error))
        << "read without the password";
    // Reading with the archive password works. The archive holds a .info entry followed by
    // modules3.mds, and that entry carries the password in readable form once decrypted.
    const auto entries = TRegistryArchive::Read(file, TArchivePassword::Value().toUtf8(), &error);
    ASSERT_TRUE(entries) << error.toStdString();
    ASSERT_EQ(entries->size(), 2);
    EXPECT_TRUE(entries->at(0).first.endsWith(QStringLiteral(".info")));
    EXPECT_EQ(entries->at(1).first, QStringLiteral("modules3.mds"));
    EXPECT_TRUE(entries->at(1).second.contains("AAAA-BBBB-CCCC-DDDD-EEEE"));

    m_Registry->Table().First();
    ASSERT_TRUE(m_Registry->DeleteModule());
    Add(QStringLiteral("Three"), QStringLiteral("003"));
    // The import replaces every row. Three, added after the export, is gone, while One and Two
    // come back with their fields and password.
    ASSERT_TRUE(m_Registry->LoadModulesFromFile(file)) << m_Registry->LastError().toStdString();
    EXPECT_EQ(m_Registry->Table().RecordCount(), 2);
    EXPECT_FALSE(m_Registry->FindByName(QStringLiteral("Three")));
    EXPECT_EQ(ValueOf(*m_Registry, QStringLiteral("One"), "QOR_SERVER_PASSWORD").toString(),
        QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE"));
    EXPECT_EQ(ValueOf(*m_Registry, QStringLiteral("Two"), "DIRECT_IP_ADDRESS_B").toString(),
        QStringLiteral("10.0.0.2"));
    // The import is saved at once (the password into the store, not the file).
    auto reloaded = NewRegistry();
    EXPECT_EQ(reloaded->Table().RecordCount(), 2);
    EXPECT_FALSE(ReadFile(reloaded->WorkingCopyFile()).contains("AAAA-BBBB"));
}

TEST_F(ModuleRegistryTest, AFailedImportLeavesTheRegistryAsItWas)
{
    Add(QStringLiteral("Keep"), QStringLiteral("001"));
    const QString exported = m_Dir.filePath(QStringLiteral("export.mmd2"));
    ASSERT_TRUE(m_Registry->SaveModulesToFile(exported));
    const QByteArray before = ReadFile(m_Registry->WorkingCopyFile());

    const QString damaged = m_Dir.filePath(QStringLiteral("damaged.mmd2"));
    QByteArray bytes = ReadFile(exported);
    // Keeping only the first half of the export makes it a damaged archive.
    bytes.truncate(bytes.size() / 2);
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    const QString traversal = m_Dir.filePath(QStringLiteral("traversal.mmd2"));
    // TRegistryArchive::Write stores the path-bearing name as given, so the import itself has to
    // reject it.
    ASSERT_TRUE(TRegistryArchive::Write(traversal,
        { { QStringLiteral("../modules3.mds"), QByteArray("NAME\r\nX\r\n") } },
        TArchivePassword::Value().toUtf8(), nullptr));
    const QString empty = m_Dir.filePath(QStringLiteral("empty.mmd2"));
    ASSERT_TRUE(TRegistryArchive::Write(empty, { { QStringLiteral("other.txt"), QByteArray("x") } },
        TArchivePassword::Value().toUtf8(), nullptr));

    struct TCase
    {
        const char* m_Name;
        QString m_File;
        QByteArray m_Password;
    };
    const std::vector<TCase> cases {
        { "wrong password", exported, QByteArrayLiteral("AnotherPassword12345") },
        { "damaged archive", damaged, TArchivePassword::DefaultValue().toUtf8() },
        { "entry with a path", traversal, TArchivePassword::DefaultValue().toUtf8() },
        { "no registry inside", empty, TArchivePassword::DefaultValue().toUtf8() },
        { "missing file", m_Dir.filePath(QStringLiteral("nothing.mmd2")),
            TArchivePassword::DefaultValue().toUtf8() },
    };
    for (const TCase& testCase : cases) {
        // The registry reads with whatever TArchivePassword currently holds. The export was made
        // with the default, since the fixture never sets it, so only the first case uses a
        // different password.
        TArchivePassword::Set(QString::fromUtf8(testCase.m_Password));
        EXPECT_FALSE(m_Registry->LoadModulesFromFile(testCase.m_File)) << testCase.m_Name;
        EXPECT_FALSE(m_Registry->LastError().isEmpty()) << testCase.m_Name;
        // Each failed import leaves the single Keep row and the working-copy file as they were.
        EXPECT_EQ(m_Registry->Table().RecordCount(), 1) << testCase.m_Name;
        EXPECT_TRUE(m_Registry->FindByName(QStringLiteral("Keep"))) << testCase.m_Name;
        EXPECT_EQ(ReadFile(m_Registry->WorkingCopyFile()), before) << testCase.m_Name;
    }
}

TEST_F(ModuleRegistryTest, EarlierLayoutLinesAreMigratedByKind)
{
    struct TCase
    {
        const char* m_Line;
        const char* m_Field;
        QVariant m_Value;
    };
    // name, kind, server, port, password, identifier, uid, -, -, [ICCID, [comment]]
    const QByteArray text = "header line is skipped\r\n"
                            "Central\t2\tqor.example\t5000\tAAAA-BBBB-CCCC-DDDD-"
                            "EEEE\t0A1\t11111111\t\t\t8936000000000000001\r\n"
                            "Monitor\t3\torbiton.example\t7000\t\t01:02:03:04:05:"
                            "06\t22222222\t\t\t8936000000000000002\tits comment\r\n"
                            "Cloud\t4\tcloud.example\t2020\t\t0A:0B:0C:0D:0E:0F\t33333333\r\n"
                            "Direct\t5\t\t\t\t192.168.1.20\t44444444\t\t\r\n"
                            "Same MAC\t4\tcloud.example\t2020\t\t01:02:03:04:05:06\t55555555\r\n"
                            "Short\t2\tx\r\n"
                            "Bad port\t2\tqor.example\tport\tp\t0A2\t66666666\r\n";
    // A separate work table, so the registry's own table is not touched by the migration.
    const std::unique_ptr<TMemTable> table = m_Registry->CreateWorkTable();
    m_Registry->MigrateOldModuleManagerData(*table, text);
    // Seven data lines give four rows. Short has too few pieces and Bad port has a non-number
    // port, so both are dropped. Same MAC is a cloud line that matches Monitor's identifier and so
    // adds no row. Kind 2 fills the QOR fields, 3 the ORBITON fields, and 5 puts the identifier
    // piece into DIRECT_IP_ADDRESS_A.
    ASSERT_EQ(table->RecordCount(), 4);

    const auto value = [&table](const char* _name, const char* _field) {
        // Locate makes the named row current before its field is read.
        table->Locate(QStringLiteral("NAME"), QString::fromLatin1(_name));
        return table->FieldValue(QString::fromLatin1(_field));
    };
    const std::vector<std::tuple<const char*, const char*, QVariant>> expected {
        { "Central", "UID", QStringLiteral("11111111") },
        { "Central", "QOR_SERVER", QStringLiteral("qor.example") },
        { "Central", "QOR_PORT", 5000 },
        { "Central", "QOR_SERVER_PASSWORD", QStringLiteral("AAAA-BBBB-CCCC-DDDD-EEEE") },
        { "Central", "QOR_IDENTIFIER", QStringLiteral("0A1") },
        { "Central", "QOR", true },
        // Ten pieces: the ICCID, and no comment.
        { "Central", "ICCID", QStringLiteral("8936000000000000001") },
        { "Central", "COMMENT", QVariant() },
        { "Monitor", "ORBITON_SERVER", QStringLiteral("orbiton.example") },
        { "Monitor", "ORBITON_PORT", 7000 },
        { "Monitor", "ORBITON_IDENTIFIER", QStringLiteral("01:02:03:04:05:06") },
        { "Monitor", "ORBITON", true },
        { "Monitor", "COMMENT", QStringLiteral("its comment") },
        // A cloud line finds the monitoring row of the same identifier, and sets no server.
        { "Monitor", "UID", QStringLiteral("22222222") },
        { "Cloud", "UID", QStringLiteral("33333333") },
        { "Cloud", "MARVIKAPI_IDENTIFIER", QVariant() },
        { "Cloud", "ORBITON", false },
        { "Direct", "DIRECT_IP_ADDRESS_A", QStringLiteral("192.168.1.20") },
        { "Direct", "DIRECT_IP", true },
        { "Direct", "ICCID", QVariant() },
    };
    for (const auto& [name, field, expectedValue] : expected)
        EXPECT_EQ(value(name, field), expectedValue) << name << " " << field;
}

TEST_F(ModuleRegistryTest, AnMmdFileIsImportedThroughTheMigration)
{
    Add(QStringLiteral("Replaced"), QStringLiteral("001"));
    const QString file = m_Dir.filePath(QStringLiteral("old.mmd"));
    // An .mmd archive with a modules.mds entry in the earlier layout. Its first line is a header
    // and is skipped.
    ASSERT_TRUE(TRegistryArchive::Write(file,
        { { QStringLiteral("modules.mds"), QByteArray("h\r\nDirect\t5\t\t\t\t10.1.1.1\tABCDEF01\t\t\r\n") } },
        TArchivePassword::Value().toUtf8(), nullptr));
    ASSERT_TRUE(m_Registry->LoadModulesFromFile(file)) << m_Registry->LastError().toStdString();
    EXPECT_EQ(m_Registry->Table().RecordCount(), 1);
    // The migrated line replaces the Replaced row and keeps the UID given in the line.
    EXPECT_EQ(ValueOf(*m_Registry, QStringLiteral("Direct"), "UID").toString(), QStringLiteral("ABCDEF01"));
}

TEST_F(ModuleRegistryTest, NamesAndKeysMustNotRepeatAnotherRow)
{
    Add(QStringLiteral("Alpha"), QStringLiteral("0A1"), QString(), QStringLiteral("10.0.0.1"),
        QStringLiteral("10.0.0.2"));
    Add(QStringLiteral("Beta"), QStringLiteral("0B1"), QString(), QStringLiteral("10.0.0.3"));
    TMemTable& table = m_Registry->Table();
    TModuleKeyList keys;
    const auto select = [&table](const QString& _name) { table.Locate(QStringLiteral("NAME"), _name); };

    // Modify: the row's own name and keys are its own.
    select(QStringLiteral("Alpha"));
    // The key list is built from the whole table: the QOR identifiers and both direct addresses of
    // every row.
    keys.CreateKeyList(table);
    ASSERT_TRUE(m_Registry->ModifyModule());
    const qint64 alpha = table.RecId();
    // IsNameUnique ignores the row whose RecId it is given, so Alpha is unique for its own row
    // while Beta belongs to another.
    EXPECT_TRUE(m_Registry->IsNameUnique(QStringLiteral("Alpha"), alpha));
    EXPECT_FALSE(m_Registry->IsNameUnique(QStringLiteral("Beta"), alpha));
    m_Registry->CancelModuleManager2();

    struct TCase
    {
        const char* m_Text;
        bool m_Modifying;
        bool m_Free;
    };
    // With modifying true, the current row's own keys are free. For a clone they count as taken,
    // because the copy would repeat them.
    const std::vector<TCase> cases {
        { "0A1", true, true }, // modify: its own identifier
        { "0A1", false, false }, // clone: the copy carries the same identifier
        { "0B1", true, false }, // another row's identifier
        { "10.0.0.3", true, false }, // another row's address A
        { "10.0.0.2", false, false }, // another row's address B
        { "10.0.0.9", false, true },
    };
    for (const TCase& testCase : cases)
        EXPECT_EQ(
            keys.IsFree(QString::fromLatin1(testCase.m_Text), alpha, testCase.m_Modifying), testCase.m_Free)
            << testCase.m_Text << (testCase.m_Modifying ? " modify" : " clone");

    // A clone is a new row with a new identifier: every key and the name belong to another row.
    select(QStringLiteral("Alpha"));
    ASSERT_TRUE(m_Registry->CloneModule());
    EXPECT_NE(table.FieldValue(QStringLiteral("UID")).toString(),
        ValueOf(*m_Registry, QStringLiteral("Alpha"), "UID").toString());
    // The clone gets a fresh eight-character UID. Its other fields, including QOR_IDENTIFIER, are
    // copied from Alpha.
    EXPECT_EQ(table.FieldValue(QStringLiteral("UID")).toString().size(), 8);
    EXPECT_EQ(table.FieldValue(QStringLiteral("QOR_IDENTIFIER")).toString(), QStringLiteral("0A1"));
    // An id of 0 excludes no row, so Alpha's name counts as taken.
    EXPECT_FALSE(m_Registry->IsNameUnique(QStringLiteral("Alpha"), 0));
    m_Registry->CancelModuleManager2();
}

TEST_F(ModuleRegistryTest, ConnectingAddsOrUpdatesTheModulesRowAndChoosesIt)
{
    m_Settings->SetValue(QStringLiteral("QOR_ADDRESS"), QStringLiteral("qor.example"));
    m_Settings->SetValue(QStringLiteral("QOR_PORT"), 5000);
    m_Settings->SetValue(QStringLiteral("QOR_GROUP"), QStringLiteral("1234-ABCD-EF01-2345-6789"));
    m_Settings->SetValue(QStringLiteral("QOR_IDENTIFIER"), QStringLiteral("0A1"));
    // The row is built from the QOR settings and named after the identifier. Its UID is stored as
    // the mode's chosen module in QOR_MODULE.
    ASSERT_TRUE(m_Registry->AddToModuleManager2(cmQOR));
    ASSERT_EQ(m_Registry->Table().RecordCount(), 1);
    const QString uid = ValueOf(*m_Registry, QStringLiteral("0A1"), "UID").toString();
    EXPECT_TRUE(ValueOf(*m_Registry, QStringLiteral("0A1"), "QOR").toBool());
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_MODULE")), uid);

    m_Settings->SetValue(QStringLiteral("QOR_PORT"), 5001);
    // A second connect with the same identifier updates that row's port instead of adding a row.
    ASSERT_TRUE(m_Registry->AddToModuleManager2(cmQOR));
    EXPECT_EQ(m_Registry->Table().RecordCount(), 1);
    EXPECT_EQ(ValueOf(*m_Registry, QStringLiteral("0A1"), "QOR_PORT").toInt(), 5001);

    // A cloud connect is recorded but does not become the mode's choice.
    m_Settings->SetValue(QStringLiteral("MARVIKAPI_IDENTIFIER"), QStringLiteral("01:02:03:04:05:06"));
    // The cloud connect adds its own row, but MARVIKAPI_MODULE stays empty.
    ASSERT_TRUE(m_Registry->AddToModuleManager2(cmMarvikApi));
    EXPECT_EQ(m_Registry->Table().RecordCount(), 2);
    EXPECT_TRUE(m_Settings->Text(QStringLiteral("MARVIKAPI_MODULE")).isEmpty());
}

TEST_F(ModuleRegistryTest, ChoosingARowFillsTheModesSettingsOnlyWhenItHasThem)
{
    const QString uid = Add(QStringLiteral("Site"), QStringLiteral("0C1"),
        QStringLiteral("1234-ABCD-EF01-2345-6789"), QString(), QStringLiteral("10.9.9.9"));
    // Direct IP uses address A (empty): incomplete.
    m_Settings->SetValue(QStringLiteral("UDP_ADDRESS"), QStringLiteral("192.168.0.1"));
    // The row has no address A, so choosing it for cmUDP fails and leaves UDP_ADDRESS and
    // UDP_MODULE as they were.
    EXPECT_FALSE(m_Registry->GetModuleFromManager(uid, cmUDP));
    EXPECT_EQ(m_Settings->Text(QStringLiteral("UDP_ADDRESS")), QStringLiteral("192.168.0.1"));
    EXPECT_TRUE(m_Settings->Text(QStringLiteral("UDP_MODULE")).isEmpty());

    // Choosing the row for cmQOR copies its server, password and identifier into the QOR settings
    // and records its UID.
    EXPECT_TRUE(m_Registry->GetModuleFromManager(uid, cmQOR));
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_MODULE")), uid);
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_ADDRESS")), QStringLiteral("qor.example"));
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_GROUP")), QStringLiteral("1234-ABCD-EF01-2345-6789"));
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_IDENTIFIER")), QStringLiteral("0C1"));

    // An edit of the chosen row reaches the settings when it is posted.
    m_Registry->Table().First();
    ASSERT_TRUE(m_Registry->ModifyModule());
    m_Registry->Table().SetFieldValue(QStringLiteral("QOR_SERVER"), QStringLiteral("other.example"));
    ASSERT_TRUE(m_Registry->PostModuleManager2());
    EXPECT_EQ(m_Settings->Text(QStringLiteral("QOR_ADDRESS")), QStringLiteral("other.example"));
    // An unknown UID cannot be chosen.
    EXPECT_FALSE(m_Registry->GetModuleFromManager(QStringLiteral("NOSUCHID"), cmQOR));
}
