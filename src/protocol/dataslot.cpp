#include "protocol/dataslot.h"

#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/connectioncontext.h"
#include "core/connector.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "protocol/requestline.h"

#include <exception>

TDataSlot* g_DataSlot = nullptr;

namespace {
using Clock = std::chrono::steady_clock;
const QString c_Crlf = QStringLiteral("\r\n");
const QString c_PropPrefix = QStringLiteral("PROP =>");
QString BoolText(bool _value)
{
    return _value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

TDataSlot::TDataSlot(const TConnectionContext* _context)
    : TSlot(c_ChannelIndex, smData, _context)
{ }

TDataSlot::~TDataSlot()
{
    Stop();
}

void TDataSlot::WakeAll()
{
    TSlot::WakeAll();
    {
        std::lock_guard lock(m_StateLock);
    }
    m_StateChanged.notify_all();
}

std::chrono::milliseconds TDataSlot::ScaledMs(int _ms) const
{
    return std::chrono::milliseconds(_ms / m_TimeOutDivisor.load());
}

bool TDataSlot::SleepInterruptible(std::chrono::milliseconds _duration)
{
    std::unique_lock lock(m_StateLock);
    return !m_StateChanged.wait_for(
        lock, _duration, [this] { return m_Cancel.load() || m_DoTerminateThread.load(); });
}

bool TDataSlot::CreateJob(const TJob& _job)
{
    {
        std::lock_guard lock(m_JobLock);
        if (m_HasJob.load())
            return false;
        m_Job = _job;
        // The worker's copy shares no text with the submitter's.
        m_Job.Table = DetachedCopy(_job.Table);
        m_Job.Filter = DetachedCopy(_job.Filter);
        m_Job.Todo = DetachedCopy(_job.Todo);
        m_Job.ProgressbarText = DetachedCopy(_job.ProgressbarText);
        m_Job.NoWaitJob = false;
        ++m_JobSerial;
        m_HasJob.store(true);
    }
    WakeAll();
    return true;
}

void TDataSlot::SetCancel(bool _value)
{
    m_Cancel.store(_value);
    if (_value)
        WakeAll();
}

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
}

void TDataSlot::SetPosition(int _position, bool _silent)
{
    if (!_silent)
        m_ProgressbarPosition.store(_position);
}

void TDataSlot::ClearProgress(bool _silent)
{
    if (!_silent)
        m_ProgressbarTransferMode.store(tmNone);
}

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

void TDataSlot::SetFailureMessage(const QString& _text)
{
    if (!m_RefusedInJob.load())
        SetMessage(mtError, _text);
}

void TDataSlot::ClearJob(const TJob& _job)
{
    if (_job.NoWaitJob)
        return;
    {
        // Only the job that ran is cleared: one queued meanwhile (by a
        // callback, say) stays.
        std::lock_guard lock(m_JobLock);
        if (m_JobSerial == m_RunningSerial && m_HasJob.load()) {
            m_Job = TJob();
            m_HasJob.store(false);
        }
    }
    m_ProgressbarTransferMode.store(tmNone);
}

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
    _reply.clear();
    if (const auto fault = CheckRequestLine(_line)) {
        Log(ltError, sender, QStringLiteral("Request refused, ") + *fault);
        SetMessage(mtError, Tr(Texts::InvalidRequestCharacter).replace(QStringLiteral("%s"), *fault));
        m_RefusedInJob.store(true);
        return rsRefused;
    }
    if (!_waitingRequestJob && m_WaitingRequest.load())
        return rsPreempted;

