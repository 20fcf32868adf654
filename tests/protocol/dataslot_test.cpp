/*
 * Tests the data slot's property reads and writes against scripted modules. It covers how requests
 * are formed and replies parsed, and how failure, silent mode and cancellation set the outcome and
 * message type. It also covers how submitted jobs queue behind the running one and how ExecuteJob
 * with a waiting request behaves. AnswerProperties acts as a small module. The fixture's Submit,
 * WaitDone and WaitIdle start a job and wait for its callback or for the slot to fall idle.
 * CheckPropertyRequest is tested on its own for the form rules a request body must meet.
 */
#include "protocol/requestline.h"
#include "support/dataslotfixture.h"

#include <QRegularExpression>

#include <thread>

namespace {

using namespace std::chrono_literals;

// Answers property reads from a small key/value store.
std::vector<TScriptedChunk> AnswerProperties(const QString& _request)
{
    // Static, so the map is built once and shared by every call. REM:STATE's value holds a CR LF,
    // so its reply spans two lines.
    static const QMap<QString, QString> values {
        { "ID:UID", "0123ABCD" },
        { "Version:HW_Description", "VERIDAN SIA IP_3" },
        { "REM:STATE", "a=1\r\nb=2" },
    };
    // A read is the whole line "PROP => key?" with its CR LF. The captured key is answered as
    // key=value only if the map holds it.
    const QRegularExpression read(QStringLiteral("^PROP => (.+)\\?\r\n$"));
    const auto match = read.match(_request);
    if (match.hasMatch() && values.contains(match.captured(1)))
        return { TScriptedConnector::Ok(match.captured(1) + "=" + values.value(match.captured(1))) };
    // Any other PROP line containing an '=' counts as a write and gets a bare success with no
    // text. Everything else, including a read of an unknown key, gets an error.
    if (_request.startsWith(QStringLiteral("PROP => ")) && _request.contains(u'='))
        return { TScriptedConnector::Ok(QString()) };
    return { TScriptedConnector::Error() };
}

using DataSlotProperties = DataSlotFixture;

TEST_F(DataSlotProperties, ReadJobSendsOneLinePerKeyAndJoinsReplies)
{
    m_Connector->SetResponder(AnswerProperties);
    TJob job;
    job.JobType = jtRead;
    // Each entry of Items becomes its own request line, in the same order.
    job.Items = QStringList { "ID:UID?", "REM:STATE?" };
    Submit(job);
    ASSERT_TRUE(WaitDone());
    // The two replies are joined with a single CR between them.
    EXPECT_TRUE(m_Succeeded);
    // The multi-line reply keeps its CRs and loses its LFs.
    EXPECT_EQ(m_Result, QStringLiteral("ID:UID=0123ABCD\rREM:STATE=a=1\rb=2"));
    EXPECT_EQ(m_Connector->Requests(), (QStringList { "PROP => ID:UID?\r\n", "PROP => REM:STATE?\r\n" }));
    EXPECT_EQ(m_Slot->LastOutcome(), joSucceeded);
    EXPECT_EQ(m_Slot->MessageType(), mtNone);
}

TEST_F(DataSlotProperties, AnswerToAnotherKeyIsSkippedAndTheRightOneTaken)
{
    m_Connector->SetResponder([](const QString&) {
        // A late answer whose key merely contains the asked one comes first.
        return std::vector<TScriptedChunk> { TScriptedConnector::Ok("XID:UID=late\rID:UIDX=1"),
            TScriptedConnector::Ok("ID:UID=42", 20ms) };
    });
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(m_Succeeded);
    // Neither XID:UID nor ID:UIDX matches the asked key exactly, so both lines of the first chunk
    // are skipped. The reply that arrives 20 ms later becomes the result.
    EXPECT_EQ(m_Result, QStringLiteral("ID:UID=42"));
}

TEST_F(DataSlotProperties, ErrorReplyFailsWithMessageUnlessSilent)
{
    m_Connector->SetResponder([](const QString&) { return std::vector { TScriptedConnector::Error() }; });
    for (const bool silent : { false, true }) {
        // Cleared each round so the mtError of the non-silent round does not carry into the silent
        // one.
        m_Slot->SetMessageType(mtNone);
        TJob job;
        job.JobType = jtRead;
        job.Todo = QStringLiteral("ID:UID?");
        job.SilentMode = silent;
        Submit(job);
        ASSERT_TRUE(WaitDone());
        EXPECT_TRUE(m_Done) << "the failure callback runs also when silent";
        EXPECT_FALSE(m_Succeeded);
        EXPECT_EQ(m_Slot->LastOutcome(), joFailed);
        // Silent mode suppresses only the message; the outcome is still joFailed.
        EXPECT_EQ(m_Slot->MessageType(), silent ? mtNone : mtError);
    }
}

TEST_F(DataSlotProperties, WriteAnsweredByBareSuccessAndRestartReportsEvenWhenSilent)
{
    m_Connector->SetResponder(AnswerProperties);
    TJob job;
    job.JobType = jtWrite;
    // This write produces an information message although the job is silent, and its empty reply
    // leaves the result empty.
    job.Todo = QStringLiteral("IPState:SRTime=86395");
    job.SilentMode = true;
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(m_Succeeded);
    EXPECT_EQ(m_Result, QString());
    EXPECT_EQ(m_Slot->MessageType(), mtInformation);
    EXPECT_EQ(m_Connector->Requests(), QStringList { "PROP => IPState:SRTime=86395\r\n" });
}

TEST_F(DataSlotProperties, LineWithControlCharacterIsRefusedAndNothingSent)
{
    m_Connector->SetResponder(AnswerProperties);
    TJob job;
    job.JobType = jtWrite;
    // The CR splits the todo; the NUL inside a value must never reach the wire.
    job.Todo = QStringLiteral("GSM:CONF.NAME=ab") + QChar(0) + QStringLiteral("PROP => REM:FRESET=1");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    // Nothing reaches the module, because the job is refused before its first request.
    EXPECT_EQ(m_Connector->RequestCount(), 0);
    EXPECT_EQ(m_Slot->MessageType(), mtError);
    EXPECT_TRUE(m_Slot->MessageText().contains(QStringLiteral("NUL")));
}

TEST_F(DataSlotProperties, JobsQueueBehindTheRunningOneAndEachHandleReportsItsOwnOutcome)
{
    // Only NO:SUCH fails. The other replies each come after 20 ms, so later jobs have to wait
    // behind the running one.
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.contains(QStringLiteral("NO:SUCH")))
            return std::vector { TScriptedConnector::Error() };
        auto chunks = AnswerProperties(_request);
        for (auto& chunk : chunks)
            chunk.Delay = 20ms;
        return chunks;
    });
    // Submit returns a handle for each job at once, and each handle emits ended with its own
    // outcome.
    std::vector<TJobHandle::TPtr> handles;
    QStringList ended;
    for (const char* key : { "ID:UID", "NO:SUCH", "Version:HW_Description" }) {
        TJob job;
        job.JobType = jtRead;
        job.SilentMode = true;
        job.Todo = QString::fromLatin1(key) + u'?';
        handles.push_back(m_Slot->Submit(job));
        // key points to a string literal, so the captured pointer stays valid after the loop ends.
        QObject::connect(handles.back().get(), &TJobHandle::ended, [&ended, key](TJobOutcome _outcome) {
            ended.append(QString::fromLatin1(key) + (_outcome == joSucceeded ? "=ok" : "=failed"));
        });
    }
    // Submitting returned at once; nothing has been answered yet.
    EXPECT_TRUE(m_Slot->HasJob());
    EXPECT_TRUE(ended.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 3; }, 10000));
    // Jobs end in submission order, and the failure of the middle one does not stop the third.
    EXPECT_EQ(ended, (QStringList { "ID:UID=ok", "NO:SUCH=failed", "Version:HW_Description=ok" }));
    EXPECT_EQ(handles[0]->ResultText(), QStringLiteral("ID:UID=0123ABCD"));
    EXPECT_EQ(handles[2]->ResultText(), QStringLiteral("Version:HW_Description=VERIDAN SIA IP_3"));
    EXPECT_EQ(m_Connector->Requests(),
        (QStringList {
            "PROP => ID:UID?\r\n", "PROP => NO:SUCH?\r\n", "PROP => Version:HW_Description?\r\n" }));
    EXPECT_TRUE(WaitIdle());
}

