#pragma once

#include "core/connectionmode.h"
#include "core/slot.h"
#include "protocol/job.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// Everything the tool asks of the module goes through this worker. It owns the
// data channel and executes one queued job at a time; the connection manager
// runs its sequences as waiting requests on its own thread, which take the
// channel between two requests of the queued job.
class TDataSlot : public TSlot
{
public:
    static constexpr uint16_t c_ChannelIndex = 6;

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

    // Queues a job when none is queued; never waits.
    bool CreateJob(const TJob& _job);
    // Runs the job on the caller's thread (the connection manager's).
    TJobOutcome ExecuteJob(const TJob& _job, bool _waitingRequest);

    bool HasJob() const { return m_HasJob.load(); }
    bool Cancel() const { return m_Cancel.load(); }
    void SetCancel(bool _value);
    // Takes the result of the last job and clears it.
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

    // The request/response primitive. _line is the request without CR LF.
    TRunStatus Run(bool _waitingRequestJob, const QString& _line, QString& _reply, bool _keepWaiting,
        bool _shortTimeOut);

protected:
    void Execute() override;
    void WakeAll() override;

private:
    void ExecuteHandler(TJob& _job);
    void BindAndSetTimeOuts();
    std::chrono::milliseconds ScaledMs(int _ms) const;
    bool SleepInterruptible(std::chrono::milliseconds _duration);

    // Helpers every handler uses.
    void SetProgress(TTransferMode _mode, const QString& _text, bool _silent, bool _cancelEnabled,
        int _position, int _max);
    void SetPosition(int _position, bool _silent);
    void ClearProgress(bool _silent);
    void SetMessage(TMessageType _type, const QString& _text);
    // The job's own failure message, unless a refused line already explained it.
    void SetFailureMessage(const QString& _text);
    void ClearJob(const TJob& _job);
    void Pause(bool _waitingRequestJob);
    // Runs the job's callback by the finishing rules; _skipWhenCancelled also
    // skips the callbacks of a cancelled waiting request (table jobs).
    void Finish(const TJob& _job, bool _succeeded, const QString& _resultText, bool _skipWhenCancelled);

    // Property jobs.
    void ReadModuleProperties(TJob& _job);
    void WriteModuleProperties(TJob& _job);

    // Table jobs and commands.
    bool GetRecordCount(bool _waitingRequestJob, const QString& _table, int& _count, int& _max,
        const QString& _filter, TRunStatus* _status = nullptr);
    TRunStatus AddRecord(bool _waitingRequestJob, const QString& _table, const QString& _columns);
    TRunStatus ModifyRecord(
        bool _waitingRequestJob, const QString& _table, const QString& _key, const QString& _columns);
    TRunStatus DeleteRecord(bool _waitingRequestJob, const QString& _table, const QString& _key);
    TRunStatus ResetTable(bool _waitingRequestJob, const QString& _table);
    void SelectRecords(TJob& _job);
    void ResetTables(TJob& _job);
    void DoMultiTodos(TJob& _job);

    // Password check and configuration lock.
    void CheckPassword(TJob& _job);
    void FcfgChecking(TJob& _job);
    // A property read of a fixed conversation: a read preempted by a waiting
    // request is tried again after the pause.
    TRunStatus ReadProperty(bool _waitingRequestJob, const QString& _key, QString& _reply);

    // The queued job; m_JobSerial tells a job from the one queued after it.
    mutable std::mutex m_JobLock;
    TJob m_Job;
    uint64_t m_JobSerial = 0;
    uint64_t m_RunningSerial = 0;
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
    // One request owns the channel at a time.
    std::mutex m_RequestLock;

    // Wakes the worker loop and pauses: job queued, cancel, waiting request
    // cleared, stop.
    std::mutex m_StateLock;
    std::condition_variable m_StateChanged;
};

extern TDataSlot* g_DataSlot;
