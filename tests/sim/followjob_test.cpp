// The follow and stop-follow jobs of the tool's worker against the simulator's module.
#include "protocol/eventrequests.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"

#include <mutex>

namespace {
// Loads the default scenario into a module interpreter and makes the fixture's connector answer
// each worker request from it. The follow job then runs against replies the module itself
// computes, and tests can read the module's state afterwards.
class TFollowAgainstSim : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        // The scenario load is asserted, so a missing or invalid file stops each test with the
        // loader's error text.
        DataSlotFixture::SetUp();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        // Each reply is one chunk holding the interpreter's answer. The lock serialises these
        // calls against test bodies that change the interpreter under the same lock.
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
    }

    // Runs a follow job whose callbacks record the pages; true when its "done" notice came.
    bool Follow(TConnectionMode _mode, const QString& _filter)
    {
        m_Context.SetMode(_mode);
        // Clearing first leaves only this job's requests for Requests() to compare.
        m_Connector->ClearRequests();
        TJob job;
        job.JobType = jtFollow;
        job.Todo = "SLOG:ENABLED=STATE,DBEV";
        job.Filter = _filter;
        job.SilentMode = true;
        // The queue callback keeps only the last queue text. Each transmission page and each
        // operation page is appended, one list entry per call.
        job.CallbackProcedure = [this] { m_Queue = m_Slot->ResultText(); };
        job.CallbackProcedures = { [this] { m_Transmissions.append(m_Slot->ResultText()); },
            [this] { m_Operations.append(m_Slot->ResultText()); } };
        // The failure callback serves as the done notice: tests expecting joSucceeded still need
        // it, since Follow only returns true once m_Done is set.
        job.CallbackProcedureCaseOfFailure = [this] { m_Done = true; };
        m_Done = false;
        m_Handle = m_Slot->Submit(job);
        // True only if the done notice comes within 10 seconds and WaitIdle also returns true.
        return QTest::qWaitFor([this] { return m_Done; }, 10000) && WaitIdle();
    }

    // The requests without their line ends.
    QStringList Requests() const
    {
        QStringList lines;
        // chopped(2) assumes every request ends with a two-character line end.
        for (const QString& request : m_Connector->Requests())
            lines.append(request.chopped(2));
        return lines;
    }

    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
    QString m_Queue;
    QStringList m_Transmissions;
    QStringList m_Operations;
};

QStringList Switches(bool _on)
{
    QStringList lines;
    // Table-major order, one request per table and kind pair. The tests compare whole lists, so
    // the order matters.
    for (const QString& table : c_FollowedTables)
        for (const QString& kind : c_ReportingKinds)
            lines.append(ReportingSwitchRequest(table, kind, _on));
    return lines;
}

QString Page(const QString& _table, const QString& _uid, int _start, int _count)
{
    return LogPageRequest(_table, _uid, _start, _count);
}

QString Count(const QString& _table, const QString& _filter = QString())
{
    // For example, Count("EVENTS", "<evq_uid=Q6>") gives
    // "EVENTS::<evq_uid=Q6>::[*]::__ROWCNT?,__ROWMAX?". With no filter, the two separators meet,
    // as in "EVQM::::[*]::...".
    return QStringLiteral("%1::%2::[*]::__ROWCNT?,__ROWMAX?").arg(_table, _filter);
}

TEST_F(TFollowAgainstSim, AFollowOverUsbSwitchesNoticesOnAndDownloadsEachEntrysOwnRows)
{
    ASSERT_TRUE(Follow(cmUSB, "2"));
    EXPECT_EQ(m_Slot->LastOutcome(), joSucceeded);
    QStringList expected { "PROP => SLOG:ENABLED=STATE,DBEV" };
    expected << Switches(true);
    // One page of ten covers the two asked for (the module holds five).
    expected << QueuePageRequest(1, 10);
    // Entries are worked newest first. Each gets an EVENTS count and one page of ten, so five
    // transmission pages arrive.
    for (const char* uid : { "Q000000005", "Q000000004", "Q000000003", "Q000000002", "Q000000001" })
        expected << Count("EVENTS", QueueUidFilter(uid)) << Page("EVENTS", uid, 0, 10);
    for (const char* uid : { "Q000000005", "Q000000004", "Q000000003", "Q000000002", "Q000000001" }) {
        expected << Count("EVEXLOG", QueueUidFilter(uid));
        // An EVEXLOG page is expected only for the two entries the scenario gives EVEXLOG rows.
        // For the others the count alone is expected, which matches the two operation pages.
        if (QString(uid) == "Q000000004" || QString(uid) == "Q000000001")
            expected << Page("EVEXLOG", uid, 0, 10);
    }
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(QueueUidsOfResult(m_Queue).size(), 5);
    EXPECT_EQ(m_Transmissions.size(), 5);
    EXPECT_TRUE(m_Transmissions.at(0).startsWith("<4><T000000005><Q000000005>"));
    EXPECT_EQ(m_Operations.size(), 2);
    // The switches sent at the start are still on in the module after the job.
    EXPECT_TRUE(m_Interpreter.ReportingSwitch("EVEXLOG", "EVREP_DEL"));
}

