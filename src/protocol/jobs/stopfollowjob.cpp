// Switches the module's event notices off.
#include "protocol/dataslot.h"
#include "protocol/eventrequests.h"
#include "protocol/jobs/jobs.h"

namespace {
class TStopFollowJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TStopFollowJob::Execute(TDataSlot& _slot, TJob& _job)
{
    _slot.SetProgress(tmInitialize1, _job.ProgressbarText, _job.SilentMode, false, 0, 0);
    bool allOk = true;
    // All nine go out whatever happens to one of them: a half-gone link should
    // still silence as much of the module as it can.
    for (const QString& table : c_FollowedTables) {
        for (const QString& kind : c_ReportingKinds) {
            const QString line = ReportingSwitchRequest(table, kind, false);
            QString reply;
            TDataSlot::TRunStatus status = TDataSlot::rsFailure;
            do {
                status = _slot.Run(_job.IsWaitingRequest, line, reply, true, false);
                _slot.Pause(_job.IsWaitingRequest);
            } while (status == TDataSlot::rsPreempted && !_slot.IsCancelled());
            allOk = allOk && status == TDataSlot::rsSuccess;
        }
    }
    _slot.ClearProgress(_job.SilentMode);
    // No message and no callback: its failures are not the user's concern.
    TJob last = _job;
    last.CallbackProcedure = TCallbackProcedure();
    last.CallbackProcedureCaseOfFailure = TCallbackProcedure();
    last.CallbackProcedures.clear();
    _slot.Finish(last, allOk, QString(), true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeStopFollowJob()
{
    return std::make_unique<TStopFollowJob>();
}
