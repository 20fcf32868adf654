// Writes single properties, one request per assignment.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {
// If this assignment appears anywhere in the joined to-do, the restart messages are chosen below.
const QString c_Restart = QStringLiteral("IPState:SRTime=86395");
// Found in the to-do, this picks the factory-reset message, unless the restart assignment is
// present as well.
const QString c_FactoryReset = QStringLiteral("REM:FRESET=1");

class TWritePropertiesJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TWritePropertiesJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("WriteModuleProperties (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    const QStringList lines = PropertyItems(_job);
    if (!lines.isEmpty())
        _slot.SetProgress(tmWrite, _job.ProgressbarText, _job.SilentMode, true, 0, int(lines.size()));

    // The check covers the whole list: if it refuses, no line is sent and the job fails.
    bool succeeded = _slot.CheckPropertyRequests(lines, true);
    for (int i = 0; i < lines.size() && succeeded && !_slot.IsCancelled(); ++i) {
        QString reply;
        // A waiting request arriving meanwhile makes the write fail: a
        // half-written configuration must be resent as a whole.
        succeeded = _slot.Run(waitingJob, c_PropertyRequestPrefix + lines.at(i), reply, false, true)
            == TDataSlot::rsSuccess;
        if (succeeded) {
            // Counts lines written so far, so it still holds the number written when a later line
            // fails.
            _slot.SetItemsDone(i + 1);
            _slot.SetPosition(i, _job.SilentMode);
        }
        _slot.Pause(waitingJob);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    // A cancelled job counts as failed but gets no log and no message, because the block below is
    // skipped.
    succeeded = succeeded && !cancelled;
    if (!cancelled) {
        const QString todo = lines.join(u'\r');
        // Restart is checked first, so a to-do holding both assignments only ever gets the restart
        // messages.
        if (todo.contains(c_Restart)) {
            // Both outcomes reach the user even for a silent job.
            if (!succeeded) {
                Log(ltError, sender, QStringLiteral("Module restart failed"));
                _slot.SetFailureMessage(Tr(Texts::ModuleRestartFailed));
            } else {
                Log(ltInfo, sender, QStringLiteral("Module restart success"));
                _slot.SetMessage(mtInformation, Tr(Texts::ModuleRestartSuccess));
            }
        } else if (todo.contains(c_FactoryReset)) {
            // A successful factory reset reports nothing; its failure is shown even for a silent
            // job.
            if (!succeeded) {
                Log(ltError, sender, QStringLiteral("Factory reset disabled"));
                _slot.SetFailureMessage(Tr(Texts::FactoryResestModuleDisabled));
            }
        } else if (!succeeded) {
            Log(ltError, sender, QStringLiteral("Write error"));
            if (!_job.SilentMode)
                _slot.SetFailureMessage(Tr(Texts::WritingFailure));
        }
    }
    _slot.Finish(_job, succeeded, QString(), false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeWritePropertiesJob()
{
    return std::make_unique<TWritePropertiesJob>();
}