TEST_F(TFollowAgainstSim, CentralServerModeAsksOneEntryAndThreeTransmissionsAtATime)
{
    {
        // A sixth queue entry with four transmissions: two pages of three and one.
        std::lock_guard lock(m_InterpreterLock);
        // The new entry is the newest, so a queue page of one entry returns it.
        m_Interpreter.Handle("EVQM::ADD::<uid=Q6><tstamp=1709649005><ev_tbl=INEV><ev_uid=1E00000001><cid="
                             "12341130 01 001>\r\n");
        for (int i = 1; i <= 4; ++i)
            m_Interpreter.Handle(
                QStringLiteral("EVENTS::ADD::<uid=T6%1><evq_uid=Q6><m1=*><m2=-><m3=-><m4=->\r\n").arg(i));
    }
    ASSERT_TRUE(Follow(cmQOR, "1"));
    // No notice property or switch requests are sent in this mode. Four rows in pages of three
    // mean starts 0 and 3, which gives two transmission pages. An EVEXLOG count of zero asks no
    // page.
    const QStringList expected { QueuePageRequest(1, 1), Count("EVENTS", "<evq_uid=Q6>"),
        Page("EVENTS", "Q6", 0, 3), Page("EVENTS", "Q6", 3, 3), Count("EVEXLOG", "<evq_uid=Q6>") };
    EXPECT_EQ(Requests(), expected) << "the switches travel over USB only";
    EXPECT_EQ(m_Transmissions.size(), 2);
}

TEST_F(TFollowAgainstSim, AllDownloadsTheWholeQueueAndEveryRowUnfiltered)
{
    ASSERT_TRUE(Follow(cmUDP, "all"));
    // With "all", the queue is counted first and then read one entry per request at positions 1 to
    // 5. EVENTS and EVEXLOG are each read unfiltered, one count and one page of ten.
    QStringList expected { Count("EVQM") };
    for (int d = 1; d <= 5; ++d)
        expected << QueuePageRequest(d, 1);
    expected << Count("EVENTS") << Page("EVENTS", QString(), 0, 10) << Count("EVEXLOG")
             << Page("EVEXLOG", QString(), 0, 10);
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(QueueUidsOfResult(m_Queue).size(), 5);
    ASSERT_EQ(m_Transmissions.size(), 1);
    // The single unfiltered transmission page holds all five EVENTS rows.
    EXPECT_EQ(RowLinesOfPage(m_Transmissions.first()), 5);
}

TEST_F(TFollowAgainstSim, AFilterOfZeroOnlySwitchesTheNoticesOn)
{
    ASSERT_TRUE(Follow(cmUSB, "0"));
    QStringList expected { "PROP => SLOG:ENABLED=STATE,DBEV" };
    expected << Switches(true);
    EXPECT_EQ(Requests(), expected);
    EXPECT_TRUE(m_Transmissions.isEmpty());
}

TEST_F(TFollowAgainstSim, AFailedRequestEndsTheJobButTheDoneNoticeStillComes)
{
    TInterpreterFaults faults;
    // The first EVENTS request, its count, fails and nothing is asked after it. The queue callback
    // has already run by then.
    faults.ErrorKeys.insert("EVENTS");
    m_Interpreter.SetFaults(faults);
    ASSERT_TRUE(Follow(cmUDP, "all"));
    EXPECT_EQ(m_Slot->LastOutcome(), joFailed);
    EXPECT_EQ(Requests().last(), Count("EVENTS"));
    EXPECT_FALSE(m_Queue.isEmpty()) << "the queue came before the failure";
}

