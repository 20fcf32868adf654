// Empties one table or a ";" list of tables.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {

class TResetJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TResetJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("ResetTable (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    _slot.SetProgress(tmReset, _job.ProgressbarText, _job.SilentMode, false, 0, 0);
    // A set Table wins over the to-do; with Table empty, a to-do of "A;;B" gives A and B, because
    // empty parts are dropped, and an empty to-do resets nothing and succeeds.
    const QStringList tables
        = _job.Table.isEmpty() ? _job.Todo.split(u';', Qt::SkipEmptyParts) : QStringList { _job.Table };
    bool succeeded = true;
    for (const QString& table : tables) {
        if (_slot.IsCancelled() || !succeeded)
            break;
        // Any status other than success fails the job, a preempted one included, and no later
        // table is tried.
        succeeded = _slot.ResetTable(waitingJob, table) == TDataSlot::rsSuccess;
        // The pause follows every table, the failing one too.
        _slot.Pause(waitingJob);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Reset failed."));
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::ResetFailure));
    }
    _slot.Finish(_job, succeeded, QString(), true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeResetJob()
{
    return std::make_unique<TResetJob>();
}
