#pragma once

#include "protocol/job.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class TDataSlot;

// One submitted job, as its submitter sees it (the QModbusReply pattern). It
// lives on the submitter's thread, and the worker reports to it only through
// queued calls, so every signal arrives on that thread in order: progress
// any number of times, then exactly one of finished, failed or cancelled,
// then ended. The job's own callbacks (which store results in the tables)
// have run by the time finished or failed arrives.
class TJobHandle : public QObject
{
    Q_OBJECT
public:
    using TPtr = std::shared_ptr<TJobHandle>;

    // Made on the submitter's thread; released there even when the worker
    // holds the last reference.
    static TPtr Make(TJobType _type, uint64_t _serial);

    TJobType Type() const { return m_Type; }
    uint64_t Serial() const { return m_Serial; }
    // joNone until ended has been emitted.
    TJobOutcome Outcome() const { return m_Outcome; }
    bool IsEnded() const { return m_Outcome != joNone; }
    QString ResultText() const { return m_ResultText; }
    // The worker's message for a failure, when it gave one.
    QString ErrorText() const { return m_ErrorText; }

    // The items of a property job the module has carried out (see
    // TDataSlot::SetItemsDone); final once ended has been emitted.
    int ItemsDone() const { return m_ItemsDone.load(); }
    void SetItemsDone(int _count) { m_ItemsDone.store(_count); }

    // Asks the worker to drop the job when it is still queued, or to stop it
    // between two requests when it runs. Any thread; the outcome still
    // arrives as a signal.
    void Cancel();
    bool CancelRequested() const { return m_CancelRequested.load(); }

    // Worker side: queued onto the handle's thread.
    static void PostProgress(const TPtr& _handle, int _position, int _max, const QString& _text);
    // Takes the caller's reference: the last one the worker held.
    static void PostOutcome(
        TPtr _handle, TJobOutcome _outcome, const QString& _resultText, const QString& _errorText);

    // Set by the worker that queued the job, so that Cancel can reach it.
    void SetWorker(TDataSlot* _slot) { m_Worker.store(_slot); }

Q_SIGNALS:
    void progress(int _position, int _max, const QString& _text);
    void finished();
    void failed(const QString& _message);
    void cancelled();
    void ended(TJobOutcome _outcome);

private:
    TJobHandle(TJobType _type, uint64_t _serial);

    const TJobType m_Type;
    const uint64_t m_Serial;
    // Read and written on the handle's thread only.
    TJobOutcome m_Outcome = joNone;
    QString m_ResultText;
    QString m_ErrorText;
    std::atomic<bool> m_CancelRequested { false };
    std::atomic<int> m_ItemsDone { 0 };
    std::atomic<TDataSlot*> m_Worker { nullptr };
    // The worker's reference between its outcome call and the call's run
    // (guarded by TGuiCall::PostLock).
    TPtr m_WorkerReference;
};

Q_DECLARE_METATYPE(TJobOutcome)
