// Table jobs of the data worker: paged select, reset, multi-todo.
#include "common/localizedtexts.h"
#include "core/connectioncontext.h"
#include "core/logger.h"
#include "protocol/dataslot.h"
#include "protocol/pagesize.h"

namespace {
const QString c_Crlf = QStringLiteral("\r\n");
// A page that succeeds without a row while rows are still missing is asked
// again; a module that keeps answering so would otherwise hold the job forever.
constexpr int c_MaxEmptyPages = 3;

// Takes the integer after the first '=' with spaces trimmed; "__ROWMAX= 500" gives 500, and a
// piece without '=' leaves _value as it was.
bool ReadNumberAfterEquals(const QString& _piece, int& _value)
{
    const qsizetype equals = _piece.indexOf(u'=');
    if (equals < 0)
        return false;
    bool ok = false;
    _value = _piece.mid(equals + 1).trimmed().toInt(&ok);
    return ok;
}
} // namespace

// Counts the filtered rows and reads the maximum in one request; a reply "__ROWCNT=7" without a
// second piece leaves _max unchanged. A negative or unreadable count fails with _status set to
// rsFailure, while a cancel fails with the status Run gave.
bool TDataSlot::GetRecordCount(bool _waitingRequestJob, const QString& _table, int& _count, int& _max,
    const QString& _filter, TRunStatus* _status)
{
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    const QString request = QStringLiteral("%1::%2::[*]::__ROWCNT?,__ROWMAX?").arg(_table, _filter);
    QString reply;
    const TRunStatus status = Run(_waitingRequestJob, request, reply, true, true);
    if (_status)
        *_status = status;
    // The cancel flag is checked before the status, so a cancel after a successful Run still
    // fails.
    if (status == rsCancelled || m_Cancel.load()) {
        Log(ltError, sender, QStringLiteral("Canceled."));
        return false;
    }
    if (status != rsSuccess) {
        Log(ltError, sender, QStringLiteral("Error, select = ") + request);
        return false;
    }
    const QStringList pieces = reply.split(u',');
    int count = 0;
    if (!ReadNumberAfterEquals(pieces.value(0), count) || count < 0) {
        Log(ltError, sender, QStringLiteral("Unreadable row count: ") + reply);
        if (_status)
            *_status = rsFailure;
        return false;
    }
    _count = count;
    if (pieces.size() == 2) {
        int max = 0;
        if (ReadNumberAfterEquals(pieces.at(1), max))
            _max = max;
    }
    return true;
}

namespace {
// Single-record changes wait up to 100 times the time-out but give the
// channel up at once to a waiting request.
TDataSlot::TRunStatus RunChange(
    TDataSlot& _slot, bool _waitingRequestJob, const QString& _request, const char* _sender)
{
    QString reply;
    const TDataSlot::TRunStatus status = _slot.Run(_waitingRequestJob, _request, reply, false, false);
    // Every status but rsSuccess is logged here, rsPreempted too; callers decide whether to
    // repeat.
    if (status != TDataSlot::rsSuccess)
        Log(ltError, QString::fromLatin1(_sender), QStringLiteral("Error, command = ") + _request);
    return status;
}
} // namespace

TDataSlot::TRunStatus TDataSlot::AddRecord(
    bool _waitingRequestJob, const QString& _table, const QString& _columns)
{
    return RunChange(*this, _waitingRequestJob, QStringLiteral("%1::ADD::%2").arg(_table, _columns),
        "AddRecord (DataSlot)");
}

TDataSlot::TRunStatus TDataSlot::ModifyRecord(
    bool _waitingRequestJob, const QString& _table, const QString& _key, const QString& _columns)
{
    // Key "<k=5>" and columns "x=2" on "T" give "T::<k=5>::[0,1]::{x=2}".
    return RunChange(*this, _waitingRequestJob,
        QStringLiteral("%1::%2::[0,1]::{%3}").arg(_table, _key, _columns), "ModifyRecord (DataSlot)");
}

TDataSlot::TRunStatus TDataSlot::DeleteRecord(
    bool _waitingRequestJob, const QString& _table, const QString& _key)
{
    return RunChange(*this, _waitingRequestJob, QStringLiteral("%1::%2::[0,1]::{<DEL>}").arg(_table, _key),
        "DeleteRecord (DataSlot)");
}

