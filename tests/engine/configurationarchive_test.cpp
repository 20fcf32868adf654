// Export and import of whole configurations against the simulated module's interpreter: what an
// export holds comes back unchanged, the identification decides what is loaded, a hostile or broken
// archive changes nothing, imported values are checked before anything is written, an import waits
// out a module's identification, and a write is preceded by a backup of what the module held.
#include "common/archivepassword.h"
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "common/version.h"
#include "engine/configurationarchive.h"
#include "engine/detachedconfiguration.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "files/encryptedzip.h"
#include "files/memdatafile.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"
#include "support/rawzip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>
#include <mutex>

namespace {

// UID used to identify the module in ReadModule; automatic backups are also listed under it.
const QString c_Uid = QStringLiteral("00AA11BB22CC");

// The connector's responder hands each request to an interpreter loaded from the default scenario.
// TdmMain keeps its settings and files in a temporary folder, and TOperationDriver runs reads and
// writes through the fixture's data slot.
class ConfigurationArchiveTest : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        TArchivePassword::Reset();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        // The lock makes sure only one call at a time touches the interpreter and the request log.
        // Each request is logged trimmed and answered as a single chunk.
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            m_Requests.append(_request.trimmed());
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
        // Both settings files lie in the temporary folder, so each test starts with none, and
        // QTemporaryDir removes them afterwards.
        TSettingsPaths paths;
        paths.m_UserIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.common"));
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        m_DmMain = std::make_unique<TdmMain>(paths);
        TdmMain::THooks hooks;
        // The hooks record message texts and count pending-import questions, so no dialog is
        // shown.
        hooks.ShowMessage = [this](TMessageType, const QString& _text) { m_Messages.append(_text); };
        hooks.PendingImportQuestion = [this] { ++m_PendingQuestions; };
        m_DmMain->SetHooks(hooks);
        m_DmMain->SetSetting(QStringLiteral("WORK_DIRECTORY"), m_Folder.path());
        m_Driver = std::make_unique<TOperationDriver>(*m_DmMain);
        m_Driver->SetDataSlot(m_Slot.get());
        // m_Driver is the context object, so this connection ends when the driver is destroyed.
        QObject::connect(m_Driver.get(), &TOperationDriver::OperationFinished, m_Driver.get(),
            [this](int, bool _succeeded) {
                m_Finished = true;
                m_Succeeded = _succeeded;
            });
    }
    void TearDown() override
    {
        // The driver is stopped and the slot left idle before the driver goes. The driver is built
        // over *m_DmMain, so it must be freed before m_DmMain.
        m_Driver->Stop();
        WaitIdle();
        m_Driver.reset();
        m_DmMain.reset();
        DataSlotFixture::TearDown();
    }

    // Clears m_Finished, starts the operation and runs the event loop up to 20 s until
    // OperationFinished sets the flags. The result is the succeeded flag that signal last
    // delivered.
    bool Run(bool _write)
    {
        m_Finished = false;
        if (_write)
            m_Driver->StartWrite();
        else
            m_Driver->StartRead();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Finished; }, 20000));
        return m_Succeeded;
    }
    void Identify(const QString& _uid)
    {
        // Builds the same "ID:UID=..." text the module answers with, then syncs the identity. The
        // pending-import tests rely on that sync.
        m_DmMain->Identity().InitUID(QStringLiteral("ID:UID=") + _uid, true);
        m_DmMain->SyncIdentity();
    }
    // The module's configuration read into the tool.
    void ReadModule()
    {
        Identify(c_Uid);
        ASSERT_TRUE(Run(false));
    }
    // Every table of the live configuration as its archive entry.
    QMap<QString, QByteArray> Live()
    {
        // A table that fails to serialise gives an empty entry, so a later comparison shows it as
        // changed rather than stopping.
        QMap<QString, QByteArray> entries;
        for (const QString& name : ConfigurationArchiveEntries()) {
            TMemTable* table = ConfigurationArchiveTable(
                name, m_DmMain->PropertiesTable(), m_DmMain->ConfigurationTables());
            entries.insert(name, SaveMemdataToBytes(*table).value_or(QByteArray()));
        }
        return entries;
    }
    // What a configuration holds, table by table: "row: FIELD=value" of every stored field (the
    // captions computed from other tables left out), so that a difference names itself.
    static QStringList Data(TMemTable& _properties, TConfigurationTables& _tables)
    {
        // Visible, non-calculated fields only. A value Centre1 in the first record of
        // properties.mds shows as "properties.mds[0] IPC1:CFG.NAME=Centre1".
        QStringList data;
        for (const QString& name : ConfigurationArchiveEntries()) {
            const TMemTable& table = *ConfigurationArchiveTable(name, _properties, _tables);
            for (int record = 0; record < table.TotalRecordCount(); ++record)
                for (int i = 0; i < table.FieldCount(); ++i)
                    if (table.Field(i)->Visible() && !table.Field(i)->Calculated())
                        data.append(
                            QStringLiteral("%1[%2] %3=%4")
                                .arg(name)
                                .arg(record)
                                .arg(table.Field(i)->FieldName(), table.StoredValue(record, i).toString()));
        }
        return data;
    }
    // The items only one side has (at most ten), for a readable failure.
    static QStringList Differences(const QStringList& _left, const QStringList& _right)
    {
        // The ten-item cap is shared by both loops. An empty result means each item of one side
        // appears somewhere in the other; order and repeat counts are ignored.
        QStringList differences;
        for (const QString& item : _left)
            if (!_right.contains(item) && differences.size() < 10)
                differences.append(QStringLiteral("only left: ") + item);
        for (const QString& item : _right)
            if (!_left.contains(item) && differences.size() < 10)
                differences.append(QStringLiteral("only right: ") + item);
        return differences;
    }
    QStringList LiveData() { return Data(m_DmMain->PropertiesTable(), m_DmMain->ConfigurationTables()); }
    // An archive of the live tables with _identification (none when its name is empty) and
    // _replace's entries in place of the live ones.
    QString Archive(const QString& _identificationName, const QString& _exeName,
        const QMap<QString, QByteArray>& _replace = {})
    {
        // The identification entry is a UTF-8 BOM followed by CRLF-ended "exe name" and "exe
        // version" lines. Every entry is encrypted with the current archive password.
        QList<TZipEntry> entries;
        if (!_identificationName.isEmpty())
            entries.append({ _identificationName,
                QByteArray("\xEF\xBB\xBF") + "exe name: " + _exeName.toUtf8()
                    + "\r\nexe version: 1.0.0\r\n" });
        const QMap<QString, QByteArray> live = Live();
        for (const QString& name : ConfigurationArchiveEntries())
            entries.append({ name, _replace.value(name, live.value(name)) });
        return Write(*BuildEncryptedZip(entries, TArchivePassword::Value()));
    }
    QString Write(const QByteArray& _bytes)
    {
        // The counter is bumped before use, so the files are archive1.vdcfg, archive2.vdcfg and so
        // on, and no call overwrites an earlier one.
        const QString path = m_Folder.filePath(QStringLiteral("archive%1.vdcfg").arg(++m_Files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(_bytes);
        return path;
    }
    QString OwnIdentification() const
    {
        // With a major version of 3 this gives "VERIDAN SIA IP_3_BASE_MODEM.info".
        return QStringLiteral("VERIDAN SIA IP_%1_BASE_MODEM.info").arg(TBuildVersion::Major());
    }
    // _entry with the first record's _column set to _value.
    QByteArray WithValue(const QByteArray& _entry, const QString& _column, const QString& _value)
    {
        QStringList lines = QString::fromUtf8(_entry.mid(3)).split(QStringLiteral("\r\n"));
        const qsizetype index = lines[0].split(u'\t').indexOf(_column);
        EXPECT_GE(index, 0) << _column.toStdString();
        QStringList values = lines[1].split(u'\t');
        values[index] = _value;
        lines[1] = values.join(u'\t');
        return QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8();
    }
    bool Flag(const char* _name) { return m_DmMain->SettingBool(QString::fromLatin1(_name)); }
    // Another configuration in the same module's record: the tables emptied, a property changed (the
    // module's own identity fields stay, as an import keeps them).
    void Scramble()
    {
        // InitAll empties the tables. A false return from SetPropertyValue is asserted, just as
        // false from LoadConfigurationArchiveDetached is taken as success below. IMPORT is cleared
        // so that a load has to set it again.
        m_DmMain->ConfigurationTables().InitAll();
        ASSERT_FALSE(m_DmMain->Properties().SetPropertyValue(
            QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Scrambled")));
        m_DmMain->SetSetting(QStringLiteral("IMPORT"), false);
    }

    // Declared first, so it is destroyed last, after everything that writes into it.
    QTemporaryDir m_Folder;
    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
    QStringList m_Requests;
    QStringList m_Messages;
    std::unique_ptr<TdmMain> m_DmMain;
    std::unique_ptr<TOperationDriver> m_Driver;
    bool m_Finished = false;
    bool m_Succeeded = false;
    int m_Files = 0;
    // How many times the PendingImportQuestion hook fired.
    int m_PendingQuestions = 0;
};

} // namespace

TEST_F(ConfigurationArchiveTest, AnExportLoadsBackAsItWasIntoFreshAndLiveTables)
{
    ReadModule();
    const QStringList before = LiveData();
    const QString path = m_Folder.filePath(QStringLiteral("export.vdcfg"));
    QString error;
    ASSERT_TRUE(m_DmMain->SaveCfgToFile(path, &error)) << error.toStdString();

    // Loaded apart, the live configuration is not touched.
    TDetachedConfiguration detached;
    TConfigurationArchiveContent content;
    // A false return is success; content reports the import code and which identification entry
    // was found.
    ASSERT_FALSE(LoadConfigurationArchiveDetached(path, TBuildVersion::Major(), detached, &content));
    EXPECT_EQ(content.Code, icLoaded);
    EXPECT_EQ(content.IdentificationName, OwnIdentification());
    // Differences rather than a plain comparison, so a mismatch prints up to ten named fields.
    EXPECT_EQ(Differences(Data(detached.PropertiesTable(), detached.Tables()), before), QStringList());

    Scramble();
    // If Scramble changed nothing, the reload below would prove nothing.
    ASSERT_NE(LiveData(), before);
    EXPECT_EQ(m_DmMain->LoadCfgFromFile(path, &error), icLoaded) << error.toStdString();
    EXPECT_EQ(Differences(LiveData(), before), QStringList());
    // A load marks the configuration as imported and allows writing it to the module.
    EXPECT_TRUE(Flag("IMPORT"));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));
}

