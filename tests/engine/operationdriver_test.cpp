// The whole configuration read and write, the driver over the tool's own worker and the simulated
// module's interpreter.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <mutex>

namespace {

// Runs complete reads and writes through TOperationDriver against a TModuleInterpreter loaded from
// the default scenario. Every request the connector sends is answered by the interpreter and
// recorded, so tests can compare the tool's tables with the simulated module's rows and with the
// exact requests sent.
class TOperationDriverTest : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        // The interpreter keeps its own module state, which writes change and ModuleRows reads.
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        // The lock is taken here and wherever the test reads or changes the interpreter or the
        // request list, because the responder's calls and the test body share both. Requests are
        // trimmed, so the endsWith checks below see no trailing whitespace.
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            m_Requests.append(_request.trimmed());
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
        TSettingsPaths paths;
        paths.m_UserIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = m_Folder.filePath(QStringLiteral("veridan-remoter.common"));
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        // Unlike the offline fixture, no true flag is passed, so this TdmMain works with the
        // connected module.
        m_DmMain = std::make_unique<TdmMain>(paths);
        // Only the message hook is set; every text it reports is collected in m_Messages for tests
        // that check refusals and failures.
        m_DmMain->SetHooks(
            { [this](TMessageType, const QString& _text) { m_Messages.append(_text); }, {}, {}, {}, {} });
        m_Driver = std::make_unique<TOperationDriver>(*m_DmMain);
        m_Driver->SetDataSlot(m_Slot.get());
        // The driver is the connection's context object, so the lambda goes away with the driver.
        QObject::connect(m_Driver.get(), &TOperationDriver::OperationFinished, m_Driver.get(),
            [this](int, bool _succeeded) {
                m_Finished = true;
                m_Succeeded = _succeeded;
            });
    }
    void TearDown() override
    {
        // The driver is stopped and the slot waited on before anything is destroyed. The driver is
        // destroyed before TdmMain because it was built on it.
        m_Driver->Stop();
        WaitIdle();
        m_Driver.reset();
        m_DmMain.reset();
        DataSlotFixture::TearDown();
    }

    // Runs a read or a write to its end; whether it succeeded.
    bool Run(bool _write, bool _followAfter = false)
    {
        // The finished flag and the request list are cleared first, so the wait and Changes only
        // reflect this run.
        m_Finished = false;
        {
            std::lock_guard lock(m_InterpreterLock);
            m_Requests.clear();
        }
        if (_write)
            m_Driver->StartWrite();
        else
            m_Driver->StartRead(_followAfter);
        // qWaitFor processes events while polling, which lets the driver's finish signal arrive;
        // after 20 s the test fails instead of hanging.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Finished; }, 20000));
        EXPECT_EQ(m_Driver->Status(), 0);
        return m_Succeeded;
    }

    TMirroredTable& Table(const char* _name)
    {
        return *m_DmMain->ConfigurationTables().Table(QString::fromLatin1(_name));
    }
    // Sets a column of the row whose key column holds _key and marks the row.
    void Change(const char* _table, const QString& _keyField, const QString& _key, const QString& _field,
        const QVariant& _value, TRecordStatus _status)
    {
        // Operations of any event, not only of the one in focus.
        const TMirroredTable::TAllLiveScope allRows(Table(_table));
        TMemTable& table = Table(_table).Table();
        ASSERT_TRUE(table.Locate(_keyField, _key)) << _table << " " << _key.toStdString();
        ASSERT_TRUE(table.Edit());
        if (!_field.isEmpty())
            table.SetFieldValue(_field, _value);
        // STATUS is set explicitly, so each test chooses how the row is treated on the next write.
        table.SetFieldValue(QStringLiteral("STATUS"), int(_status));
        ASSERT_TRUE(table.Post());
    }
    // The table change requests sent (add, modify, delete, reset), in order.
    QStringList Changes()
    {
        std::lock_guard lock(m_InterpreterLock);
        QStringList changes;
        for (const QString& request : m_Requests) {
            // Property requests are skipped. Kept are adds, table resets and item edits, which
            // carry the "::[0,1]::{" form for both modify and delete.
            if (request.startsWith(QStringLiteral("CFG::")))
                continue;
            if (request.contains(QStringLiteral("::ADD::")) || request.endsWith(QStringLiteral("::RESET"))
                || request.contains(QStringLiteral("::[0,1]::{")))
                changes.append(request);
        }
        return changes;
    }
    int ModuleRows(const char* _table)
    {
        std::lock_guard lock(m_InterpreterLock);
        return m_Interpreter.State().Table(QString::fromLatin1(_table))->RowCount();
    }

    QTemporaryDir m_Folder;
    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
    QStringList m_Requests;
    QStringList m_Messages;
    std::unique_ptr<TdmMain> m_DmMain;
    std::unique_ptr<TOperationDriver> m_Driver;
    bool m_Finished = false;
};