TEST_F(DataSlotProperties, HandleCancelDropsAQueuedJobAndStopsARunningOne)
{
    // With an empty chunk list the module never answers. The first job hangs until it is
    // cancelled, and the second stays queued behind it.
    m_Connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; }); // silent module
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    const TJobHandle::TPtr running = m_Slot->Submit(job);
    const TJobHandle::TPtr queued = m_Slot->Submit(job);
    std::vector<TJobOutcome> outcomes;
    for (const auto& handle : { running, queued })
        QObject::connect(handle.get(), &TJobHandle::ended,
            [&outcomes](TJobOutcome _outcome) { outcomes.push_back(_outcome); });
    // Exactly one request means the running job has sent its line and the queued one has not
    // started.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() == 1; }, 5000));
    queued->Cancel();
    running->Cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 5000));
    EXPECT_EQ(outcomes, (std::vector { joCancelled, joCancelled }));
    EXPECT_EQ(m_Connector->RequestCount(), 1) << "the dropped job never reached the module";
    EXPECT_TRUE(WaitIdle());
    // The worker goes on with the next job as usual.
    m_Connector->SetResponder(AnswerProperties);
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(m_Succeeded);
}

TEST(PropertyRequestForm, OnlyModuleKeysInTheirFormPass)
{
    struct TCase
    {
        const char* Body;
        bool Write;
        bool Passes;
    };
    // No returned value means the body passes. A read must end in exactly one '?', and a write
    // needs a key before its first '='. In write mode a read form fails. A key with a space or
    // without its colon fails, and so does a body that already carries the PROP prefix.
    const TCase cases[] = {
        { "ID:UID?", false, true },
        { "IPC1:CFG.LFQ=120000", true, true },
        { "GPRS:APN1.PW=a=b", true, true }, // the value may hold anything the line check allows
        { "SLOG:ENABLED=", true, true },
        { "ID:UID", false, false }, // a read without its question mark
        { "ID:UID?x", false, false },
        { "REM:STATE?", true, false }, // a read smuggled into a write
        { "=5", true, false },
        { "IPC1:CFG PORT=9", true, false },
        { "IPC1;CFG.PORT=9", true, false },
        { "PROP => X:Y=1", true, false },
    };
    // A body passes when no error text comes back.
    for (const TCase& c : cases)
        EXPECT_EQ(!CheckPropertyRequest(QString::fromLatin1(c.Body), c.Write).has_value(), c.Passes)
            << c.Body;
}