TDataSlot::TRunStatus TDataSlot::ResetTable(bool _waitingRequestJob, const QString& _table)
{
    return RunChange(
        *this, _waitingRequestJob, QStringLiteral("%1::RESET").arg(_table), "ResetTable (DataSlot)");
}

// Counts the rows first, then fetches pages of PageSizeOf rows, each starting just above the last
// row index received, and appends the page replies to the result. A preempted count or page is
// asked again after the pause; a zero count succeeds at once with an empty result.
void TDataSlot::SelectRecords(TJob& _job)
{
    const QString sender = QStringLiteral("SelectRecords (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    // No maximum is known until the count arrives, so the first bar has a range of 0 to 0.
    SetProgress(tmInitialize1, Tr(Texts::Initialize), _job.SilentMode, true, 0, 0);

    int count = 0;
    int max = 0;
    TRunStatus countStatus = rsFailure;
    bool counted = false;
    // The count itself is asked again when a waiting request took the channel.
    for (;;) {
        // The loop ends on a count, on a failure other than rsPreempted, or on a cancel.
        counted = GetRecordCount(waitingJob, _job.Table, count, max, _job.Filter, &countStatus);
        if (counted || countStatus != rsPreempted || m_Cancel.load())
            break;
        Pause(waitingJob);
    }
    // Starting with the count request lets the failure log name it when counting already failed.
    QString lastRequest = QStringLiteral("%1::%2::[*]::__ROWCNT?,__ROWMAX?").arg(_job.Table, _job.Filter);

    QString result;
    bool pagesOk = true;
    if (counted && count > 0 && !m_Cancel.load()) {
        SetProgress(tmRead, _job.ProgressbarText, _job.SilentMode, true, 0, count);
        const int pageSize = PageSizeOf(Context() ? Context()->ConnectionMode() : cmNone, _job.Table);
        int start = 0;
        int received = 0;
        int emptyPages = 0;
        bool goingOn = true;
        while (received < count && !m_Cancel.load() && goingOn) {
            // With table "T", an empty filter, start 0 and page size 10 this is
            // "T::::[+0,10]::{<__INDEXL()?><()?>}".
            lastRequest = QStringLiteral("%1::%2::[+%3,%4]::{<__INDEXL()?><()?>}")
                              .arg(_job.Table, _job.Filter)
                              .arg(start)
                              .arg(pageSize);
            QString reply;
            const TRunStatus status = Run(waitingJob, lastRequest, reply, true, true);
            if (status == rsSuccess) {
                // Doubled CRs are folded first; the text after the last CR is no row, so
                // "<3>a\r<4>b\r" splits into three pieces and counts as 2 rows.
                reply.replace(QStringLiteral("\r\r"), QStringLiteral("\r"));
                const QStringList pieces = reply.split(u'\r');
                const int rows = int(pieces.size()) - 1;
                if (rows > 0) {
                    // The next page starts above the last index received; an
                    // index that is no number or does not grow is a broken reply.
                    const QString& last = pieces.at(rows - 1);
                    const qsizetype open = last.indexOf(u'<');
                    const qsizetype close = last.indexOf(u'>');
                    bool ok = false;
                    // The index lies between the first '<' and the first '>' of the last row:
                    // "<4>b" gives 4 and the next page starts at 5.
                    const int index
                        = open >= 0 && close > open ? last.mid(open + 1, close - open - 1).toInt(&ok) : -1;
                    // An index equal to start is accepted, since start still grows to index + 1.
                    if (!ok || index < start) {
                        Log(ltError, sender, QStringLiteral("Bad row index in reply: ") + last);
                        pagesOk = false;
                        goingOn = false;
                    } else {
                        // The folded reply is appended whole, its trailing text included, so the
                        // result is the pages one after another.
                        result += reply;
                        received += rows;
                        start = index + 1;
                        emptyPages = 0;
                        SetPosition(received, _job.SilentMode);
                    }
                } else if (++emptyPages >= c_MaxEmptyPages) {
                    Log(ltError, sender, QStringLiteral("No rows in %1 pages in a row").arg(emptyPages));
                    pagesOk = false;
                    goingOn = false;
                }
            } else if (status != rsPreempted) {
                pagesOk = false;
                goingOn = false;
            }
            Pause(waitingJob);
        }
        // The bar is filled to the count even after a failure or cancel, just before it is
        // cleared.
        SetPosition(count, _job.SilentMode);
    }
    ClearProgress(_job.SilentMode);
    const bool cancelled = m_Cancel.load();
    // A failed count fails the job even though no page was asked for.
    const bool succeeded = counted && pagesOk && !cancelled;
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Error, select = ") + lastRequest);
        if (!_job.SilentMode)
            SetFailureMessage(Tr(Texts::SelectFailure));
    }
    Finish(_job, succeeded, result, true);
}