// Key column that identifies event and operation rows in Change calls.
const QString c_Uid = QStringLiteral("UID");

} // namespace

TEST_F(TOperationDriverTest, ReadFillsEveryTableAndAnUnchangedWriteSendsNoTableItem)
{
    ASSERT_TRUE(Run(false));
    // After a read, every table holds exactly as many live rows as the module's table.
    for (TMirroredTable* table : m_DmMain->ConfigurationTables().ReadOrder())
        EXPECT_EQ(table->LiveCount(), ModuleRows(table->ModuleTable().toLatin1().constData()))
            << table->ModuleTable().toStdString();
    // The tables were asked in the read order, each after the one before.
    QStringList counted;
    for (const QString& request : m_Requests)
        if (request.endsWith(QStringLiteral("__ROWCNT?,__ROWMAX?")))
            counted.append(request.section(QStringLiteral("::"), 0, 0));
    // Each table's row count was asked once and in this order.
    EXPECT_EQ(counted.join(u','), QStringLiteral("CFG,EVSCH,INCF,INEV,INEVEX,SRVEV,SRVEVEX,TAMEV,TAMEVEX"));
    EXPECT_TRUE(m_DmMain->SettingBool(QStringLiteral("ENABLE_WRITE")));

    ASSERT_TRUE(Run(true));
    // A write straight after a read finds nothing to send for any table.
    EXPECT_TRUE(Changes().isEmpty()) << Changes().join(u'\n').toStdString();
}

TEST_F(TOperationDriverTest, EditsAreSentAsAddModAndDelWithTheOperationsDeletedFirst)
{
    ASSERT_TRUE(Run(false));
    Change("EVSCH", QStringLiteral("NAME"), QStringLiteral("ALARM"), QStringLiteral("PR4"),
        QStringLiteral("m1,0"), ssModified);
    Change("INCF", QStringLiteral("ID"), QStringLiteral("IN2"), QStringLiteral("NAME"),
        QStringLiteral("Hall"), ssModified);
    // The event 1E00000001 goes with its two operations.
    for (const char* operation : { "1X00000001", "1XR0000001" })
        Change("INEVEX", c_Uid, QString::fromLatin1(operation), {}, {}, ssDeleted);
    Change("INEV", c_Uid, QStringLiteral("1E00000001"), {}, {}, ssDeleted);
    TMemTable& tamper = Table("TAMEV").Table();
    ASSERT_TRUE(tamper.Append());
    tamper.SetFieldValue(QStringLiteral("INID"), 2);
    tamper.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Hall tamper"));
    tamper.SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("1"));
    tamper.SetFieldValue(QStringLiteral("STATUS"), int(ssNew));
    const QString newUid = tamper.FieldValue(c_Uid).toString();
    ASSERT_TRUE(tamper.Post());

    ASSERT_TRUE(Run(true));
    // The two INEVEX deletes are sent before the INEV delete of their event. The new tamper row
    // goes as an ADD carrying the uid given on Append. A modify sends the whole row, including
    // unchanged columns.
    EXPECT_EQ(Changes(),
        (QStringList {
            QStringLiteral("EVSCH::<name=ALARM>::[0,1]::{<pr1=m1,1><pr2=m3,0><pr3=m2,1><pr4=m1,0>}"),
            QStringLiteral("INEVEX::<uid=1X00000001>::[0,1]::{<DEL>}"),
            QStringLiteral("INEVEX::<uid=1XR0000001>::[0,1]::{<DEL>}"),
            QStringLiteral("INEV::<uid=1E00000001>::[0,1]::{<DEL>}"),
            QStringLiteral("TAMEV::ADD::<inid=2><name=Hall tamper><ctype=1><uid=%1>").arg(newUid),
            QStringLiteral("INCF::<id=IN2>::[0,1]::{<xid=IN2><pol=NO><isen=500><osen=2000><ed=0><ld=0>"
                           "<h24=0><lim=0><forc=0><fol=1><name=Hall><part=01><zone=002><eol=0>}") }));
    // INEV lost one row and TAMEV gained one in the module.
    EXPECT_EQ(ModuleRows("INEV"), 5);
    EXPECT_EQ(ModuleRows("TAMEV"), 3);
    // Everything is written: the statuses are back at 0 and the deleted rows are gone.
    for (TMirroredTable* table : m_DmMain->ConfigurationTables().ReadOrder())
        EXPECT_TRUE(table->BuildTodo(wmAll, false).Lines.isEmpty()) << table->ModuleTable().toStdString();
    // Deleted rows are dropped from memory after the write, so the stored total matches the module
    // again.
    EXPECT_EQ(Table("INEVEX").Table().TotalRecordCount(), ModuleRows("INEVEX"));
}

