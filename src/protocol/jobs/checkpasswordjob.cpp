// Checks the password digest against both administrator levels.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"
#include "protocol/passwordrequests.h"

namespace {
// References to the shared result texts, used as the job's result.
const QString& c_SuperAccepted = c_SuperAdminPasswordAccepted;
const QString& c_AdminAccepted = c_AdminPasswordAccepted;
const QString& c_NotAccepted = c_AdminPasswordNotAccepted;

class TCheckPasswordJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TCheckPasswordJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("CheckPassword (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    // The result starts as not accepted, so every path that does not accept reports that.
    QString result = c_NotAccepted;
    bool accepted = false;
    if (!IsPasswordDigest(_job.Todo)) {
        // Whatever this is, it is not sent: a password in clear must never
        // reach the link.
        Log(ltError, sender, QStringLiteral("The password is not a digest; nothing sent."));
    } else {
        // Up to two attempts. Each tries the AP2 level first, then AP1, so a digest valid for both
        // reports the super administrator. The loop ends at the first acceptance or on a cancel.
        for (int attempt = 0; attempt < 2 && !accepted && !_slot.IsCancelled(); ++attempt) {
            QString reply;
            TDataSlot::TRunStatus status = _slot.Run(waitingJob,
                c_PropertyRequestPrefix + QStringLiteral("PERM:AP2=") + _job.Todo, reply, true, true);
            if (status == TDataSlot::rsSuccess) {
                result = c_SuperAccepted;
                accepted = true;
            } else if (!_slot.IsCancelled()) {
                status = _slot.Run(waitingJob,
                    c_PropertyRequestPrefix + QStringLiteral("PERM:AP1=") + _job.Todo, reply, true, true);
                if (status == TDataSlot::rsSuccess) {
                    result = c_AdminAccepted;
                    accepted = true;
                }
            }
            // The pause follows every attempt, the last one included.
            _slot.Pause(waitingJob);
        }
    }
    // A cancel overrides any acceptance already received.
    const bool cancelled = _slot.IsCancelled();
    if (cancelled) {
        // An answer that came in before the cancel grants nothing: the user
        // gave up on this connection.
        result = c_NotAccepted;
        accepted = false;
    } else if (!accepted && !_job.SilentMode) {
        Log(ltError, sender, QStringLiteral("Failed"));
        _slot.SetFailureMessage(Tr(Texts::CheckPasswordFailed));
    }
    _slot.Finish(_job, accepted, result, false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeCheckPasswordJob()
{
    return std::make_unique<TCheckPasswordJob>();
}
