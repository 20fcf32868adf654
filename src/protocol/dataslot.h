#pragma once

#include "core/connectionmode.h"
#include "core/slot.h"
#include "protocol/job.h"
#include "protocol/jobhandle.h"
#include "protocol/jobhandler.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// Everything the tool asks of the module goes through this worker. It owns the
// data channel and executes the queued jobs one at a time, in the order they
// were submitted; the connection manager runs its sequences as waiting
// requests on its own thread, which take the channel between two requests of
// the queued job.
class TDataSlot : public TSlot
{
public:
    static constexpr uint16_t c_ChannelIndex = 6;
    using Clock = std::chrono::steady_clock;

    enum TRunStatus : uint8_t {
        rsSuccess,
        rsFailure,
        rsCancelled,
        // A waiting request took the channel: the step is tried again after the pause.
        rsPreempted,
        // The request line was refused before anything was sent.
        rsRefused
    };

    struct TProgress
    {
        TTransferMode Mode = tmNone;
        int Max = 0;
        int Position = 0;
        bool CancelEnabled = false;
        QString Text;
    };

    explicit TDataSlot(const TConnectionContext* _context);
    ~TDataSlot() override;

    // Queues the job behind the others and returns at once; never fails. The
    // handle reports on the caller's thread (a thread without an event loop
    // gets a handle that reports on the GUI thread).
    TJobHandle::TPtr Submit(const TJob& _job);
    // Runs the job on the caller's thread (the connection manager's) as a
    // waiting request.
    TJobOutcome ExecuteJob(const TJob& _job, bool _waitingRequest);

    // A job is queued or running.
    bool HasJob() const { return m_HasJob.load(); }
    // Waits until no job is queued or running and no cancel is pending, at
    // most until _deadline; wakes on stop. Not for the GUI thread.
    bool WaitIdle(Clock::time_point _deadline);
    // Waits until a pending cancel has been taken by the worker loop.
    bool WaitCancelTaken(Clock::time_point _deadline);

    bool Cancel() const { return m_Cancel.load(); }
    // The progress dialog's cancel: stops the running job between two
    // requests and drops every queued one.
    void SetCancel(bool _value);
    // Cancels one job, queued or running (TJobHandle::Cancel).
    void CancelJob(uint64_t _serial);

    // Takes the result of the last job and clears it (job callbacks).
    QString ResultText();
    void SetResultText(const QString& _text);
    TJobOutcome LastOutcome() const { return m_LastOutcome.load(); }

    TMessageType MessageType() const;
    QString MessageText() const;
    void SetMessageType(TMessageType _type);
    TProgress Progress() const;

    bool WaitingRequest() const { return m_WaitingRequest.load(); }
    void SetWaitingRequest(bool _value);
    bool WaitingOperationProgress() const { return m_WaitingOperationProgress.load(); }

    int TimeOutInMsTable() const { return m_TimeOutInMsTable.load(); }
    int TimeOutInMsOther() const { return m_TimeOutInMsOther.load(); }
    int TimeOutWaitingRequest() const { return m_TimeOutWaitingRequest.load(); }
    // Tests shrink every time-out by this divisor; the program keeps 1.
    void SetTimeOutDivisor(int _divisor) { m_TimeOutDivisor.store(_divisor < 1 ? 1 : _divisor); }

    // --- What the job handlers use (worker's or manager's thread) ---

    // The request/response primitive. _line is the request without CR LF.
    TRunStatus Run(bool _waitingRequestJob, const QString& _line, QString& _reply, bool _keepWaiting,
        bool _shortTimeOut);
    // After each request: a queued request waits here while a waiting request
    // runs, then drains late answers.
    void Pause(bool _waitingRequestJob);
    // A property read of a fixed conversation: a read preempted by a waiting
    // request is tried again after the pause.
    TRunStatus ReadProperty(bool _waitingRequestJob, const QString& _key, QString& _reply);
    bool GetRecordCount(bool _waitingRequestJob, const QString& _table, int& _count, int& _max,
        const QString& _filter, TRunStatus* _status = nullptr);
    TRunStatus AddRecord(bool _waitingRequestJob, const QString& _table, const QString& _columns);
    TRunStatus ModifyRecord(
        bool _waitingRequestJob, const QString& _table, const QString& _key, const QString& _columns);
    TRunStatus DeleteRecord(bool _waitingRequestJob, const QString& _table, const QString& _key);
    TRunStatus ResetTable(bool _waitingRequestJob, const QString& _table);