TEST_F(TOperationDriverTest, AFailedItemKeepsWhatIsLeftAndTheRetrySendsNoDuplicate)
{
    ASSERT_TRUE(Run(false));
    Change("EVSCH", QStringLiteral("NAME"), QStringLiteral("EMPTY"), QStringLiteral("PR1"),
        QStringLiteral("m2,1"), ssModified);
    Change("SRVEVEX", c_Uid, QStringLiteral("5X00000004"), {}, {}, ssDeleted);
    Change("SRVEV", c_Uid, QStringLiteral("5E00000004"), {}, {}, ssDeleted);
    Change("SRVEV", c_Uid, QStringLiteral("5E00000003"), QStringLiteral("NAME"), QStringLiteral("Low supply"),
        ssModified);
    // Items: the schema, the operation's delete, the event's modify, the event's delete (refused).
    TInterpreterFaults faults;
    // The fourth item sent is refused: by the list above, the event's delete.
    faults.RefuseTableItem = 4;
    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults(faults);
    }
    EXPECT_FALSE(Run(true));
    EXPECT_FALSE(m_DmMain->SettingBool(QStringLiteral("ENABLE_WRITE")));
    // All four items went out, the refused one included.
    EXPECT_EQ(Changes().size(), 4);
    EXPECT_TRUE(Table("EVSCH").BuildTodo(wmAll, false).Lines.isEmpty());
    EXPECT_TRUE(Table("SRVEVEX").BuildTodo(wmAll, false).Lines.isEmpty());
    // The three accepted items are settled; only the refused delete is left to send.
    EXPECT_EQ(Table("SRVEV").BuildTodo(wmAll, false).Lines,
        QStringList { QStringLiteral("DEL\x03<uid=5E00000004>") });

    ASSERT_TRUE(Run(true));
    // The retry sends only what was left, so the accepted items are not repeated.
    EXPECT_EQ(Changes(), QStringList { QStringLiteral("SRVEV::<uid=5E00000004>::[0,1]::{<DEL>}") });
    // Three rows remain in each table after the delete goes through.
    EXPECT_EQ(ModuleRows("SRVEV"), 3);
    EXPECT_EQ(ModuleRows("SRVEVEX"), 3);
}

