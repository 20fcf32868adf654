// Switches the module's event notices on and downloads its queue of reported
// events, their transmissions and the other operations run for them.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/eventrequests.h"
#include "protocol/jobs/jobs.h"

namespace {
const QString c_Sender = QStringLiteral("Follow (DataSlot)");

class TFollowJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

// One execution: the connection manager may run a follow of its own (a waiting request) while the
// worker runs a queued one, so nothing of a run lives in the shared handler.
class TFollowRun
{
public:
    TFollowRun(TDataSlot& _slot, TJob& _job)
        : m_Slot(&_slot)
        , m_Job(&_job)
    { }
    void Run();

private:
    // One request, asked again when a waiting request took the channel.
    bool Ask(const QString& _line, QString& _reply, bool _shortTimeOut);
    bool SwitchNoticesOn();
    int QueueCount(int _filterCount, bool _all);
    void DownloadQueue(int _count);
    // Transmissions (EVENTS) or other operations (EVEXLOG), of every entry or
    // of the downloaded entries only.
    void DownloadLog(
        const QString& _table, const QString& _progressText, const TCallbackProcedure& _callback, bool _all);
    void DownloadLogOf(const QString& _table, const QString& _queueUid, const TCallbackProcedure& _callback);
    bool CountRows(const QString& _table, const QString& _filter, int& _count);
    void HandOver(const TCallbackProcedure& _callback, bool _pageOk, const QString& _page);