void TDataSlot::ResetTables(TJob& _job)
{
    const QString sender = QStringLiteral("ResetTable (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    SetProgress(tmReset, _job.ProgressbarText, _job.SilentMode, false, 0, 0);
    const QStringList tables
        = _job.Table.isEmpty() ? _job.Todo.split(u';', Qt::SkipEmptyParts) : QStringList { _job.Table };
    bool succeeded = true;
    for (const QString& table : tables) {
        if (m_Cancel.load() || !succeeded)
            break;
        succeeded = ResetTable(waitingJob, table) == rsSuccess;
        Pause(waitingJob);
    }
    ClearProgress(_job.SilentMode);
    const bool cancelled = m_Cancel.load();
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Reset failed."));
        if (!_job.SilentMode)
            SetFailureMessage(Tr(Texts::ResetFailure));
    }
    Finish(_job, succeeded, QString(), true);
}

// Runs CR-separated items one by one on the job's table, each split at the \x03 character into a
// word and its arguments; the first failed item stops the rest and is logged whole.
void TDataSlot::DoMultiTodos(TJob& _job)
{
    const QString sender = QStringLiteral("DoMultiTodos (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    const QStringList items = _job.Todo.isEmpty() ? QStringList() : _job.Todo.split(u'\r');
    if (!items.isEmpty())
        SetProgress(tmWrite, _job.ProgressbarText, _job.SilentMode, true, 0, int(items.size()));
    bool succeeded = true;
    QString failedItem;
    for (int i = 0; i < items.size() && succeeded && !m_Cancel.load(); ++i) {
        // "MOD\x03<k=5>\x03x=2" calls ModifyRecord with key "<k=5>" and columns "x=2";
        // "DEL\x03<k=5>" calls DeleteRecord.
        const QStringList pieces = items.at(i).split(u'\x03');
        const QString& word = pieces.at(0);
        TRunStatus status = rsSuccess;
        // An item without the pieces its word needs is a failed item.
        if (word == QLatin1String("ADD")) {
            status = pieces.size() >= 2 ? AddRecord(waitingJob, _job.Table, pieces.at(1)) : rsFailure;
        } else if (word == QLatin1String("MOD")) {
            status = pieces.size() >= 3 ? ModifyRecord(waitingJob, _job.Table, pieces.at(1), pieces.at(2))
                                        : rsFailure;
        } else if (word == QLatin1String("DEL")) {
            status = pieces.size() >= 2 ? DeleteRecord(waitingJob, _job.Table, pieces.at(1)) : rsFailure;
        }
        succeeded = status == rsSuccess;
        if (succeeded)
            SetPosition(i, _job.SilentMode);
        else
            failedItem = items.at(i);
        // The second piece is logged, the key or the columns, or an empty text when the item has
        // no second piece.
        Log(ltDebug, sender,
            QStringLiteral("success = %1, command = %2")
                .arg(succeeded ? QStringLiteral("True") : QStringLiteral("False"), pieces.value(1)));
        Pause(waitingJob);
    }
    ClearProgress(_job.SilentMode);
    const bool cancelled = m_Cancel.load();
    if (!cancelled && !succeeded) {
        Log(ltError, sender, QStringLiteral("Error, todo = ") + failedItem);
        if (!_job.SilentMode)
            SetFailureMessage(Tr(Texts::ModifyFailure));
    }
    Finish(_job, succeeded, QString(), true);
}
