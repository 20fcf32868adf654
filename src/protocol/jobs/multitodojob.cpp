// Sends a list of ADD, MOD and DEL items to one table.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {

class TMultiTodoJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TMultiTodoJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("DoMultiTodos (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    const QStringList items = SplitTodo(_job.Todo);
    if (!items.isEmpty())
        _slot.SetProgress(tmWrite, _job.ProgressbarText, _job.SilentMode, true, 0, int(items.size()));
    bool succeeded = true;
    QString failedItem;
    for (int i = 0; i < items.size() && succeeded && !_slot.IsCancelled(); ++i) {
        const QStringList pieces = items.at(i).split(u'\x03');
        const QString& word = pieces.at(0);
        TDataSlot::TRunStatus status = TDataSlot::rsSuccess;
        // An item without the pieces its word needs is a failed item.
        if (word == QLatin1String("ADD")) {
            status = pieces.size() >= 2 ? _slot.AddRecord(waitingJob, _job.Table, pieces.at(1))
                                        : TDataSlot::rsFailure;
        } else if (word == QLatin1String("MOD")) {
            status = pieces.size() >= 3
                ? _slot.ModifyRecord(waitingJob, _job.Table, pieces.at(1), pieces.at(2))
                : TDataSlot::rsFailure;
        } else if (word == QLatin1String("DEL")) {
            status = pieces.size() >= 2 ? _slot.DeleteRecord(waitingJob, _job.Table, pieces.at(1))
                                        : TDataSlot::rsFailure;
        }
        succeeded = status == TDataSlot::rsSuccess;
        if (succeeded) {
            _slot.SetPosition(i, _job.SilentMode);
            // Told to the handle as each item lands, so that the submitter clears exactly the
            // rows the module has when a later item fails, and a retry resends none of them.
            _slot.SetItemsDone(i + 1);
        } else
            failedItem = items.at(i);
        Log(ltDebug, sender,
            QStringLiteral("success = %1, command = %2")
                .arg(succeeded ? QStringLiteral("True") : QStringLiteral("False"), pieces.value(1)));
        _slot.Pause(waitingJob);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Error, todo = ") + failedItem);
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::ModifyFailure));
    }
    _slot.Finish(_job, succeeded, QString(), true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeMultiTodoJob()
{
    return std::make_unique<TMultiTodoJob>();
}