    TDataSlot* m_Slot = nullptr;
    TJob* m_Job = nullptr;
    TFollowPageSizes m_Sizes;
    bool m_Ok = true;
    QString m_QueueResult;
};

bool TFollowRun::Ask(const QString& _line, QString& _reply, bool _shortTimeOut)
{
    for (;;) {
        const TDataSlot::TRunStatus status
            = m_Slot->Run(m_Job->IsWaitingRequest, _line, _reply, true, _shortTimeOut);
        m_Slot->Pause(m_Job->IsWaitingRequest);
        if (status == TDataSlot::rsSuccess)
            return true;
        if (status != TDataSlot::rsPreempted || m_Slot->IsCancelled())
            return false;
    }
}

bool TFollowRun::SwitchNoticesOn()
{
    QString reply;
    if (!m_Job->Todo.isEmpty()) {
        if (!m_Slot->CheckPropertyRequests({ m_Job->Todo }, true))
            return false;
        if (!Ask(c_PropertyRequestPrefix + m_Job->Todo, reply, false))
            return false;
    }
    for (const QString& table : c_FollowedTables) {
        for (const QString& kind : c_ReportingKinds) {
            if (!Ask(ReportingSwitchRequest(table, kind, true), reply, false))
                return false;
        }
    }
    return true;
}

bool TFollowRun::CountRows(const QString& _table, const QString& _filter, int& _count)
{
    int max = 0;
    for (;;) {
        TDataSlot::TRunStatus status = TDataSlot::rsFailure;
        if (m_Slot->GetRecordCount(m_Job->IsWaitingRequest, _table, _count, max, _filter, &status))
            return true;
        if (status != TDataSlot::rsPreempted || m_Slot->IsCancelled())
            return false;
        m_Slot->Pause(m_Job->IsWaitingRequest);
    }
}

int TFollowRun::QueueCount(int _filterCount, bool _all)
{
    if (!_all)
        return _filterCount;
    int count = _filterCount;
    // An unanswered count downloads nothing and is no failure of the job.
    if (!CountRows(QStringLiteral("EVQM"), QString(), count))
        Log(ltWarning, c_Sender, QStringLiteral("The queue could not be counted"));
    return count;
}

void TFollowRun::DownloadQueue(int _count)
{
    m_Slot->SetProgress(tmRead, m_Job->ProgressbarText, m_Job->SilentMode, true, 0, _count);
    for (int from = 1; from <= _count && m_Ok && !m_Slot->IsCancelled(); from += m_Sizes.Queue) {
        QString reply;
        m_Ok = Ask(QueuePageRequest(from, m_Sizes.Queue), reply, true);
        if (!m_Ok)
            break;
        m_QueueResult += reply;
        m_Slot->SetPosition(std::min(from + m_Sizes.Queue - 1, _count), m_Job->SilentMode);
        // A page without a row means the module holds no older entry: asking
        // further back only costs a round trip per missing entry.
        if (RowLinesOfPage(reply) <= 0)
            break;
    }
    if (!m_Slot->IsCancelled() && (m_Ok || m_Job->ForcedCallback) && m_Job->CallbackProcedure)
        m_Slot->RunCallback(m_Job->CallbackProcedure, m_QueueResult);
}

void TFollowRun::HandOver(const TCallbackProcedure& _callback, bool _pageOk, const QString& _page)
{
    if (!m_Slot->IsCancelled() && (_pageOk || m_Job->ForcedCallback) && _callback)
        m_Slot->RunCallback(_callback, _page);
}

void TFollowRun::DownloadLog(
    const QString& _table, const QString& _progressText, const TCallbackProcedure& _callback, bool _all)
{
    if (_all) {
        int count = 0;
        if (!CountRows(_table, QString(), count)) {
            m_Ok = false;
            return;
        }
        m_Slot->SetProgress(tmRead, _progressText, m_Job->SilentMode, true, 0, count);
        for (int start = 0; start < count && m_Ok && !m_Slot->IsCancelled(); start += m_Sizes.Log) {
            QString page;
            m_Ok = Ask(LogPageRequest(_table, QString(), start, m_Sizes.Log), page, true);
            HandOver(_callback, m_Ok, page);
            m_Slot->SetPosition(std::min(start + m_Sizes.Log, count), m_Job->SilentMode);
        }
        return;
    }
    const QStringList uids = QueueUidsOfResult(m_QueueResult);
    m_Slot->SetProgress(tmRead, _progressText, m_Job->SilentMode, true, 0, int(uids.size()));
    for (qsizetype i = 0; i < uids.size() && m_Ok && !m_Slot->IsCancelled(); ++i) {
        m_Slot->SetPosition(int(i), m_Job->SilentMode);
        DownloadLogOf(_table, uids.at(i), _callback);
    }
}

void TFollowRun::DownloadLogOf(
    const QString& _table, const QString& _queueUid, const TCallbackProcedure& _callback)
{
    // The identifier comes from the module and goes into a command unquoted.
    if (!IsSafeQueueUid(_queueUid)) {
        Log(ltWarning, c_Sender,
            QStringLiteral("Queue identifier skipped, it holds characters a filter cannot carry: ")
                + _queueUid);
        return;
    }
    int count = 0;
    if (!CountRows(_table, QueueUidFilter(_queueUid), count)) {
        m_Ok = false;
        return;
    }
    int start = 0;
    while (start < count && m_Ok && !m_Slot->IsCancelled()) {
        QString page;
        m_Ok = Ask(LogPageRequest(_table, _queueUid, start, m_Sizes.Log), page, true);
        if (!m_Ok || m_Slot->IsCancelled())
            break;
        const int rows = RowLinesOfPage(page);
        HandOver(_callback, true, page);
        if (rows <= 0) {
            // The same page would be asked for again and again.
            Log(ltWarning, c_Sender,
                QStringLiteral("%1 of %2: a page without rows at %3 of %4, the rest is not asked for")
                    .arg(_table, _queueUid)
                    .arg(start)
                    .arg(count));
            break;
        }
        start += rows;
    }
}

void TFollowJob::Execute(TDataSlot& _slot, TJob& _job)
{
    TFollowRun(_slot, _job).Run();
}

void TFollowRun::Run()
{
    m_Sizes = FollowPageSizes(m_Slot->ConnectionMode());
    m_Slot->SetProgress(tmInitialize1, m_Job->ProgressbarText, m_Job->SilentMode, false, 0, 0);

    // Over the other links the module sends no notices; the switches are left out.
    if (m_Slot->ConnectionMode() == cmUSB)
        m_Ok = SwitchNoticesOn();

    bool isNumber = false;
    const int filterCount = m_Job->Filter.trimmed().toInt(&isNumber);
    const bool all = !isNumber;
    if (m_Ok && !m_Slot->IsCancelled() && (all || filterCount > 0)) {
        DownloadQueue(QueueCount(isNumber ? filterCount : 0, all));
        if (m_Ok && !m_Slot->IsCancelled() && m_Job->CallbackProcedures.size() > 0)
            DownloadLog(QStringLiteral("EVENTS"), Tr(Texts::FollowTransmissions),
                m_Job->CallbackProcedures.at(0), all);
        if (m_Ok && !m_Slot->IsCancelled() && m_Job->CallbackProcedures.size() > 1)
            DownloadLog(
                QStringLiteral("EVEXLOG"), Tr(Texts::FollowEvex), m_Job->CallbackProcedures.at(1), all);
    }

    m_Slot->ClearProgress(m_Job->SilentMode);
    const bool cancelled = m_Slot->IsCancelled();
    // The "done" notice of the display comes in every case, cancel included.
    if (m_Job->CallbackProcedureCaseOfFailure)
        m_Slot->RunCallback(m_Job->CallbackProcedureCaseOfFailure, QString());
    if (!cancelled && !m_Ok) {
        Log(ltError, c_Sender, QStringLiteral("Follow failed."));
        if (!m_Job->SilentMode)
            m_Slot->SetFailureMessage(Tr(Texts::InitFollowFailure));
    }
    TJob last = *m_Job;
    last.CallbackProcedure = TCallbackProcedure();
    last.CallbackProcedureCaseOfFailure = TCallbackProcedure();
    last.CallbackProcedures.clear();
    m_Slot->Finish(last, m_Ok, m_QueueResult, true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeFollowJob()
{
    return std::make_unique<TFollowJob>();
}
