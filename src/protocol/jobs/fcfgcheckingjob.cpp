// Reads the provider's configuration lock.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {
// The reply is compared exactly. Any other reply to the flag read counts as a lock and leads on to
// reading FCFG.
const QString c_NoLockFlag = QStringLiteral("MARVIK:FCFF=0");

class TFcfgCheckingJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TFcfgCheckingJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("FcfgChecking (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    QString result;
    QString reply;
    TDataSlot::TRunStatus status = _slot.ReadProperty(waitingJob, QStringLiteral("MARVIK:FCFF?"), reply);
    // With the flag at 0 the job succeeds with an empty result; a failed flag read skips the
    // second read and fails.
    if (status == TDataSlot::rsSuccess && reply != c_NoLockFlag && !_slot.IsCancelled()) {
        status = _slot.ReadProperty(waitingJob, QStringLiteral("MARVIK:FCFG?"), reply);
        if (status == TDataSlot::rsSuccess)
            result = reply;
    }
    const bool cancelled = _slot.IsCancelled();
    // Success rests on the last request's status. A cancel turns even a successful read into a
    // failure.
    const bool succeeded = status == TDataSlot::rsSuccess && !cancelled;
    // A cancelled job is neither logged nor reported to the user as a failure.
    if (!succeeded && !cancelled) {
        Log(ltError, sender, QStringLiteral("Failed"));
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::ReadFailure));
    }
    _slot.Finish(_job, succeeded, result, false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeFcfgCheckingJob()
{
    return std::make_unique<TFcfgCheckingJob>();
}
