// Reads the module's status report, which may come in two parts.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"

namespace {
// A first reply holding this mark is cut at it, and the rest of the report is asked for with the
// second-part request below.
const QString c_Continued = QStringLiteral("<cntd.>");
const QString c_SecondPart = QStringLiteral("REM:STS2?");
// "REM:STS2=" before the second part.
constexpr qsizetype c_SecondPartKeyLength = 9;

// Handler for jtGetStatus; it keeps no state, so each Execute works only on the slot and job it is
// given.
class TGetStatusJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TGetStatusJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("GetStatus (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    _slot.SetProgress(tmInitialize1, _job.ProgressbarText, _job.SilentMode, true, 0, 0);
    // An empty to-do asks for the first part of the status; any other to-do is sent as the query
    // itself, after CheckPropertyRequests has accepted it.
    const QString query = _job.Todo.isEmpty() ? QStringLiteral("REM:STS1?") : _job.Todo;
    // Names the request that the failure log reports: the query, or the second-part request once
    // that one has been sent.
    QString lastRequest = query;
    QString reply;
    QString result;
    // Starts as a failure, so a query the check refuses ends the job as failed without any request
    // going out.
    TDataSlot::TRunStatus status = TDataSlot::rsFailure;
    if (_slot.CheckPropertyRequests({ query }, false)) {
        status = _slot.ReadProperty(waitingJob, query, reply);
        if (status == TDataSlot::rsSuccess) {
            const qsizetype mark = reply.indexOf(c_Continued);
            // Example: a reply "A=1;B<cntd.>" keeps "A=1;B"; a second reply "REM:STS2=C" then adds
            // "C", because its first 9 characters are dropped, giving "A=1;BC".
            result = mark < 0 ? reply : reply.left(mark);
            if (mark >= 0 && !_slot.IsCancelled()) {
                lastRequest = c_SecondPart;
                QString second;
                status = _slot.ReadProperty(waitingJob, c_SecondPart, second);
                if (status == TDataSlot::rsSuccess)
                    result += second.mid(c_SecondPartKeyLength);
            }
        }
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    // A failed second part leaves its failure in status, so the job fails even though the first
    // part was read.
    const bool succeeded = status == TDataSlot::rsSuccess && !cancelled;
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Error, query = ") + lastRequest);
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::ReadFailure));
    }
    _slot.Finish(_job, succeeded, result, false);
}
} // namespace

std::unique_ptr<TJobHandler> MakeGetStatusJob()
{
    return std::make_unique<TGetStatusJob>();
}
