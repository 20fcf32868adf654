// The table commands and the fixed-conversation property read the job handlers build on.
#include "common/localizedtexts.h"
#include "core/connectioncontext.h"
#include "core/logger.h"
#include "protocol/dataslot.h"

namespace {
const QString c_Crlf = QStringLiteral("\r\n");

// Reads the integer after the first '=', spaces trimmed: "__ROWCNT=42" gives 42. Without '='
// _value is untouched and false comes back; with text that is no number _value becomes 0 and false
// comes back.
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

// Asks for the row count and the row maximum of the filtered table in one request, reading a reply
// such as "__ROWCNT=12,__ROWMAX=500" as count 12 and max 500. _max changes only when the reply has
// exactly two comma pieces and the second holds a number; _status gets Run's status, or rsFailure
// when the count is unreadable or negative.
bool TDataSlot::GetRecordCount(bool _waitingRequestJob, const QString& _table, int& _count, int& _max,
    const QString& _filter, TRunStatus* _status)
{
    const QString sender = QStringLiteral("GetRecordCount (DataSlot)");
    const QString request = QStringLiteral("%1::%2::[*]::__ROWCNT?,__ROWMAX?").arg(_table, _filter);
    QString reply;
    const TRunStatus status = Run(_waitingRequestJob, request, reply, true, true);
    if (_status)
        *_status = status;
    // A cancel wins over every status, even rsSuccess, so a cancelled job never reports a count.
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
    // Every status but rsSuccess is logged, rsPreempted too; the caller gets it unchanged and
    // decides whether to repeat.
    if (status != TDataSlot::rsSuccess)
        Log(ltError, QString::fromLatin1(_sender), QStringLiteral("Error, command = ") + _request);
    return status;
}
} // namespace

TDataSlot::TRunStatus TDataSlot::AddRecord(
    bool _waitingRequestJob, const QString& _table, const QString& _columns)
{
    // Table "T" with columns "a=1" becomes "T::ADD::a=1".
    return RunChange(*this, _waitingRequestJob, QStringLiteral("%1::ADD::%2").arg(_table, _columns),
        "AddRecord (DataSlot)");
}

TDataSlot::TRunStatus TDataSlot::ModifyRecord(
    bool _waitingRequestJob, const QString& _table, const QString& _key, const QString& _columns)
{
    // Key "<k=5>" and columns "x=2" on table "T" become "T::<k=5>::[0,1]::{x=2}"; DeleteRecord
    // sends "{<DEL>}" in place of the columns.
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

// Repeats the property read while the channel is preempted; a cancel or a terminating thread
// returns the last status, rsPreempted included.
TDataSlot::TRunStatus TDataSlot::ReadProperty(bool _waitingRequestJob, const QString& _key, QString& _reply)
{
    for (;;) {
        const TRunStatus status
            = Run(_waitingRequestJob, QStringLiteral("PROP => ") + _key, _reply, true, true);
        Pause(_waitingRequestJob);
        if (status != rsPreempted || m_Cancel.load() || m_DoTerminateThread.load())
            return status;
    }
}
