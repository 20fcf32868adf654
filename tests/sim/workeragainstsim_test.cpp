// The tool's own data worker against the simulator: what the simulator
// answers is what the worker can read.
#include "sim/moduleinterpreter.h"

#include "support/dataslotfixture.h"

#include <mutex>

namespace {
// Fixture whose scripted connector answers each request with the module interpreter built from the
// default scenario, so the worker reads what the interpreter holds.
class TWorkerAgainstSim : public DataSlotFixture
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
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        // Handle is locked because the responder runs on whatever thread writes the request, while
        // test bodies read m_Interpreter.State() from the test's thread. Each request yields one
        // chunk with the default delay and channel.
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
    }

    // Waits up to 10 s for the callback and then for the slot to drop the job. A failed job fails
    // the test but still returns m_Result, which Submit cleared, so callers get an empty string.
    QString RunJob(const TJob& _job)
    {
        Submit(_job);
        // The worker lets the job go before its callback has run: wait for the callback.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Done; }, 10000));
        EXPECT_TRUE(WaitIdle());
        // The job type is printed as a number so a failure shows which job it was.
        EXPECT_TRUE(m_Succeeded) << "job " << int(_job.JobType) << " " << _job.Table.toStdString();
        return m_Result;
    }

    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
};

TJob Select(const QString& _table, const QString& _filter = QString())
{
    TJob job;
    job.JobType = jtSelect;
    job.Table = _table;
    job.Filter = _filter;
    job.SilentMode = true;
    return job;
}

// The rows of a select result, each split as the tool splits a record.
QList<QStringList> Records(QString _result)
{
    // Example: "<1><2><Hall>\r" loses its '>' to give "<1<2<Hall\r". Splitting on '\r' gives
    // "<1<2<Hall" and an empty tail, which removeLast drops. mid(1) then gives "1<2<Hall", which
    // splits into 1, 2 and Hall. An empty result splits into one empty piece, which is removed, so
    // it yields no records.
    _result.remove(u'>');
    QStringList lines = _result.split(u'\r');
    lines.removeLast();
    QList<QStringList> records;
    for (const QString& line : lines)
        records.append(line.mid(1).split(u'<'));
    return records;
}
} // namespace

// Every table must come back with as many records as its RowCount, and each record must start with
// the row's Index. For tables that are not free-form, a record must hold one field per column plus
// that leading index.
TEST_F(TWorkerAgainstSim, EveryTableReadsWholeInPages)
{
    for (const QString& name : m_Interpreter.State().TableNames()) {
        const TModuleTable* table = m_Interpreter.State().Table(name);
        const QList<QStringList> records = Records(RunJob(Select(name)));
        ASSERT_EQ(records.size(), table->RowCount()) << name.toStdString();
        for (int i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records.at(i).at(0).toInt(), table->Rows().at(i).Index) << name.toStdString();
            if (!table->IsFreeForm()) {
                EXPECT_EQ(records.at(i).size(), table->Columns().size() + 1) << name.toStdString();
            }
        }
    }
}

TEST_F(TWorkerAgainstSim, PropertiesWrittenAreReadBack)
{
    TJob write;
    write.JobType = jtWrite;
    // The empty NAME value checks that an empty property is written and read back as empty.
    write.Items = QStringList { "IPC1:CFG.LFQ=120000", "IPC1:CFG.NAME=", "TSTR:CFG.TS=04:15" };
    write.SilentMode = true;
    RunJob(write);
    TJob read;
    read.JobType = jtRead;
    read.Items = QStringList { "IPC1:CFG.LFQ?", "IPC1:CFG.NAME?", "TSTR:CFG.TS?", "Version:HW_Description?" };
    read.SilentMode = true;
    EXPECT_EQ(RunJob(read),
        "IPC1:CFG.LFQ=120000\rIPC1:CFG.NAME=\rTSTR:CFG.TS=04:15\rVersion:HW_Description=Veridan IP_PRO*#3");
}

TEST_F(TWorkerAgainstSim, TableWriteThenSelectAndReset)
{
    TJob write;
    write.JobType = jtMultiTodo;
    write.Table = QStringLiteral("INEV");
    // Three records separated by '\r': each is a command, then field groups separated by \x03 in
    // the same <name=value> form that selects return.
    write.Todo = QStringLiteral("ADD\x03<inid=3><name=Door><ctype=1><uid=5F2C0A91B3>\r"
                                "MOD\x03<uid=1E00000002>\x03<inid=2><name=Hall><ctype=3>\r"
                                "DEL\x03<uid=1E00000001>");
    write.SilentMode = true;
    RunJob(write);
    // A failed write is sent again whole; the simulator takes it again.
    RunJob(write);
    const QList<QStringList> records = Records(RunJob(Select("INEV")));
    ASSERT_EQ(records.size(), 6);
    EXPECT_EQ(records.first(), QStringList({ "1", "2", "Hall", "1E00000002", "3" }));
    EXPECT_EQ(records.last(), QStringList({ "6", "3", "Door", "5F2C0A91B3", "1" }));

    TJob reset;
    reset.JobType = jtReset;
    // Tables to reset are separated by ';'. EVQM is not in the list, so its rows must survive.
    reset.Todo = QStringLiteral("INCF;EVSCH;INEV;INEVEX;SRVEV;SRVEVEX;TAMEV;TAMEVEX");
    reset.SilentMode = true;
    RunJob(reset);
    EXPECT_TRUE(RunJob(Select("INEV")).isEmpty());
    EXPECT_EQ(Records(RunJob(Select("EVQM"))).size(), 5);
}

TEST_F(TWorkerAgainstSim, FilteredTransmissionsOfOneQueuedEvent)
{
    // The filter uses the same <field=value> form as the records, and it must narrow the selection
    // to a single transmission.
    const QList<QStringList> records = Records(RunJob(Select("EVENTS", "<evq_uid=Q000000004>")));
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first(), QStringList({ "3", "T000000004", "Q000000004", "E", "*", "T", "-" }));
}