    bool IsCancelled() const { return m_Cancel.load(); }
    // A pause the module sees, up to _until; ends early on cancel or stop (false then).
    bool PauseUntil(Clock::time_point _until);
    // Waits, at most _limit (scaled as the time-outs are), until the link is
    // lost (a restart of the module), a cancel or a stop; true for a lost link.
    bool WaitLinkLost(std::chrono::milliseconds _limit);
    TConnectionMode ConnectionMode() const;
    void SetProgress(TTransferMode _mode, const QString& _text, bool _silent, bool _cancelEnabled,
        int _position, int _max);
    void SetPosition(int _position, bool _silent);
    // How many items of the queued job have been carried out, for its handle
    // (also in silent mode): whoever submitted a write can tell which
    // properties reached the module before it failed.
    void SetItemsDone(int _count);
    void ClearProgress(bool _silent);
    void SetMessage(TMessageType _type, const QString& _text);
    // Property request bodies are checked, all of them, before the first is
    // sent; false (with the job's message set) when one is refused.
    bool CheckPropertyRequests(const QStringList& _bodies, bool _write);
    // The job's own failure message, unless a refused line already explained it.
    void SetFailureMessage(const QString& _text);
    // Ends the job: runs its callback by the finishing rules on the GUI thread
    // and reports the outcome to its handle. _skipWhenCancelled also skips the
    // callbacks of a cancelled waiting request (table jobs).
    void Finish(const TJob& _job, bool _succeeded, const QString& _resultText, bool _skipWhenCancelled);
    // Hands a part of the result over before the job ends (a page of a download): the callback
    // runs on the GUI thread with _resultText as the result, while the worker waits.
    void RunCallback(const TCallbackProcedure& _callback, const QString& _resultText);

protected:
    void Execute() override;
    void WakeAll() override;

private:
    struct TQueuedJob
    {
        TJob Job;
        TJobHandle::TPtr Handle;
        uint64_t Serial = 0;
    };

    void ExecuteHandler(TJob& _job);
    void BindAndSetTimeOuts();
    std::chrono::milliseconds ScaledMs(int _ms) const;
    bool SleepInterruptible(std::chrono::milliseconds _duration);
    // Takes the channel for one request; false when the request must not run
    // (cancel, stop, or a waiting request for a queued one).
    bool AcquireChannel(bool _waitingRequestJob, TRunStatus& _status);
    void ReleaseChannel();
    void DropQueue();
    void NotifyState();
    void ClearJob(const TJob& _job);
    // The handle of the queued job when called on the worker's own thread.
    TJobHandle::TPtr RunningHandleOfThisThread() const;

    const TJobHandlers m_Handlers;

    // The queue; the running job stays in m_Running until it has finished.
    mutable std::mutex m_JobLock;
    std::deque<TQueuedJob> m_Queue;
    TJobHandle::TPtr m_RunningHandle;
    bool m_Running = false;
    uint64_t m_RunningSerial = 0;
    std::atomic<std::thread::id> m_WorkerThreadId {};
    uint64_t m_NextSerial = 0;
    std::atomic<bool> m_HasJob { false };

    std::atomic<bool> m_Cancel { false };
    std::atomic<int> m_TimeOutInMsTable { 3000 };
    std::atomic<int> m_TimeOutInMsOther { 3000 };
    std::atomic<int> m_TimeOutWaitingRequest { 1000 };
    std::atomic<int> m_TimeOutDivisor { 1 };

    mutable std::mutex m_TextLock; // message, progress text, result
    TMessageType m_MessageType = mtNone;
    QString m_MessageText;
    QString m_ProgressbarText;
    QString m_ResultText;
    std::atomic<uint8_t> m_ProgressbarTransferMode { tmNone };
    std::atomic<int> m_ProgressbarMax { 0 };
    std::atomic<int> m_ProgressbarPosition { 0 };
    std::atomic<bool> m_ProgressbarCancelButtonIsEnabled { false };
    std::atomic<TJobOutcome> m_LastOutcome { joNone };
    // Set when a refused request line produced its own message in this job.
    std::atomic<bool> m_RefusedInJob { false };

    std::atomic<bool> m_WaitingRequest { false };
    std::atomic<bool> m_WaitingOperationProgress { false };

    // Wakes the worker loop, the pauses, the channel hand-over and WaitIdle:
    // job queued or ended, cancel, waiting request set or cleared, stop.
    std::mutex m_StateLock;
    std::condition_variable m_StateChanged;
    // One request owns the channel at a time (guarded by m_StateLock).
    bool m_ChannelOwned = false;
};

extern TDataSlot* g_DataSlot;
