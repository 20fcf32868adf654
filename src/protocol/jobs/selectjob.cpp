// Reads a table page by page.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/jobs/jobs.h"
#include "protocol/pagesize.h"

namespace {
// A page that succeeds without a row while rows are still missing is asked
// again; a module that keeps answering so would otherwise hold the job forever.
constexpr int c_MaxEmptyPages = 3;

class TSelectJob : public TJobHandler
{
public:
    void Execute(TDataSlot& _slot, TJob& _job) override;
};

void TSelectJob::Execute(TDataSlot& _slot, TJob& _job)
{
    const QString sender = QStringLiteral("SelectRecords (DataSlot)");
    const bool waitingJob = _job.IsWaitingRequest;
    _slot.SetProgress(tmInitialize1, Tr(Texts::Initialize), _job.SilentMode, true, 0, 0);

    // count and max are filled by GetRecordCount; only count is used below.
    int count = 0;
    int max = 0;
    TDataSlot::TRunStatus countStatus = TDataSlot::rsFailure;
    bool counted = false;
    // The count itself is asked again when a waiting request took the channel.
    for (;;) {
        // The status is reset to failure each round, and only a preempted count is asked again;
        // any other failure leaves counted false.
        counted = _slot.GetRecordCount(waitingJob, _job.Table, count, max, _job.Filter, &countStatus);
        if (counted || countStatus != TDataSlot::rsPreempted || _slot.IsCancelled())
            break;
        _slot.Pause(waitingJob);
    }
    // Holds the text of the count request, so that a failed count is logged by it; each page
    // request replaces it.
    QString lastRequest = QStringLiteral("%1::%2::[*]::__ROWCNT?,__ROWMAX?").arg(_job.Table, _job.Filter);

    QString result;
    bool pagesOk = true;
    // A count of zero skips paging and succeeds with an empty result; a failed count fails the
    // job.
    if (counted && count > 0 && !_slot.IsCancelled()) {
        _slot.SetProgress(tmRead, _job.ProgressbarText, _job.SilentMode, true, 0, count);
        const int pageSize = PageSizeOf(_slot.ConnectionMode(), _job.Table);
        int start = 0;
        int received = 0;
        int emptyPages = 0;
        bool goingOn = true;
        while (received < count && !_slot.IsCancelled() && goingOn) {
            lastRequest = QStringLiteral("%1::%2::[+%3,%4]::{<__INDEXL()?><()?>}")
                              .arg(_job.Table, _job.Filter)
                              .arg(start)
                              .arg(pageSize);
            QString reply;
            const TDataSlot::TRunStatus status = _slot.Run(waitingJob, lastRequest, reply, true, true);
            if (status == TDataSlot::rsSuccess) {
                // Doubled CRs are merged before the split; the piece after the last CR is no row,
                // so "r<0>x\rr<1>y\r" gives 3 pieces and 2 rows.
                reply.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
                const QStringList pieces = reply.split(u'\r');
                const int rows = int(pieces.size()) - 1;
                if (rows > 0) {
                    // The next page starts above the last index received; an
                    // index that is no number or does not grow is a broken reply.
                    const QString& last = pieces.at(rows - 1);
                    // The index is taken from the first "<" to the first ">" of the last row, so
                    // "<41>x" yields 41.
                    const qsizetype open = last.indexOf(u'<');
                    const qsizetype close = last.indexOf(u'>');
                    bool ok = false;
                    const int index
                        = open >= 0 && close > open ? last.mid(open + 1, close - open - 1).toInt(&ok) : -1;
                    // With start 20, a last index of 19 is refused; one of 20 or more is accepted.
                    if (!ok || index < start) {
                        Log(ltError, sender, QStringLiteral("Bad row index in reply: ") + last);
                        pagesOk = false;
                        goingOn = false;
                    } else {
                        result += reply;
                        received += rows;
                        // The next page starts after the last index received, not after the number
                        // of rows, so gaps in the module's indexes cost no extra pages.
                        start = index + 1;
                        emptyPages = 0;
                        _slot.SetPosition(received, _job.SilentMode);
                    }
                } else if (++emptyPages >= c_MaxEmptyPages) {
                    Log(ltError, sender, QStringLiteral("No rows in %1 pages in a row").arg(emptyPages));
                    pagesOk = false;
                    goingOn = false;
                }
            } else if (status != TDataSlot::rsPreempted) {
                pagesOk = false;
                goingOn = false;
            }
            _slot.Pause(waitingJob);
        }
        // The bar is set full whether or not every row arrived.
        _slot.SetPosition(count, _job.SilentMode);
    }
    _slot.ClearProgress(_job.SilentMode);
    const bool cancelled = _slot.IsCancelled();
    const bool succeeded = counted && pagesOk && !cancelled;
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Error, select = ") + lastRequest);
        if (!_job.SilentMode)
            _slot.SetFailureMessage(Tr(Texts::SelectFailure));
    }
    _slot.Finish(_job, succeeded, result, true);
}
} // namespace

std::unique_ptr<TJobHandler> MakeSelectJob()
{
    return std::make_unique<TSelectJob>();
}
