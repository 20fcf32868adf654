/*
 * Carries every module request on one worker thread, plus waiting requests run on the connection
 * manager's thread. Submit copies a job into m_Queue with a serial and a handle. Execute pops the
 * jobs one at a time and passes each to its handler through ExecuteHandler, and the handler calls
 * Run, Pause and Finish. ExecuteJob raises m_WaitingRequest, which makes a queued request give up
 * the channel (rsPreempted) and wait in Pause. m_StateLock with m_StateChanged is the single
 * wake-up point for the loop, the channel hand-over and all waits. m_JobLock guards the queue and
 * running handle, and m_TextLock guards the message, progress and result texts.
 */
#include "protocol/dataslot.h"

#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/connectioncontext.h"
#include "core/connector.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "protocol/requestline.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <exception>

TDataSlot* g_DataSlot = nullptr;

namespace {
const QString c_Crlf = QStringLiteral("\r\n");
// A line holding this prefix is a property request. Run takes its key from index 8 up to the '?',
// e.g. "PROP => abc?" gives "abc".
const QString c_PropPrefix = QStringLiteral("PROP =>");
QString BoolText(bool _value)
{
    return _value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

// The handler table is built once and stays const. ExecuteHandler looks a job type up in it.
TDataSlot::TDataSlot(const TConnectionContext* _context)
    : TSlot(c_ChannelIndex, smData, _context)
    , m_Handlers(MakeJobHandlers())
{ }

// Stop comes first, then DropQueue posts joCancelled to every job still queued, so each handle
// still gets an outcome.
TDataSlot::~TDataSlot()
{
    Stop();
    DropQueue();
}

// Taking and releasing m_StateLock before notifying means a waiter that has tested its predicate
// under the lock but not yet blocked cannot miss this wake.
void TDataSlot::NotifyState()
{
    {
        std::lock_guard lock(m_StateLock);
    }
    m_StateChanged.notify_all();
}

// Besides the base slot's wake, this also wakes every wait on m_StateChanged: the loop, pauses,
// channel hand-over and WaitIdle.
void TDataSlot::WakeAll()
{
    TSlot::WakeAll();
    NotifyState();
}

// Integer division by a divisor kept at 1 or more: 3000 ms with divisor 10 gives 300 ms, and
// values below the divisor give 0.
std::chrono::milliseconds TDataSlot::ScaledMs(int _ms) const
{
    return std::chrono::milliseconds(_ms / m_TimeOutDivisor.load());
}

// True when the whole duration passed; false as soon as a cancel or stop wakes it.
bool TDataSlot::SleepInterruptible(std::chrono::milliseconds _duration)
{
    std::unique_lock lock(m_StateLock);
    return !m_StateChanged.wait_for(
        lock, _duration, [this] { return m_Cancel.load() || m_DoTerminateThread.load(); });
}

TJobHandle::TPtr TDataSlot::Submit(const TJob& _job)
{
    TQueuedJob queued;
    queued.Job = _job;
    // The worker's copy shares no text with the submitter's.
    queued.Job.Table = DetachedCopy(_job.Table);
    queued.Job.Filter = DetachedCopy(_job.Filter);
    queued.Job.Todo = DetachedCopy(_job.Todo);
    queued.Job.Items.clear();
    for (const QString& item : _job.Items)
        queued.Job.Items.append(DetachedCopy(item));
    queued.Job.ProgressbarText = DetachedCopy(_job.ProgressbarText);
    queued.Job.IsWaitingRequest = false;
    {
        std::lock_guard lock(m_JobLock);
        // Serials are unique per slot and start at 1. CancelJob finds a job by its serial.
        queued.Serial = ++m_NextSerial;
    }
    queued.Handle = TJobHandle::Make(_job.JobType, queued.Serial);
    // A thread without an event loop could never take the handle's reports.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && !QThread::currentThread()->eventDispatcher())
        queued.Handle->moveToThread(app->thread());
    // The handle knows this slot, so a cancel through the handle can reach CancelJob.
    queued.Handle->SetWorker(this);
    TJobHandle::TPtr handle = queued.Handle;
    {
        std::lock_guard lock(m_JobLock);
        m_Queue.push_back(std::move(queued));
        // m_HasJob changes under m_JobLock together with the queue, so the idle loop and WaitIdle
        // never see a queued job with the flag down.
        m_HasJob.store(true);
    }
    NotifyState();
    return handle;
}

// The queue is swapped out under the lock and the outcomes are posted outside it. m_HasJob stays
// true only while a job is running.
void TDataSlot::DropQueue()
{
    std::deque<TQueuedJob> dropped;
    {
        std::lock_guard lock(m_JobLock);
        dropped.swap(m_Queue);
        m_HasJob.store(m_Running);
    }
    for (TQueuedJob& queued : dropped)
        TJobHandle::PostOutcome(std::move(queued.Handle), joCancelled, QString(), QString());
    if (!dropped.empty())
        NotifyState();
}

// A queued job is removed and reported cancelled at once. The running job is only marked through
// m_Cancel and ends between two requests. An unknown serial changes nothing but still wakes
// everyone.
void TDataSlot::CancelJob(uint64_t _serial)
{
    TJobHandle::TPtr dropped;
    {
        std::lock_guard lock(m_JobLock);
        for (auto it = m_Queue.begin(); it != m_Queue.end(); ++it) {
            if (it->Serial == _serial) {
                dropped = std::move(it->Handle);
                m_Queue.erase(it);
                break;
            }
        }
        m_HasJob.store(m_Running || !m_Queue.empty());
        // m_Cancel is set only when the serial belongs to the running job. The loop in Execute
        // clears it again after that job.
        if (!dropped && m_Running && m_RunningSerial == _serial)
            m_Cancel.store(true);
    }
    if (dropped)
        TJobHandle::PostOutcome(std::move(dropped), joCancelled, QString(), QString());
    WakeAll();
}

// True when _until is reached; false on cancel or stop. Unlike WaitLinkLost, the time is not
// scaled.
bool TDataSlot::PauseUntil(Clock::time_point _until)
{
    std::unique_lock lock(m_StateLock);
    return !m_StateChanged.wait_until(
        lock, _until, [this] { return m_Cancel.load() || m_DoTerminateThread.load(); });
}

bool TDataSlot::WaitLinkLost(std::chrono::milliseconds _limit)
{
    // The connection manager raises the waiting request as soon as it sees the
    // link fail, which wakes this wait.
    const auto lost = [this] { return m_WaitingRequest.load() || (Context() && !Context()->IsConnected()); };
    std::unique_lock lock(m_StateLock);
    m_StateChanged.wait_for(lock, ScaledMs(int(_limit.count())),
        [this, &lost] { return lost() || m_Cancel.load() || m_DoTerminateThread.load(); });
    // The result is tested again after the wait, so a wake by cancel or stop returns false unless
    // the link was lost as well.
    return lost();
}

// True once nothing is queued or running, or on stop; false when _deadline passes first.
bool TDataSlot::WaitIdle(Clock::time_point _deadline)
{
    std::unique_lock lock(m_StateLock);
    return m_StateChanged.wait_until(
        lock, _deadline, [this] { return !m_HasJob.load() || m_DoTerminateThread.load(); });
}

// True once Execute has taken the cancel (m_Cancel back to false), or on stop.
bool TDataSlot::WaitCancelTaken(Clock::time_point _deadline)
{
    std::unique_lock lock(m_StateLock);
    return m_StateChanged.wait_until(
        lock, _deadline, [this] { return !m_Cancel.load() || m_DoTerminateThread.load(); });
}

// Only setting has an effect beyond the store: it drops the queue and wakes the running request.
// Clearing wakes nobody.
void TDataSlot::SetCancel(bool _value)
{
    m_Cancel.store(_value);
    if (_value) {
        DropQueue();
        WakeAll();
    }
}

TConnectionMode TDataSlot::ConnectionMode() const
{
    return Context() ? Context()->ConnectionMode() : cmNone;
}

// The text is taken, not copied: a second call returns an empty string.
QString TDataSlot::ResultText()
{
    std::lock_guard lock(m_TextLock);
    return DetachedCopy(std::exchange(m_ResultText, QString()));
}

void TDataSlot::SetResultText(const QString& _text)
{
    std::lock_guard lock(m_TextLock);
    m_ResultText = DetachedCopy(_text);
}

TMessageType TDataSlot::MessageType() const
{
    std::lock_guard lock(m_TextLock);
    return m_MessageType;
}

QString TDataSlot::MessageText() const
{
    std::lock_guard lock(m_TextLock);
    return DetachedCopy(m_MessageText);
}

void TDataSlot::SetMessageType(TMessageType _type)
{
    std::lock_guard lock(m_TextLock);
    m_MessageType = _type;
}

// The numbers are atomics read one by one; only the text is read under m_TextLock.
TDataSlot::TProgress TDataSlot::Progress() const
{
    TProgress progress;
    progress.Mode = static_cast<TTransferMode>(m_ProgressbarTransferMode.load());
    progress.Max = m_ProgressbarMax.load();
    progress.Position = m_ProgressbarPosition.load();
    progress.CancelEnabled = m_ProgressbarCancelButtonIsEnabled.load();
    std::lock_guard lock(m_TextLock);
    progress.Text = DetachedCopy(m_ProgressbarText);
    return progress;
}

// Clearing the flag first empties the channel's out buffer. The wake then frees queued requests
// held in Pause or AcquireChannel.
void TDataSlot::SetWaitingRequest(bool _value)
{
    if (!_value)
        if (const auto channel = Channel())
            channel->ClearOutBuffer();
    m_WaitingRequest.store(_value);
    Log(ltDebug, QStringLiteral("SetWaitingRequest (DataSlot)"), BoolText(_value));
    WakeAll();
}

void TDataSlot::SetProgress(
    TTransferMode _mode, const QString& _text, bool _silent, bool _cancelEnabled, int _position, int _max)
{
    // Silent mode leaves both the stored progress and the handle's report untouched.
    if (_silent)
        return;
    {
        std::lock_guard lock(m_TextLock);
        m_ProgressbarText = DetachedCopy(_text);
    }
    m_ProgressbarCancelButtonIsEnabled.store(_cancelEnabled);
    m_ProgressbarPosition.store(_position);
    m_ProgressbarMax.store(_max);
    m_ProgressbarTransferMode.store(_mode);
    TJobHandle::PostProgress(RunningHandleOfThisThread(), _position, _max, _text);
}

// A position update reuses the stored text and maximum for the handle's report.
void TDataSlot::SetPosition(int _position, bool _silent)
{
    if (_silent)
        return;
    m_ProgressbarPosition.store(_position);
    if (const TJobHandle::TPtr handle = RunningHandleOfThisThread()) {
        QString text;
        {
            std::lock_guard lock(m_TextLock);
            text = DetachedCopy(m_ProgressbarText);
        }
        TJobHandle::PostProgress(handle, _position, m_ProgressbarMax.load(), text);
    }
}

void TDataSlot::SetItemsDone(int _count)
{
    if (const TJobHandle::TPtr handle = RunningHandleOfThisThread())
        handle->SetItemsDone(_count);
}

// Only the transfer mode is reset; text, position and maximum keep their last values.
void TDataSlot::ClearProgress(bool _silent)
{
    if (!_silent)
        m_ProgressbarTransferMode.store(tmNone);
}

// m_WorkerThreadId is stored when Execute starts, so before that no thread matches.
TJobHandle::TPtr TDataSlot::RunningHandleOfThisThread() const
{
    // A waiting request runs on the manager's thread; its progress is not
    // the queued job's.
    if (std::this_thread::get_id() != m_WorkerThreadId.load())
        return nullptr;
    std::lock_guard lock(m_JobLock);
    return m_RunningHandle;
}

// A question is logged as an error and dropped; the stored message keeps its previous type and
// text.
void TDataSlot::SetMessage(TMessageType _type, const QString& _text)
{
    if (_type == mtQuestion) {
        // Only the GUI may ask; a worker cannot wait for an answer.
        Log(ltError, QStringLiteral("SetMessage (DataSlot)"), QStringLiteral("The question is prohibited!"));
        return;
    }
    std::lock_guard lock(m_TextLock);
    m_MessageType = _type;
    m_MessageText = DetachedCopy(_text);
}

// Stops at the first refused body. m_RefusedInJob then keeps SetFailureMessage from replacing this
// more precise message.
bool TDataSlot::CheckPropertyRequests(const QStringList& _bodies, bool _write)
{
    for (const QString& body : _bodies) {
        if (const auto fault = CheckPropertyRequest(body, _write)) {
            Log(ltError, QStringLiteral("Run (DataSlot)"), QStringLiteral("Request refused, ") + *fault);
            SetMessage(mtError, Tr(Texts::InvalidPropertyRequest).replace(QStringLiteral("%s"), *fault));
            m_RefusedInJob.store(true);
            return false;
        }
    }
    return true;
}

void TDataSlot::SetFailureMessage(const QString& _text)
{
    if (!m_RefusedInJob.load())
        SetMessage(mtError, _text);
}

// A waiting request never touches the queue state, so the queued job it interrupted still counts
// as running.
void TDataSlot::ClearJob(const TJob& _job)
{
    if (_job.IsWaitingRequest)
        return;
    {
        std::lock_guard lock(m_JobLock);
        m_Running = false;
        m_RunningHandle.reset();
        // m_HasJob falls only when the queue is empty too; WaitIdle and the idle loop read it.
        m_HasJob.store(!m_Queue.empty());
    }
    m_ProgressbarTransferMode.store(tmNone);
    NotifyState();
}

// Time-outs by link: none 3000/3000/1000 ms, USB 20000/20000/1000 ms, any other 60000/60000/90000
// ms (table, other, waiting request). If binding fails, the previous values stay.
void TDataSlot::BindAndSetTimeOuts()
{
    if (!BindChannel())
        return;
    const auto channel = Channel();
    const auto connector = channel ? channel->Connector() : nullptr;
    if (!connector) {
        m_TimeOutInMsTable.store(3000);
        m_TimeOutInMsOther.store(3000);
        m_TimeOutWaitingRequest.store(1000);
    } else if (connector->Kind() == ckUSB) {
        m_TimeOutInMsTable.store(20000);
        m_TimeOutInMsOther.store(20000);
        m_TimeOutWaitingRequest.store(1000);
    } else {
        m_TimeOutInMsTable.store(60000);
        m_TimeOutInMsOther.store(60000);
        m_TimeOutWaitingRequest.store(90000);
    }
}

TDataSlot::TRunStatus TDataSlot::Run(
    bool _waitingRequestJob, const QString& _line, QString& _reply, bool _keepWaiting, bool _shortTimeOut)
{
    const QString sender = QStringLiteral("Run (DataSlot)");
    // Either kind of request gives the channel up to a waiting request; the
    // handler decides from rsPreempted whether its step is tried again (reads)
    // or the job fails (writes), which is what keep-waiting used to choose.
    static_cast<void>(_keepWaiting);
    // The reply is empty on every path but success.
    _reply.clear();
    if (const auto fault = CheckRequestLine(_line)) {
        Log(ltError, sender, QStringLiteral("Request refused, ") + *fault);
        SetMessage(mtError, Tr(Texts::InvalidRequestCharacter).replace(QStringLiteral("%s"), *fault));
        m_RefusedInJob.store(true);
        return rsRefused;
    }
    // A queued request yields before it takes the channel, so nothing is written while a waiting
    // request is pending.
    if (!_waitingRequestJob && m_WaitingRequest.load())
        return rsPreempted;

    // AcquireChannel overwrites this with rsCancelled or rsPreempted when it refuses.
    TRunStatus refusal = rsFailure;
    if (!AcquireChannel(_waitingRequestJob, refusal))
        return refusal;
    // The channel goes back on every way out, exceptions included.
    struct TRelease
    {
        TDataSlot* Slot;
        ~TRelease() { Slot->ReleaseChannel(); }
    } release { this };

    try {
        BindAndSetTimeOuts();
        QString key;
        int timeOut = m_TimeOutInMsTable.load();
        // Property requests use the other time-out; a waiting request overrides both just below.
        if (_line.contains(c_PropPrefix)) {
            timeOut = m_TimeOutInMsOther.load();
            const qsizetype question = _line.indexOf(u'?');
            if (question >= 8)
                key = _line.mid(8, question - 8);
        }
        if (m_WaitingRequest.load())
            timeOut = m_TimeOutWaitingRequest.load();
        Log(ltDebug, sender, QStringLiteral("Run -> %1\r\n <- (timeOut = %2 ms)").arg(_line).arg(timeOut));

        const auto channel = Channel();
        // The long form multiplies by 100: 60000 ms gives 6,000,000 ms (100 minutes), while the
        // short form gives 60 s. The divisor applies before the factor.
        const auto span = ScaledMs(timeOut) * (_shortTimeOut ? 1 : 100);
        const auto deadline = Clock::now() + span;
        if (channel)
            channel->Write(_line + c_Crlf);

        QString frame;
        bool answered = false;
        TRunStatus status = rsFailure;
        for (;;) {
            if (m_Cancel.load() || m_DoTerminateThread.load()) {
                status = rsCancelled;
                break;
            }
            // An answer already received counts even when a waiting request
            // came meanwhile: a link that fails right after answering (a
            // restart) delivers the answer before it reports the failure.
            QString candidate;
            if (channel && channel->Read(candidate)) {
                const bool isError = candidate.contains(QStringLiteral("#ERROR#"));
                // A frame that is neither an error nor carries the key is dropped and the next one
                // is read, so stale answers cannot be taken as this reply.
                if (isError || ReplyCarriesKey(candidate, key)) {
                    frame = candidate;
                    answered = true;
                    status = isError ? rsFailure : rsSuccess;
                    break;
                }
                continue; // an answer to some earlier request
            }
            // Tested only after the read, so an answer already waiting still wins over the
            // preemption.
            if (!_waitingRequestJob && m_WaitingRequest.load()) {
                status = rsPreempted;
                break;
            }
            // The connection manager's own request has nobody to wait for on a failed link; it
            // gives up so that the manager can open the link again. A queued job is not ended
            // here: the manager pauses it and it goes on over the new link.
            if (_waitingRequestJob && channel) {
                if (const std::shared_ptr<TConnector> connector = channel->Connector();
                    connector && connector->LinkFailed()) {
                    Log(ltDebug, sender, QStringLiteral("The link failed; no answer will come."));
                    break;
                }
            }
            if (Clock::now() >= deadline)
                break;
            // Blocks until input or the deadline. Without a channel, it waits on the state
            // instead, so a cancel, stop or waiting request still ends the wait.
            if (channel) {
                channel->WaitForInput(deadline);
            } else {
                std::unique_lock lock(m_StateLock);
                m_StateChanged.wait_until(lock, deadline, [this] {
                    return m_Cancel.load() || m_DoTerminateThread.load() || m_WaitingRequest.load();
                });
            }
        }
        // Logged only for property requests, the only ones with a key.
        if (!key.isEmpty())
            Log(ltDebug, sender,
                QStringLiteral("*prop= %1 res= %2 pos= %3 (%4)")
                    .arg(key, frame)
                    .arg(frame.indexOf(key) + 1)
                    .arg(BoolText(answered && status == rsSuccess)));
        // A success reply has its LF characters removed.
        if (status == rsSuccess)
            _reply = frame.remove(u'\n');
        Log(ltDebug, sender,
            QStringLiteral("Run -> %1 result= %2, value=%3")
                .arg(_line, BoolText(status == rsSuccess), _reply));
        return status;
    } catch (const std::exception& e) {
        const auto channel = Channel();
        const auto connector = channel ? channel->Connector() : nullptr;
        Log(ltError, sender,
            QStringLiteral("(%1) %2\r\n")
                .arg(connector ? connector->Name() : QString(), QString::fromUtf8(e.what())));
        return rsFailure;
    }
}

// The checks run in order: cancel or stop beats everything, preemption applies only to queued
// requests, and only then is the channel taken. ReleaseChannel and every NotifyState wake the
// wait.
bool TDataSlot::AcquireChannel(bool _waitingRequestJob, TRunStatus& _status)
{
    // A queued request waits for the channel only while no waiting request
    // wants it; the waiting request waits its turn, which comes as soon as the
    // queued request in flight notices it and gives the channel back.
    std::unique_lock lock(m_StateLock);
    for (;;) {
        if (m_Cancel.load() || m_DoTerminateThread.load()) {
            _status = rsCancelled;
            return false;
        }
        if (!_waitingRequestJob && m_WaitingRequest.load()) {
            _status = rsPreempted;
            return false;
        }
        if (!m_ChannelOwned) {
            m_ChannelOwned = true;
            return true;
        }
        m_StateChanged.wait(lock);
    }
}

// The notify follows the unlock; the woken AcquireChannel tests m_ChannelOwned again under the
// lock.
void TDataSlot::ReleaseChannel()
{
    {
        std::lock_guard lock(m_StateLock);
        m_ChannelOwned = false;
    }
    m_StateChanged.notify_all();
}

// Only a queued request waits here, and only while a waiting request is pending; a waiting request
// passes straight through.
void TDataSlot::Pause(bool _waitingRequestJob)
{
    const QString sender = QStringLiteral("Waiting (DataSlot)");
    Log(ltDebug, sender, QStringLiteral("begin"));
    bool hadToWait = false;
    if (!_waitingRequestJob) {
        std::unique_lock lock(m_StateLock);
        while (m_WaitingRequest.load() && !m_Cancel.load() && !m_DoTerminateThread.load()) {
            hadToWait = true;
            m_StateChanged.wait(lock);
        }
    }
    const bool disconnecting = Context() && Context()->IsDisconnecting();
    // Frames are drained only after a real wait: first a 500 ms sleep, then reads 10 ms apart
    // until the channel is empty. A cancel or stop ends the drain at once.
    if (hadToWait && !m_Cancel.load() && !disconnecting) {
        Log(ltDebug, sender, QStringLiteral("sleep"));
        // Late answers to the waiting request may still be on their way.
        if (SleepInterruptible(std::chrono::milliseconds(500))) {
            if (const auto channel = Channel()) {
                QString frame;
                while (channel->Read(frame)) {
                    Log(ltDebug, sender, QStringLiteral("clear: ") + frame);
                    if (!SleepInterruptible(std::chrono::milliseconds(10)))
                        break;
                }
            }
        }
    }
    Log(ltDebug, sender, QStringLiteral("end"));
}

// A cancel overrides success: if _succeeded is true but m_Cancel is set, the outcome is
// joCancelled. ForcedCallback runs the success callback on failure too. The result text is stored
// only for that callback.
void TDataSlot::Finish(const TJob& _job, bool _succeeded, const QString& _resultText, bool _skipWhenCancelled)
{
    const bool cancelled = m_Cancel.load();
    const bool succeeded = _succeeded && !cancelled;
    const TJobOutcome outcome = cancelled ? joCancelled : (succeeded ? joSucceeded : joFailed);
    m_LastOutcome.store(outcome);
    TCallbackProcedure callback;
    // Without _skipWhenCancelled, a waiting request still gets its callbacks when cancelled, while
    // a queued job does not.
    const bool mayCall = _skipWhenCancelled ? !cancelled : (!cancelled || _job.IsWaitingRequest);
    if (mayCall) {
        if ((succeeded || _job.ForcedCallback) && _job.CallbackProcedure) {
            SetResultText(_resultText);
            callback = _job.CallbackProcedure;
        } else if (!succeeded && _job.CallbackProcedureCaseOfFailure) {
            callback = _job.CallbackProcedureCaseOfFailure;
        }
    }
    TJobHandle::TPtr handle;
    // A waiting request has no handle, so its outcome report carries none.
    if (!_job.IsWaitingRequest) {
        std::lock_guard lock(m_JobLock);
        handle = m_RunningHandle;
    }
    // The error text is read before ClearJob, while the message is still this job's.
    const QString error = outcome == joFailed && MessageType() == mtError ? MessageText() : QString();
    // ClearJob resets m_Running, which Execute reads after the handler returns to tell a finished
    // job from one that ended without Finish.
    ClearJob(_job);
    // The tables take the result before the submitter hears of the outcome.
    if (callback)
        TGuiCall::Synchronize(callback, &m_DoTerminateThread);
    // The worker's last reference goes with the report.
    TJobHandle::PostOutcome(std::move(handle), outcome, _resultText, error);
}

// The worker blocks until the callback has run on the GUI thread; an empty callback leaves the
// result text unchanged.
void TDataSlot::RunCallback(const TCallbackProcedure& _callback, const QString& _resultText)
{
    if (!_callback)
        return;
    SetResultText(_resultText);
    TGuiCall::Synchronize(_callback, &m_DoTerminateThread);
}

// m_WaitingRequest is raised here but not cleared. m_WaitingOperationProgress keeps Execute from
// taking a cancel while this request runs.
TJobOutcome TDataSlot::ExecuteJob(const TJob& _job, bool _waitingRequest)
{
    if (_waitingRequest) {
        // The queued request in flight notices this at once (the wake) and
        // hands the channel over when its request returns.
        m_WaitingRequest.store(true);
        WakeAll();
        m_WaitingOperationProgress.store(true);
    }
    TJob job = _job;
    job.IsWaitingRequest = _waitingRequest;
    // Reset so that a handler that never calls Finish yields joNone.
    m_LastOutcome.store(joNone);
    ExecuteHandler(job);
    const TJobOutcome outcome = m_LastOutcome.load();
    if (_waitingRequest) {
        m_WaitingOperationProgress.store(false);
        WakeAll();
    }
    return outcome;
}

void TDataSlot::ExecuteHandler(TJob& _job)
{
    // The refusal flag is cleared per job, so an earlier job's refused line does not hide this
    // job's failure message.
    m_RefusedInJob.store(false);
    try {
        const auto handler = m_Handlers.find(_job.JobType);
        if (handler != m_Handlers.end()) {
            handler->second->Execute(*this, _job);
        } else if (_job.JobType == jtNone) {
            Finish(_job, true, QString(), false);
        } else {
            // Jobs of later features; until then a clear failure, never a hang.
            Log(ltError, QStringLiteral("Execute (DataSlot)"),
                QStringLiteral("Job type %1 is not supported").arg(int(_job.JobType)));
            Finish(_job, false, QString(), false);
        }
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("Execute (DataSlot)"), QString::fromUtf8(e.what()) + c_Crlf);
        ClearProgress(false);
        Finish(_job, false, QString(), false);
    }
}

void TDataSlot::Execute()
{
    const QString sender = QStringLiteral("Execute (DataSlot)");
    // Progress and item counts reach a handle only from this thread (RunningHandleOfThisThread).
    m_WorkerThreadId.store(std::this_thread::get_id());
    while (!m_DoTerminateThread.load()) {
        try {
            // A cancel is taken between jobs: it ended the job that ran and
            // dropped the queue; jobs submitted since run normally. A cancel
            // aimed at a waiting request in progress is left to it.
            if (!m_WaitingOperationProgress.load() && m_Cancel.exchange(false)) {
                m_ProgressbarTransferMode.store(tmNone);
                NotifyState();
            }
            // Time-outs are refreshed each turn, so a changed connector is picked up before the
            // next job.
            BindAndSetTimeOuts();
            TQueuedJob next;
            bool haveJob = false;
            {
                std::lock_guard lock(m_JobLock);
                if (!m_Queue.empty()) {
                    next = std::move(m_Queue.front());
                    m_Queue.pop_front();
                    m_Running = true;
                    // The handle moves out of the queue entry. m_Running stays true until
                    // ClearJob, which is called from Finish.
                    m_RunningHandle = std::move(next.Handle);
                    m_RunningSerial = next.Serial;
                    haveJob = true;
                }
            }
            if (haveJob) {
                m_LastOutcome.store(joNone);
                ExecuteHandler(next.Job);
                bool unfinished = false;
                {
                    std::lock_guard lock(m_JobLock);
                    unfinished = m_Running;
                }
                if (unfinished) {
                    // Every handler finishes its job; one that did not still ends.
                    Log(ltError, sender, QStringLiteral("The job ended without an outcome."));
                    Finish(next.Job, false, QString(), false);
                }
            } else {
                // Idle: nothing to do until a job, a cancel or a stop arrives.
                std::unique_lock lock(m_StateLock);
                // The predicate matches the wake reasons. A cancel that belongs to a waiting
                // request in progress does not end the idle wait.
                m_StateChanged.wait(lock, [this] {
                    return m_HasJob.load() || (m_Cancel.load() && !m_WaitingOperationProgress.load())
                        || m_DoTerminateThread.load();
                });
            }
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
        }
    }
}
