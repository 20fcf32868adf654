// Property read and write jobs of the data worker.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"

namespace {
const QString c_Prop = QStringLiteral("PROP => ");
const QString c_Restart = QStringLiteral("IPState:SRTime=86395");
const QString c_FactoryReset = QStringLiteral("REM:FRESET=1");

QStringList SplitAtCr(const QString& _text)
{
    if (_text.isEmpty())
        return {};
    return _text.split(u'\r');
}
} // namespace

void TDataSlot::ReadModuleProperties(TJob& _job)
{
    const QString sender = QStringLiteral("ReadModuleProperties (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    const QStringList keys = SplitAtCr(_job.Todo);
    if (!keys.isEmpty())
        SetProgress(tmRead, _job.ProgressbarText, _job.SilentMode, true, 0, int(keys.size()));

    QStringList replies;
    int done = 0;
    bool goingOn = true;
    // done advances only on rsSuccess, so a preempted key is read again on the next pass while any
    // other status stops the loop.
    while (done < keys.size() && goingOn && !m_Cancel.load()) {
        QString reply;
        const TRunStatus status = Run(waitingJob, c_Prop + keys.at(done), reply, true, true);
        if (status == rsSuccess) {
            replies.append(reply);
            ++done;
            SetPosition(done, _job.SilentMode);
            goingOn = true;
        } else {
            // Preempted by a waiting request: the same key again after the pause.
            goingOn = status == rsPreempted;
        }
        Pause(waitingJob);
    }
    ClearProgress(_job.SilentMode);
    const bool cancelled = m_Cancel.load();
    const bool succeeded = !cancelled && done == keys.size();
    if (!succeeded && !cancelled) {
        Log(ltError, sender, QStringLiteral("Read error"));
        if (!_job.SilentMode)
            SetFailureMessage(Tr(Texts::ReadFailure));
    }
    Finish(_job, succeeded, replies.join(u'\r'), false);
}

// Sends each CR-separated line after the property prefix as written, stopping at the first line
// that fails; the job gives no result text.
void TDataSlot::WriteModuleProperties(TJob& _job)
{
    const QString sender = QStringLiteral("WriteModuleProperties (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    const QStringList lines = SplitAtCr(_job.Todo);
    if (!lines.isEmpty())
        SetProgress(tmWrite, _job.ProgressbarText, _job.SilentMode, true, 0, int(lines.size()));

    bool succeeded = true;
    for (int i = 0; i < lines.size() && succeeded && !m_Cancel.load(); ++i) {
        QString reply;
        // A waiting request arriving meanwhile makes the write fail: a
        // half-written configuration must be resent as a whole.
        succeeded = Run(waitingJob, c_Prop + lines.at(i), reply, false, true) == rsSuccess;
        if (succeeded)
            SetPosition(i, _job.SilentMode);
        Pause(waitingJob);
    }
    ClearProgress(_job.SilentMode);
    const bool cancelled = m_Cancel.load();
    // A cancel turns the outcome into a failure but, being a cancel, shows no message.
    succeeded = succeeded && !cancelled;
    if (!cancelled) {
        if (_job.Todo.contains(c_Restart)) {
            // Both outcomes reach the user even for a silent job.
            if (!succeeded) {
                Log(ltError, sender, QStringLiteral("Module restart failed"));
                SetFailureMessage(Tr(Texts::ModuleRestartFailed));
            } else {
                Log(ltInfo, sender, QStringLiteral("Module restart success"));
                SetMessage(mtInformation, Tr(Texts::ModuleRestartSuccess));
            }
        } else if (_job.Todo.contains(c_FactoryReset)) {
            if (!succeeded) {
                Log(ltError, sender, QStringLiteral("Factory reset disabled"));
                SetFailureMessage(Tr(Texts::FactoryResestModuleDisabled));
            }
        } else if (!succeeded) {
            Log(ltError, sender, QStringLiteral("Write error"));
            if (!_job.SilentMode)
                SetFailureMessage(Tr(Texts::WritingFailure));
        }
    }
    Finish(_job, succeeded, QString(), false);
}
