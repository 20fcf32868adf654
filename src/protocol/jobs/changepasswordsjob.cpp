// Sends a new password's digest to the module.
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"
#include "protocol/passwordrequests.h"

namespace {

class TChangePasswordsJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TChangePasswordsJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("ChangePasswords (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    bool succeeded = false;
    if (!IsChangePasswordTodo(_job.Todo)) {
        // Anything but a digest of a change would put a secret or a stray command on the link.
        Log(ltError, sender, QStringLiteral("The request is not a password change; nothing sent."));
    } else if (!_slot.IsCancelled()) {
        QString reply;
        succeeded = _slot.Run(waitingJob, c_PropertyRequestPrefix + _job.Todo, reply, false, true)
            == TDataSlot::rsSuccess;
        _slot.Pause(waitingJob);
    }
    // A cancel that came after the module's answer still leaves the user believing nothing
    // changed, so the result says so too; the module is asked again by the next check.
    if (_slot.IsCancelled())
        succeeded = false;
    if (!succeeded)
        Log(ltError, sender, QStringLiteral("Failed"));
    _slot.Finish(_job, succeeded, succeeded ? c_ChangePasswordSuccess : c_ChangePasswordFailed, false);
}

} // namespace

std::unique_ptr<TJobHandler> MakeChangePasswordsJob()
{
    return std::make_unique<TChangePasswordsJob>();
}