    std::unique_lock requestLock(m_RequestLock, std::defer_lock);
    // A queued request waits for the channel only while no waiting request
    // wants it; the waiting request simply waits its turn.
    while (!requestLock.try_lock()) {
        if (m_Cancel.load() || m_DoTerminateThread.load())
            return rsCancelled;
        if (!_waitingRequestJob && m_WaitingRequest.load())
            return rsPreempted;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    try {
        BindAndSetTimeOuts();
        QString key;
        int timeOut = m_TimeOutInMsTable.load();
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
            if (!_waitingRequestJob && m_WaitingRequest.load()) {
                status = rsPreempted;
                break;
            }
            QString candidate;
            if (channel && channel->Read(candidate)) {
                const bool isError = candidate.contains(QStringLiteral("#ERROR#"));
                if (isError || ReplyCarriesKey(candidate, key)) {
                    frame = candidate;
                    answered = true;
                    status = isError ? rsFailure : rsSuccess;
                    break;
                }
                continue; // an answer to some earlier request
            }
            if (Clock::now() >= deadline)
                break;
            if (channel) {
                channel->WaitForInput(deadline);
            } else {
                std::unique_lock lock(m_StateLock);
                m_StateChanged.wait_until(lock, deadline, [this] {
                    return m_Cancel.load() || m_DoTerminateThread.load() || m_WaitingRequest.load();
                });
            }
        }
        if (!key.isEmpty())
            Log(ltDebug, sender,
                QStringLiteral("*prop= %1 res= %2 pos= %3 (%4)")
                    .arg(key, frame)
                    .arg(frame.indexOf(key) + 1)
                    .arg(BoolText(answered && status == rsSuccess)));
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

void TDataSlot::Finish(const TJob& _job, bool _succeeded, const QString& _resultText, bool _skipWhenCancelled)
{
    const bool cancelled = m_Cancel.load();
    const bool succeeded = _succeeded && !cancelled;
    m_LastOutcome.store(cancelled ? joCancelled : (succeeded ? joSucceeded : joFailed));
    TCallbackProcedure callback;
    const bool mayCall = _skipWhenCancelled ? !cancelled : (!cancelled || _job.NoWaitJob);
    if (mayCall) {
        if ((succeeded || _job.ForcedCallback) && _job.CallbackProcedure) {
            SetResultText(_resultText);
            callback = _job.CallbackProcedure;
        } else if (!succeeded && _job.CallbackProcedureCaseOfFailure) {
            callback = _job.CallbackProcedureCaseOfFailure;
        }
    }
    ClearJob(_job);
    if (callback)
        TGuiCall::Synchronize(callback, &m_DoTerminateThread);
}

TJobOutcome TDataSlot::ExecuteJob(const TJob& _job, bool _waitingRequest)
{
    if (_waitingRequest) {
        m_WaitingRequest.store(true);
        WakeAll();
        // Lets a queued request in flight notice the waiting request.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_WaitingOperationProgress.store(true);
    }
    TJob job = _job;
    job.NoWaitJob = _waitingRequest;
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
    m_RefusedInJob.store(false);
    try {
        switch (_job.JobType) {
        case jtNone:
            ClearJob(_job);
            break;
        case jtRead:
            ReadModuleProperties(_job);
            break;
        case jtWrite:
            WriteModuleProperties(_job);
            break;
        case jtSelect:
            SelectRecords(_job);
            break;
        case jtReset:
            ResetTables(_job);
            break;
        case jtMultiTodo:
            DoMultiTodos(_job);
            break;
        case jtCheckPassword:
            CheckPassword(_job);
            break;
        case jtFcfgChecking:
            FcfgChecking(_job);
            break;
        default:
            // Jobs of later features; until then a clear failure, never a hang.
            Log(ltError, QStringLiteral("Execute (DataSlot)"),
                QStringLiteral("Job type %1 is not supported").arg(int(_job.JobType)));
            Finish(_job, false, QString(), false);
            break;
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
    // m_HasJob is not cleared here: a job queued before the thread started
    // would be lost.
    while (!m_DoTerminateThread.load()) {
        try {
            BindAndSetTimeOuts();
            TJob job;
            bool haveJob = false;
            {
                std::lock_guard lock(m_JobLock);
                if (m_HasJob.load()) {
                    job = m_Job;
                    m_RunningSerial = m_JobSerial;
                    haveJob = true;
                }
            }
            if (haveJob) {
                m_LastOutcome.store(joNone);
                ExecuteHandler(job);
            } else {
                // Idle: nothing to do until a job, a cancel or a stop arrives.
                std::unique_lock lock(m_StateLock);
                m_StateChanged.wait_for(lock, std::chrono::seconds(1), [this] {
                    return m_HasJob.load() || (m_Cancel.load() && !m_WaitingOperationProgress.load())
                        || m_DoTerminateThread.load();
                });
            }
            // A cancel aimed at a waiting request in progress is left to it.
            if (!m_WaitingOperationProgress.load() && m_Cancel.exchange(false)) {
                std::lock_guard lock(m_JobLock);
                // A job cancelled while queued is discarded.
                if (m_HasJob.load() && (haveJob ? m_JobSerial == m_RunningSerial : true)) {
                    m_Job = TJob();
                    m_HasJob.store(false);
                }
                m_ProgressbarTransferMode.store(tmNone);
            }
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
        }
    }
}