TEST_F(TOperationDriverTest, AWriteAfterAnImportEmptiesTheModuleTablesAndSendsEveryRow)
{
    ASSERT_TRUE(Run(false));
    Change("INEV", c_Uid, QStringLiteral("1E00000006"), {}, {}, ssDeleted);
    m_DmMain->SetSetting(QStringLiteral("IMPORT"), true);
    // A write that fails leaves the import in force: the next one empties the tables again.
    TInterpreterFaults faults;
    // The third item is refused, so the first write after the import fails part way.
    faults.RefuseTableItem = 3;
    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults(faults);
    }
    // A pending post-operation value is set to show that a failed write resets it to -1.
    m_DmMain->SetSetting(QStringLiteral("READ_WRITE_OPERATION_POST_OP"), 1);
    EXPECT_FALSE(Run(true));
    EXPECT_TRUE(m_DmMain->SettingBool(QStringLiteral("IMPORT")));
    EXPECT_EQ(m_DmMain->SettingInt(QStringLiteral("READ_WRITE_OPERATION_POST_OP")), -1);
    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults({});
    }
    ASSERT_TRUE(Run(true));
    const QStringList changes = Changes();
    ASSERT_GE(changes.size(), 8);
    // A write after an import first resets each module table, INCF first, then the other tables in
    // read order.
    EXPECT_EQ(changes.mid(0, 8).join(u','),
        QStringLiteral("INCF::RESET,EVSCH::RESET,INEV::RESET,INEVEX::RESET,SRVEV::RESET,SRVEVEX::RESET,"
                       "TAMEV::RESET,TAMEVEX::RESET"));
    int live = 0;
    for (TMirroredTable* table : m_DmMain->ConfigurationTables().ReadOrder())
        live += table->LiveCount();
    // After the resets, each live row is sent once as an ADD. The row deleted before the import is
    // simply not sent, which is why no DEL appears and INEV ends with 5 rows.
    EXPECT_EQ(changes.size() - 8, live);
    EXPECT_FALSE(changes.join(u'\n').contains(QStringLiteral("DEL")));
    EXPECT_EQ(ModuleRows("INEV"), 5);
    // The import flag is cleared only by the write that succeeds.
    EXPECT_FALSE(m_DmMain->SettingBool(QStringLiteral("IMPORT")));
}

TEST_F(TOperationDriverTest, ARefusedValueStopsTheWriteBeforeAnythingIsSent)
{
    ASSERT_TRUE(Run(false));
    // The new name holds '<', the character that opens each field in the request lines above.
    Change("INEV", c_Uid, QStringLiteral("1E00000002"), QStringLiteral("NAME"), QStringLiteral("a<b"),
        ssModified);
    m_Messages.clear();
    EXPECT_FALSE(Run(true));
    EXPECT_TRUE(Changes().isEmpty());
    // The value is checked before the write starts, so not even a property request reaches the
    // module.
    EXPECT_EQ(m_Requests.size(), 0);
    ASSERT_EQ(m_Messages.size(), 1);
    // The single message names the table, the row, its uid and the field.
    EXPECT_TRUE(m_Messages.first().startsWith(QStringLiteral("INEV, row 2 (uid=1E00000002): NAME")))
        << m_Messages.first().toStdString();
}

TEST_F(TOperationDriverTest, AReadFailureKeepsWhatWasReadAndAStoreFailureEmptiesEverything)
{
    TInterpreterFaults faults;
    // Reading INEV fails on the module's side.
    faults.ErrorKeys.insert(QStringLiteral("INEV"));
    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults(faults);
    }
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(m_Driver->Type(), TOperationDriver::c_TypeNone);
    // Tables read before INEV keep their rows; INEV and the tables after it stay empty.
    EXPECT_EQ(Table("EVSCH").LiveCount(), 5);
    EXPECT_EQ(Table("INCF").LiveCount(), 6);
    EXPECT_EQ(Table("INEV").LiveCount(), 0);

    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults({});
        // A type value of "two" in the first INEVEX row makes this second read fail at the storing
        // stage. That empties every table and reports SelectFailure.
        m_Interpreter.State()
            .Table(QStringLiteral("INEVEX"))
            ->Rows()[0]
            .Set(QStringLiteral("type"), QStringLiteral("two"));
    }
    m_Messages.clear();
    EXPECT_FALSE(Run(false));
    for (TMirroredTable* table : m_DmMain->ConfigurationTables().ReadOrder())
        EXPECT_EQ(table->LiveCount(), 0) << table->ModuleTable().toStdString();
    EXPECT_TRUE(m_Messages.contains(Tr(Texts::SelectFailure)));
}

