// Downloads the module's stored debug log, counted back from its newest line.
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"
#include "protocol/pagesize.h"

#include <algorithm>

namespace {
const QString c_Table = QStringLiteral("DEBLOG");

class TGetDebugLogJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

// How many lines to fetch: the whole log for "all", else the number the filter names.
int LineCount(TDataSlot& _slot, const TJob& _job)
{
    const bool waitingJob = _job.IsWaitingRequest;
    if (_job.Filter.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0) {
        int count = 0;
        int max = 0;
        for (;;) {
            TDataSlot::TRunStatus status = TDataSlot::rsFailure;
            if (_slot.GetRecordCount(waitingJob, c_Table, count, max, QString(), &status))
                return count;
            if (status != TDataSlot::rsPreempted || _slot.IsCancelled())
                return 0;
            _slot.Pause(waitingJob);
        }
    }
    bool ok = false;
    const int count = _job.Filter.trimmed().toInt(&ok);
    if (!ok || count < 0) {
        Log(ltWarning, QStringLiteral("GetDebugLog (DataSlot)"),
            QStringLiteral("No line count in \"%1\", nothing fetched").arg(_job.Filter));
        return 0;
    }
    return count;
}

void TGetDebugLogJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const bool waitingJob = _job.IsWaitingRequest;
    const int count = LineCount(_slot, _job);
    const int pageSize = DebugLogPageSize(_slot.ConnectionMode());
    // Cancel is offered: a long log is a long wait, and the pages fetched so far stay.
    _slot.SetProgress(tmRead, _job.ProgressbarText, _job.SilentMode, true, 0, count);
    bool pageOk = true;
    int remaining = count;
    while (pageOk && remaining > 0 && !_slot.IsCancelled()) {
        const QString request = QStringLiteral("%1::::[-%2,%3]::{<__INDEXL()?><()?>}")
                                    .arg(c_Table)
                                    .arg(remaining)
                                    .arg(pageSize);
        QString reply;
        const TDataSlot::TRunStatus status = _slot.Run(waitingJob, request, reply, true, true);
        _slot.Pause(waitingJob);
        if (status == TDataSlot::rsPreempted)
            continue;
        pageOk = status == TDataSlot::rsSuccess;
        if (_slot.IsCancelled())
            break;
        if ((pageOk || _job.ForcedCallback) && _job.CallbackProcedure)
            _slot.RunCallback(_job.CallbackProcedure, reply);
        remaining -= pageSize;
        _slot.SetPosition(count - std::max(remaining, 0), _job.SilentMode);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool succeeded = pageOk && !_slot.IsCancelled();
    // The "finished" notice goes through the failure callback, as the view expects it.
    TJob last = _job;
    last.CallbackProcedure = succeeded ? _job.CallbackProcedureCaseOfFailure : TCallbackProcedure();
    last.CallbackProcedureCaseOfFailure = TCallbackProcedure();
    last.ForcedCallback = false;
    _slot.Finish(last, succeeded, QString(), true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeGetDebugLogJob()
{
    return std::make_unique<TGetDebugLogJob>();
}