TEST_F(TFollowAgainstSim, StopFollowSendsAllNineSwitchesEvenWhenOneFails)
{
    // Resets the injected faults to the default TInterpreterFaults.
    TInterpreterFaults faults;
    m_Interpreter.SetFaults(faults);
    m_Context.SetMode(cmUSB);
    // The switch-on request for EVENTS EVREP_ADD gets an error, and every other request goes to
    // the interpreter.
    m_Connector->SetResponder([this](const QString& _request) {
        if (_request.contains("EVENTS<00>EVREP_ADD"))
            return std::vector<TScriptedChunk> { TScriptedConnector::Error() };
        std::lock_guard lock(m_InterpreterLock);
        return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
    });
    ASSERT_TRUE(Follow(cmUSB, "0"));
    m_Connector->ClearRequests();
    TJob stop;
    stop.JobType = jtStopFollow;
    bool called = false;
    stop.CallbackProcedure = [&called] { called = true; };
    stop.CallbackProcedureCaseOfFailure = [&called] { called = true; };
    m_Handle = m_Slot->Submit(stop);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
    // Stop-follow sends every switch-off in the same order as Switches(false), and neither
    // callback fires.
    EXPECT_EQ(Requests(), Switches(false));
    EXPECT_FALSE(called);
    // The switches are checked as off in the module after the stop.
    EXPECT_FALSE(m_Interpreter.ReportingSwitch("EVQM", "EVREP_ADD"));
    EXPECT_FALSE(m_Interpreter.ReportingSwitch("EVEXLOG", "EVREP_DEL"));
}

TEST_F(TFollowAgainstSim, CancelStopsTheDownloadBetweenPages)
{
    m_Context.SetMode(cmQOR);
    m_Connector->ClearRequests();
    TJob job;
    job.JobType = jtFollow;
    job.Filter = "all";
    job.SilentMode = true;
    int pages = 0;
    // The first transmission page sets the cancel flag. The worker checks it before the next page,
    // so the last request is that first EVENTS page of three.
    job.CallbackProcedures = { [this, &pages] {
                                  // The first transmission page; the cancel comes from the progress dialog.
                                  if (++pages == 1)
                                      m_Slot->SetCancel(true);
                              },
        [] {} };
    job.CallbackProcedureCaseOfFailure = [this] { m_Done = true; };
    m_Done = false;
    m_Handle = m_Slot->Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
    // A cancelled job still fires the done notice.
    EXPECT_TRUE(m_Done);
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(Requests().last(), Page("EVENTS", QString(), 0, 3));
    EXPECT_EQ(m_Handle->Outcome(), joCancelled);
}

TEST_F(TFollowAgainstSim, AnIdentifierThatCouldChangeTheCommandIsNotSent)
{
    m_Context.SetMode(cmUSB);
    m_Connector->SetResponder([this](const QString& _request) {
        // The first queue row's uid holds "::" and would change the request built from it. No
        // request may contain it, while the row after it is still followed.
        if (_request.startsWith("EVQM::::[-1,-10]"))
            return std::vector<TScriptedChunk> { TScriptedConnector::Ok(
                "<0><Q1::[*]::X><1><INEV><E><1234>\r\n"
                "<1><Q2><1><INEV><E><1234>\r\n") };
        std::lock_guard lock(m_InterpreterLock);
        return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
    });
    m_Connector->ClearRequests();
    TJob job;
    job.JobType = jtFollow;
    job.Filter = "10";
    job.SilentMode = true;
    job.CallbackProcedures = { [] {}, [] {} };
    job.CallbackProcedureCaseOfFailure = [this] { m_Done = true; };
    m_Done = false;
    m_Handle = m_Slot->Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
    for (const QString& request : Requests())
        EXPECT_FALSE(request.contains("Q1::")) << request.toStdString();
    EXPECT_TRUE(Requests().contains(Count("EVENTS", "<evq_uid=Q2>")));
}

TEST_F(TFollowAgainstSim, AFilteredPageWithoutRowsEndsThatEntrysPages)
{
    m_Context.SetMode(cmUSB);
    m_Connector->SetResponder([this](const QString& _request) {
        // The module counts a row it then never lists.
        if (_request.startsWith("EVENTS::<evq_uid=Q000000005>::[*]"))
            return std::vector<TScriptedChunk> { TScriptedConnector::Ok("__ROWCNT=3,__ROWMAX=1000") };
        std::lock_guard lock(m_InterpreterLock);
        return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
    });
    TJob job;
    job.JobType = jtFollow;
    job.Filter = "1";
    job.SilentMode = true;
    job.CallbackProcedures = { [] {}, [] {} };
    job.CallbackProcedureCaseOfFailure = [this] { m_Done = true; };
    m_Done = false;
    m_Connector->ClearRequests();
    m_Handle = m_Slot->Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
    // The page at 0 returns one row and the page at 1 returns none. That empty page ends this
    // entry's paging, each page is asked exactly once, and the job still succeeds.
    EXPECT_EQ(Requests().count(Page("EVENTS", "Q000000005", 0, 10)), 1);
    EXPECT_EQ(Requests().count(Page("EVENTS", "Q000000005", 1, 10)), 1);
    EXPECT_EQ(m_Handle->Outcome(), joSucceeded);
}

} // namespace