TEST_F(ConfigurationArchiveTest, TheIdentificationDecidesWhatIsLoaded)
{
    ReadModule();
    const QStringList module = LiveData();
    const QString major = QString::number(TBuildVersion::Major());
    const struct
    {
        const char* Case;
        QString Identification;
        QString ExeName;
        TImportCode Code;
    } cases[] = {
        { "this version", OwnIdentification(), "veridan-remoter", icLoaded },
        { "another major version", "VERIDAN SIA IP_99_PRO_WIFI.info", "veridan-remoter", icDifferentVersion },
        { "no identification file", QString(), QString(), icUnknownVersion },
        { "another product", "OTHER DEVICE_" + major + "_BASE_MODEM.info", "other.exe", icIncorrectVersion },
        { "another product's name, written by this program", "OTHER DEVICE_" + major + "_BASE_MODEM.info",
            "veridan-remoter", icLoaded },
    };
    // Every archive holds the module's configuration.
    QStringList paths;
    // Every archive is built before the first Scramble, so each one holds the module's
    // configuration.
    for (const auto& c : cases)
        paths.append(Archive(c.Identification, c.ExeName));
    for (const auto& c : cases) {
        // The case's index, from its distance to the start of the array.
        const QString path = paths.at(&c - cases);
        Scramble();
        const QStringList scrambled = LiveData();
        EXPECT_EQ(m_DmMain->LoadCfgFromFile(path), c.Code) << c.Case;
        // icIncorrectVersion is the only code that leaves the scrambled tables and IMPORT alone.
        if (c.Code == icIncorrectVersion) {
            EXPECT_EQ(Differences(LiveData(), scrambled), QStringList()) << c.Case;
            EXPECT_FALSE(Flag("IMPORT")) << c.Case;
        } else {
            EXPECT_EQ(Differences(LiveData(), module), QStringList()) << c.Case;
            EXPECT_TRUE(Flag("IMPORT")) << c.Case;
        }
    }
}

