// Password check and configuration-lock jobs of the data worker.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "protocol/dataslot.h"

#include <QRegularExpression>

namespace {
// Prefix of every property request; the key or assignment follows it directly, as in "PROP =>
// PERM:AP1=" followed by the digest.
const QString c_Prop = QStringLiteral("PROP => ");
// The result text handed to Finish names the level granted; c_NotAccepted stays the result when
// the digest check fails, when both levels are refused and when the job is cancelled.
const QString c_SuperAccepted = QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED");
const QString c_AdminAccepted = QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
const QString c_NotAccepted = QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
// Only a reply equal to this text ends the lock check after the first read; any other reply, an
// empty one too, leads to reading MARVIK:FCFG?.
const QString c_NoLockFlag = QStringLiteral("MARVIK:FCFF=0");

// Only a digest may travel: 32 upper-case hexadecimal digits.
bool IsPasswordDigest(const QString& _text)
{
    // Built once and anchored at both ends, so a text of 33 digits, or one holding a lower-case
    // "a", does not match.
    static const QRegularExpression digest(QStringLiteral("^[0-9A-F]{32}$"));
    return digest.match(_text).hasMatch();
}
} // namespace

// Asks for one property until the answer is not rsPreempted, pausing after every attempt, the last
// one too; a cancel or thread termination ends the loop and returns rsPreempted as it stands.
TDataSlot::TRunStatus TDataSlot::ReadProperty(bool _waitingRequestJob, const QString& _key, QString& _reply)
{
    for (;;) {
        const TRunStatus status = Run(_waitingRequestJob, c_Prop + _key, _reply, true, true);
        Pause(_waitingRequestJob);
        if (status != rsPreempted || m_Cancel.load() || m_DoTerminateThread.load())
            return status;
    }
}

void TDataSlot::CheckPassword(TJob& _job)
{
    const QString sender = QStringLiteral("CheckPassword (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    QString result = c_NotAccepted;
    bool accepted = false;
    if (!IsPasswordDigest(_job.Todo)) {
        // Whatever this is, it is not sent: a password in clear must never
        // reach the link.
        Log(ltError, sender, QStringLiteral("The password is not a digest; nothing sent."));
    } else {
        // At most two rounds, each trying AP2 before AP1; the first success or a cancel ends them,
        // and every round ends with a pause.
        for (int attempt = 0; attempt < 2 && !accepted && !m_Cancel.load(); ++attempt) {
            QString reply;
            TRunStatus status
                = Run(waitingJob, c_Prop + QStringLiteral("PERM:AP2=") + _job.Todo, reply, true, true);
            if (status == rsSuccess) {
                result = c_SuperAccepted;
                accepted = true;
            } else if (!m_Cancel.load()) {
                status = Run(waitingJob, c_Prop + QStringLiteral("PERM:AP1=") + _job.Todo, reply, true, true);
                if (status == rsSuccess) {
                    result = c_AdminAccepted;
                    accepted = true;
                }
            }
            Pause(waitingJob);
        }
    }
    const bool cancelled = m_Cancel.load();
    if (cancelled) {
        // An answer that came in before the cancel grants nothing: the user
        // gave up on this connection.
        result = c_NotAccepted;
        accepted = false;
    } else if (!accepted && !_job.SilentMode) {
        Log(ltError, sender, QStringLiteral("Failed"));
        SetFailureMessage(Tr(Texts::CheckPasswordFailed));
    }
    Finish(_job, accepted, result, false);
}

void TDataSlot::FcfgChecking(TJob& _job)
{
    const QString sender = QStringLiteral("FcfgChecking (DataSlot)");
    const bool waitingJob = _job.NoWaitJob;
    QString result;
    QString reply;
    TRunStatus status = ReadProperty(waitingJob, QStringLiteral("MARVIK:FCFF?"), reply);
    if (status == rsSuccess && reply != c_NoLockFlag && !m_Cancel.load()) {
        status = ReadProperty(waitingJob, QStringLiteral("MARVIK:FCFG?"), reply);
        if (status == rsSuccess)
            result = reply;
    }
    const bool cancelled = m_Cancel.load();
    // When the first reply equals c_NoLockFlag the second read is skipped, so the job succeeds
    // with an empty result.
    const bool succeeded = status == rsSuccess && !cancelled;
    if (!succeeded && !cancelled) {
        Log(ltError, sender, QStringLiteral("Failed"));
        if (!_job.SilentMode)
            SetFailureMessage(Tr(Texts::ReadFailure));
    }
    Finish(_job, succeeded, result, false);
}