TEST_F(TOperationDriverTest, SwitchingTheExpansionBoardOnAddsItsInputsAndTheirEvents)
{
    ASSERT_TRUE(Run(false));
    const int inputEvents = Table("INEV").LiveCount();
    const int tamperEvents = Table("TAMEV").LiveCount();
    const int operations = Table("INEVEX").LiveCount();
    TMemTable& properties = m_DmMain->PropertiesTable();
    ASSERT_TRUE(properties.Edit());
    // Switching the expansion board on through the properties table adds 24 inputs, making 30.
    properties.SetFieldValue(QStringLiteral("SEI:CFG.EN"), 1);
    ASSERT_TRUE(properties.Post());

    EXPECT_EQ(Table("INCF").LiveCount(), 30);
    // An alarm and a recovery for each of the 24 new inputs, each with its transmission.
    EXPECT_EQ(Table("INEV").LiveCount(), inputEvents + 48);
    EXPECT_EQ(Table("TAMEV").LiveCount(), tamperEvents + 48);
    EXPECT_EQ(Table("INEVEX").LiveCount(), operations + 48);
    const TTableTodo added = Table("INEV").BuildTodo(wmNew, false);
    ASSERT_EQ(added.Lines.size(), 48);
    // The new events are ordered by input, from the first new input, 7, to the last, 30.
    EXPECT_TRUE(added.Lines.first().contains(QStringLiteral("<inid=7>")))
        << added.Lines.first().toStdString();
    EXPECT_TRUE(added.Lines.last().contains(QStringLiteral("<inid=30>"))) << added.Lines.last().toStdString();
}

TEST_F(TOperationDriverTest, AReadAskedToFollowDownloadsTheEventQueueOnlyWhenItSucceeds)
{
    // The follow that ends a read goes to the program's worker.
    struct TProgramSlot
    {
        // Sets the global data slot for this test only, and the destructor clears it even when an
        // assertion ends the test early.
        explicit TProgramSlot(TDataSlot* _slot) { g_DataSlot = _slot; }
        ~TProgramSlot() { g_DataSlot = nullptr; }
    } programSlot(m_Slot.get());
    // Counts the event-queue requests sent so far, under the same lock as the responder.
    const auto queueRequests = [this] {
        std::lock_guard lock(m_InterpreterLock);
        return m_Requests.filter(QStringLiteral("EVQM::")).size();
    };

    // A read that fails follows nothing and forgets the request.
    TInterpreterFaults faults;
    faults.ErrorKeys.insert(QStringLiteral("INEV"));
    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults(faults);
    }
    EXPECT_FALSE(Run(false, true));
    // A failed read resets the follow request to -1 and leaves following off.
    EXPECT_EQ(m_DmMain->SettingInt(QStringLiteral("READ_WRITE_OPERATION_POST_OP")), -1);
    EXPECT_FALSE(m_DmMain->SettingBool(QStringLiteral("EVENTS_FOLLOW")));
    // Waiting for the slot to go idle first means a late queue download would already be counted.
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(queueRequests(), 0);
    EXPECT_EQ(m_DmMain->Events().Evqm().TotalRecordCount(), 0);

    {
        std::lock_guard lock(m_InterpreterLock);
        m_Interpreter.SetFaults({});
    }
    QSignalSpy downloaded(&m_DmMain->Events(), &TdmEvents::followDownloadEnded);
    ASSERT_TRUE(Run(false, true));
    EXPECT_EQ(m_DmMain->SettingInt(QStringLiteral("READ_WRITE_OPERATION_POST_OP")), -1);
    EXPECT_TRUE(m_DmMain->SettingBool(QStringLiteral("EVENTS_FOLLOW")));
    // The download may end before the spy is checked, so the count is tested before waiting up to
    // 20 s.
    ASSERT_TRUE(downloaded.count() > 0 || downloaded.wait(20000));
    EXPECT_GT(queueRequests(), 0);
    int queued = 0;
    {
        std::lock_guard lock(m_InterpreterLock);
        queued = m_Interpreter.State().Table(QStringLiteral("EVQM"))->RowCount();
    }
    EXPECT_GT(queued, 0);
    // The local queue holds exactly the rows the module's queue has.
    EXPECT_EQ(m_DmMain->Events().Evqm().TotalRecordCount(), queued);
}