TEST_F(ConfigurationArchiveTest, AHostileOrBrokenArchiveChangesNothingAndSaysWhy)
{
    ReadModule();
    const QMap<QString, QByteArray> module = Live();
    const QStringList moduleData = LiveData();
    const QByteArray password = TArchivePassword::Value().toUtf8();
    // Identification with an exe name line but no version line.
    const QByteArray info = "\xEF\xBB\xBF"
                            "exe name: veridan-remoter\r\n";
    QList<TZipEntry> many;
    // The loop runs to c_ZipMaxEntries inclusive: one entry over the limit.
    for (int i = 0; i <= c_ZipMaxEntries; ++i)
        many.append({ QStringLiteral("x%1.mds").arg(i), "x" });
    QMap<QString, QByteArray> badProperties;
    // "not a number" under IPC1:CFG.LFQ cannot be loaded, and the error is expected to name
    // properties.mds.
    badProperties.insert(QStringLiteral("properties.mds"),
        "\xEF\xBB\xBF"
        "IPC1:CFG.LFQ\r\nnot a number\r\n");
    const struct
    {
        const char* Case;
        QString Path;
        QString Reason;
    } cases[] = {
        { "traversal",
            Write(RawZip({ { OwnIdentification(), info }, { "../properties.mds", module.first() } },
                password.constData())),
            Tr(Texts::ArchiveUnsafeName).arg("../properties.mds") },
        { "oversized entry",
            Write(RawZip({ { "inputs.mds", QByteArray(c_ZipMaxEntrySize + 1, 'a') } }, password.constData())),
            Tr(Texts::ArchiveEntryTooLarge).arg("inputs.mds") },
        { "too many entries", Write(RawZip(many, password.constData())),
            Tr(Texts::ArchiveTooManyEntries).arg(c_ZipMaxEntries) },
        { "wrong password",
            Write(RawZip({ { OwnIdentification(), info }, { "properties.mds", module.first() } }, "guess")),
            Tr(Texts::ArchiveWrongPassword) },
        { "damaged", Write("PK\x03\x04 nothing more"), QString() },
        { "unloadable table", Archive(OwnIdentification(), "veridan-remoter", badProperties),
            "properties.mds" },
        { "missing file", m_Folder.filePath("none.vdcfg"), m_Folder.filePath("none.vdcfg") },
    };
    // IMPORT starts cleared, so the check in the loop shows that no case set it.
    m_DmMain->SetSetting(QStringLiteral("IMPORT"), false);
    for (const auto& c : cases) {
        m_Messages.clear();
        QString error;
        EXPECT_EQ(m_DmMain->LoadCfgFromFile(c.Path, &error), icNotLoaded) << c.Case;
        EXPECT_FALSE(error.isEmpty()) << c.Case;
        EXPECT_TRUE(error.contains(c.Reason)) << c.Case << ": " << error.toStdString();
        // Exactly one message per failure, whatever the cause.
        EXPECT_EQ(m_Messages.size(), 1) << c.Case;
        EXPECT_EQ(Differences(LiveData(), moduleData), QStringList()) << c.Case;
        EXPECT_FALSE(Flag("IMPORT")) << c.Case;
        // Left set from ReadModule; a failed load does not take write permission away.
        EXPECT_TRUE(Flag("ENABLE_WRITE")) << c.Case;
    }
}