TEST_F(DataSlotProperties, AWriteWithOneMalformedLineSendsNothing)
{
    m_Connector->SetResponder(AnswerProperties);
    TJob job;
    job.JobType = jtWrite;
    // A read among the writes: refused before the first line goes out.
    job.Items = QStringList { "IPC1:CFG.NAME=a", "REM:STATE?", "IPC1:CFG.PORT=9" };
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Connector->RequestCount(), 0);
    EXPECT_EQ(m_Slot->MessageType(), mtError);
    // The error names the offending line.
    EXPECT_TRUE(m_Slot->MessageText().contains(QStringLiteral("REM:STATE?")));
    // WaitDone waits only for the callback, so the handle's end is awaited on its own before its
    // outcome is read.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 5000));
    EXPECT_EQ(m_Handle->Outcome(), joFailed);
    EXPECT_EQ(m_Handle->ErrorText(), m_Slot->MessageText());
}

TEST_F(DataSlotProperties, CancelWhileRunningEndsWithoutCallbackAndClearsTheJob)
{
    m_Connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; }); // silent module
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() == 1; }, 5000));
    // Cancels while the line is still unanswered.
    m_Slot->SetCancel(true);
    ASSERT_TRUE(WaitIdle(5000));
    // Gives a late callback 20 ms to show itself before checking that none ran.
    QTest::qWait(20);
    EXPECT_FALSE(m_Done);
    EXPECT_EQ(m_Slot->LastOutcome(), joCancelled);
    EXPECT_EQ(m_Slot->MessageType(), mtNone);
    // The slot clears the cancel flag by itself once the job is gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_Slot->Cancel(); }, 5000));
}

TEST_F(DataSlotProperties, RequestWithoutConnectorTimesOut)
{
    // With no connector the request can never be answered, so only the timeout ends it.
    m_Context.SetConnector(nullptr);
    m_Slot->SetTimeOutDivisor(30); // 3000 ms becomes 100 ms
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    const auto start = std::chrono::steady_clock::now();
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    // The reported timeout stays at the undivided 3000 ms, and the elapsed time shows the job
    // waited at least 3000 / 30 = 100 ms.
    EXPECT_EQ(m_Slot->TimeOutInMsOther(), 3000);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

TEST_F(DataSlotProperties, WaitingRequestRunsOnTheCallersThreadAndCancelledOneNeverSucceeds)
{
    m_Connector->SetResponder(AnswerProperties);
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("Version:HW_Description?");
    bool success = false;
    job.CallbackProcedure
        = [&] { success = m_Slot->ResultText() == "Version:HW_Description=VERIDAN SIA IP_3"; };
    // Atomic because the manager thread writes it while this thread polls it.
    std::atomic<TJobOutcome> outcome { joNone };
    // ExecuteJob with true runs the job on the calling thread and returns its outcome, so the
    // callback runs on the manager thread.
    std::thread manager([&] { outcome = m_Slot->ExecuteJob(job, true); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome != joNone; }, 5000));
    manager.join();
    EXPECT_EQ(outcome.load(), joSucceeded);
    EXPECT_TRUE(success);
    EXPECT_TRUE(m_Slot->WaitingRequest()) << "stays up until the manager clears it";
    // Cleared by hand before the next run.
    m_Slot->SetWaitingRequest(false);

    // Cancelled: the failure callback runs, the success callback never.
    m_Connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; });
    bool granted = false;
    bool refused = false;
    job.CallbackProcedure = [&] { granted = true; };
    job.CallbackProcedureCaseOfFailure = [&] { refused = true; };
    outcome.store(joNone);
    std::thread manager2([&] { outcome = m_Slot->ExecuteJob(job, true); });
    // The request count is cumulative. The first run sent one request, so a count of two means the
    // second run's line is out.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() >= 2; }, 5000));
    m_Slot->SetCancel(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome != joNone; }, 5000));
    manager2.join();
    EXPECT_EQ(outcome.load(), joCancelled);
    EXPECT_FALSE(granted);
    EXPECT_TRUE(refused);
    // Both flags stay set after a cancelled waiting run and are reset here by hand.
    m_Slot->SetCancel(false);
    m_Slot->SetWaitingRequest(false);
}

} // namespace
