// Reads single properties, one request per key.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {

class TReadPropertiesJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TReadPropertiesJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("ReadModuleProperties (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    // Keys come from the job's items, or else from a lone to-do; with no keys the loop never runs,
    // and done equals size, so the job succeeds whatever the check returns.
    const QStringList keys = PropertyItems(_job);
    if (!keys.isEmpty())
        _slot.SetProgress(tmRead, _job.ProgressbarText, _job.SilentMode, true, 0, int(keys.size()));

    QStringList replies;
    int done = 0;
    // The check covers the whole batch: if it refuses, no key is sent.
    bool goingOn = _slot.CheckPropertyRequests(keys, false);
    while (done < keys.size() && goingOn && !_slot.IsCancelled()) {
        QString reply;
        const TDataSlot::TRunStatus status
            = _slot.Run(waitingJob, c_PropertyRequestPrefix + keys.at(done), reply, true, true);
        if (status == TDataSlot::rsSuccess) {
            replies.append(reply);
            ++done;
            // Reports after every answered key how many are done, so the count holds up to the
            // failing key.
            _slot.SetItemsDone(done);
            _slot.SetPosition(done, _job.SilentMode);
            goingOn = true;
        } else {
            // Preempted by a waiting request: the same key again after the pause.
            goingOn = status == TDataSlot::rsPreempted;
        }
        _slot.Pause(waitingJob);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    // Every key must be answered: with 3 keys and a failure on the second, done stays 1, the job
    // fails, and replies hold only the first answer.
    const bool succeeded = !cancelled && done == keys.size();
    if (!succeeded && !cancelled) {
        Log(ltError, sender, QStringLiteral("Read error"));
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::ReadFailure));
    }
    // Answers are joined with CR in key order, one for each key answered.
    _slot.Finish(_job, succeeded, replies.join(u'\r'), false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeReadPropertiesJob()
{
    return std::make_unique<TReadPropertiesJob>();
}