TEST_F(ConfigurationArchiveTest, ImportedValuesAreCheckedBeforeAnythingChanges)
{
    ReadModule();
    const QMap<QString, QByteArray> module = Live();
    const QStringList moduleData = LiveData();
    const struct
    {
        const char* Case;
        QString Entry;
        QString Column;
        QString Value;
        QString Named;
    } cases[] = {
        { "property", "properties.mds", "IPC1:CFG.NAME", "a<b", "IPC1:CFG.NAME" },
        { "table value", "shemas.mds", "NAME", "x>y", "EVSCH, row 1" },
    };
    for (const auto& c : cases) {
        QMap<QString, QByteArray> replace;
        // Only the chosen entry's first record differs from the module's configuration.
        replace.insert(c.Entry, WithValue(module.value(c.Entry), c.Column, c.Value));
        QString error;
        EXPECT_EQ(m_DmMain->LoadCfgFromFile(Archive(OwnIdentification(), "veridan-remoter", replace), &error),
            icNotLoaded)
            << c.Case;
        EXPECT_TRUE(error.contains(c.Named)) << c.Case << ": " << error.toStdString();
        // The refusal comes before any table is touched: the live data is still the module's.
        EXPECT_EQ(Differences(LiveData(), moduleData), QStringList()) << c.Case;
    }
}

TEST_F(ConfigurationArchiveTest, AFailedExportLeavesThePreviousFile)
{
    ReadModule();
    const QString path = m_Folder.filePath(QStringLiteral("export.vdcfg"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("previous");
    old.close();
    // Files may not grow beyond 1 KiB for the duration: the write fails half-way (also for root).
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool exported = m_DmMain->SaveCfgToFile(path, &error);
    // The limit and the handler are restored right after the call, before any assertion can end
    // the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(exported);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old content being intact shows that a failed export does not replace the existing file.
    EXPECT_EQ(old.readAll(), "previous");
}

TEST_F(ConfigurationArchiveTest, AnImportSurvivesTheIdentificationOfAModuleWhenKept)
{
    ReadModule();
    const QStringList module = LiveData();
    const QString path = m_Folder.filePath(QStringLiteral("export.vdcfg"));
    ASSERT_TRUE(m_DmMain->SaveCfgToFile(path));
    ASSERT_EQ(m_DmMain->LoadCfgFromFile(path), icLoaded);

    // Another module: its identification empties the tables, the import is offered back.
    Identify(QStringLiteral("FFEEDDCCBBAA"));
    // A different UID empties the tables and offers the import back through exactly one question.
    EXPECT_EQ(m_PendingQuestions, 1);
    EXPECT_NE(LiveData(), module);
    EXPECT_FALSE(Flag("IMPORT"));
    ASSERT_TRUE(m_DmMain->HasPendingImport());
    // Keeping restores the imported data, along with both flags.
    m_DmMain->KeepPendingImport();
    EXPECT_EQ(Differences(LiveData(), module), QStringList());
    EXPECT_TRUE(Flag("IMPORT"));
    EXPECT_TRUE(Flag("ENABLE_WRITE"));

    // Declined, the module's configuration stays.
    Identify(QStringLiteral("112233445566"));
    // The next identification asks again, so the kept import is still on offer.
    EXPECT_EQ(m_PendingQuestions, 2);
    m_DmMain->DropPendingImport();
    EXPECT_FALSE(m_DmMain->HasPendingImport());
    EXPECT_FALSE(Flag("IMPORT"));
    // Dropped, the identified module's emptied tables stay.
    EXPECT_NE(LiveData(), module);
}

TEST_F(ConfigurationArchiveTest, AWriteIsPrecededByABackupOfWhatTheModuleHeld)
{
    ReadModule();
    // Only the two newest backups are kept.
    m_DmMain->SetSetting(QStringLiteral("BACKUPS_KEEP"), 2);
    for (int write = 1; write <= 3; ++write) {
        ASSERT_FALSE(m_DmMain->Properties().SetPropertyValue(
            QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Centre%1").arg(write)));
        ASSERT_TRUE(Run(true)) << write;
    }
    // Newest first. Three writes made three backups: before write 1 the original name, before
    // write 2 Centre1, before write 3 Centre2. The oldest was pruned, leaving Centre2 first and
    // Centre1 last.
    const QStringList backups = m_DmMain->AutomaticBackups().List(c_Uid);
    ASSERT_EQ(backups.size(), 2);
    EXPECT_TRUE(QFileInfo(backups.first()).path().endsWith(QStringLiteral("/Backups/") + c_Uid));
    EXPECT_TRUE(QFileInfo(backups.first()).fileName().contains(QStringLiteral("_write")));
    // Kept: the module's state before the third write (the second's value) and before the second.
    TDetachedConfiguration newest;
    ASSERT_FALSE(LoadConfigurationArchiveDetached(backups.first(), TBuildVersion::Major(), newest));
    EXPECT_EQ(newest.PropertiesTable().FieldValue(QStringLiteral("IPC1:CFG.NAME")).toString(), "Centre2");
    TDetachedConfiguration oldest;
    ASSERT_FALSE(LoadConfigurationArchiveDetached(backups.last(), TBuildVersion::Major(), oldest));
    EXPECT_EQ(oldest.PropertiesTable().FieldValue(QStringLiteral("IPC1:CFG.NAME")).toString(), "Centre1");
}

TEST_F(ConfigurationArchiveTest, TheArchivePasswordIsASetting)
{
    ReadModule();
    const QString path = m_Folder.filePath(QStringLiteral("export.vdcfg"));
    // The export is encrypted with this password. After the reset, loading fails with exactly the
    // wrong-password text, and setting the password again makes it load.
    TArchivePassword::Set(QStringLiteral("AnotherPassword12345"));
    ASSERT_TRUE(m_DmMain->SaveCfgToFile(path));
    TArchivePassword::Reset();
    QString error;
    EXPECT_EQ(m_DmMain->LoadCfgFromFile(path, &error), icNotLoaded);
    EXPECT_EQ(error, Tr(Texts::ArchiveWrongPassword));
    TArchivePassword::Set(QStringLiteral("AnotherPassword12345"));
    EXPECT_EQ(m_DmMain->LoadCfgFromFile(path), icLoaded);
    // Reset so later tests use the default password again.
    TArchivePassword::Reset();
}
