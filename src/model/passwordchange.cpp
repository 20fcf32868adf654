/*
 * Runs a password change as two chained worker jobs. Start sends the digest of the current
 * password for checking, CheckEnded sends the new digest only when that check succeeded and
 * granted the level, and ChangeEnded reports the result. Watch holds one job handle and one
 * connection at a time, so a finished job's signal cannot reach the next step. Each finishing path
 * goes through End, which stops the bound timer, cancels a pending job and emits ended. The free
 * functions vet the three entries before anything is sent.
 */
#include "model/passwordchange.h"

#include "common/localizedtexts.h"
#include "common/md5.h"
#include "core/logger.h"
#include "protocol/dataslot.h"

#include <utility>

namespace {

const QString c_Sender = QStringLiteral("ChangePassword (dmMain)");

QString Digest(const QString& _password)
{
    // Both jobs carry only the uppercase hex MD5 of a password, never its text.
    return Md5Hex(_password).toUpper();
}

} // namespace

bool IsPasswordEntryCharacterAllowed(QChar _ch, TPasswordEntry _entry)
{
    // Control characters below 0x20 and these symbols are refused in either entry; '?' is refused
    // only in a new password, so "ab?d" passes as current but not as new.
    static const QString refused = QStringLiteral("~<>=|&$%,^\"'");
    if (_ch.unicode() < 0x20 || refused.contains(_ch))
        return false;
    return _entry == peCurrent || _ch != u'?';
}

bool IsValidPasswordEntry(const QString& _password, TPasswordEntry _entry)
{
    // Lengths count UTF-16 code units: "abc" (3) and "abcdefghi" (9) fail, "abcd" passes.
    if (_password.size() < 4 || _password.size() > 8)
        return false;
    for (const QChar ch : _password)
        if (!IsPasswordEntryCharacterAllowed(ch, _entry))
            return false;
    return true;
}

const TLocalizedText* CheckPasswordEntries(
    const QString& _current, const QString& _new, const QString& _confirmation)
{
    // Emptiness is reported before a mismatch, and a mismatch before validity, so a matching but
    // too short pair yields NewPasswordLengthError; an invalid current password yields the same
    // text.
    if (_current.isEmpty())
        return &Texts::CurrentPasswordRequired;
    if (_new.isEmpty() || _confirmation.isEmpty())
        return &Texts::NewPasswordRequired;
    if (_new != _confirmation)
        return &Texts::NewPasswordsDifferrents;
    if (!IsValidPasswordEntry(_current, peCurrent) || !IsValidPasswordEntry(_new, peNew))
        return &Texts::NewPasswordLengthError;
    return nullptr;
}

TPasswordChange::TPasswordChange(QObject* _parent)
    : QObject(_parent)
{
    // The single-shot bound is restarted by each Start; SetBoundMs affects only later starts.
    m_Bound.setSingleShot(true);
    m_Bound.setInterval(c_DefaultBoundMs);
    connect(&m_Bound, &QTimer::timeout, this, &TPasswordChange::BoundReached);
}

TPasswordChange::~TPasswordChange()
{
    // Disconnecting first keeps a late ended signal of the cancelled job from calling into an
    // object being destroyed.
    QObject::disconnect(m_JobConnection);
    if (m_Job)
        m_Job->Cancel();
}

TDataSlot* TPasswordChange::Slot() const
{
    return m_Slot ? m_Slot : g_DataSlot;
}

bool TPasswordChange::Start(
    TPasswordLevel _level, const QString& _currentPassword, const QString& _newPassword)
{
    TDataSlot* slot = Slot();
    // Only the admin and super-admin passwords can be changed; a refused Start leaves every member
    // as it was.
    if (m_Running || !slot || (_level != TPasswordLevel::plAdmin && _level != TPasswordLevel::plSuperAdmin))
        return false;
    m_Running = true;
    m_TimedOut = false;
    m_Level = _level;
    // The new digest is kept until the check ends; the current one goes straight into the job.
    m_NewDigest = Digest(_newPassword);
    SetStatus(pcsNone);
    // Listeners see pcsNone, then pcsCheckPassword.
    SetStatus(pcsCheckPassword);
    TJob job;
    job.JobType = jtCheckPassword;
    job.Todo = Digest(_currentPassword);
    job.SilentMode = true;
    job.ForcedCallback = true;
    // The timer starts before the submit, so a worker that never ends the job still ends the
    // operation after 30 s by default.
    m_Bound.start();
    Watch(slot->Submit(job), &TPasswordChange::CheckEnded);
    return true;
}

void TPasswordChange::Watch(const TJobHandle::TPtr& _handle, void (TPasswordChange::*_ended)())
{
    QObject::disconnect(m_JobConnection);
    m_Job = _handle;
    m_JobConnection = connect(m_Job.get(), &TJobHandle::ended, this, _ended);
}

void TPasswordChange::CheckEnded()
{
    // Taking the handle out of m_Job means End finds nothing left to cancel; the status test drops
    // a signal that arrives after the operation ended.
    const TJobHandle::TPtr job = std::exchange(m_Job, nullptr);
    if (!job || m_Status != pcsCheckPassword)
        return;
    // The text alone is not enough: a job that was cancelled or failed grants nothing.
    const bool accepted = job->Outcome() == joSucceeded && CheckPasswordGrants(m_Level, job->ResultText());
    if (!accepted) {
        Log(ltInfo, c_Sender, QStringLiteral("The current password was not accepted."));
        End(pcsCheckPasswordFailed);
        return;
    }
    SetStatus(pcsCheckPasswordSuccess);
    TDataSlot* slot = Slot();
    if (!slot) {
        End(pcsChangePasswordFailed);
        return;
    }
    SetStatus(pcsChangePassword);
    TJob change;
    change.JobType = jtChangePasswords;
    change.Todo = ChangePasswordTodo(m_Level, m_NewDigest);
    change.SilentMode = true;
    change.ForcedCallback = true;
    m_NewDigest.clear();
    Watch(slot->Submit(change), &TPasswordChange::ChangeEnded);
}

void TPasswordChange::ChangeEnded()
{
    const TJobHandle::TPtr job = std::exchange(m_Job, nullptr);
    if (!job || m_Status != pcsChangePassword)
        return;
    const bool changed = job->Outcome() == joSucceeded && ChangePasswordSucceeded(job->ResultText());
    Log(changed ? ltInfo : ltError, c_Sender,
        changed ? QStringLiteral("The password was changed.")
                : QStringLiteral("The password change failed."));
    End(changed ? pcsChangePasswordSuccess : pcsChangePasswordFailed);
}

void TPasswordChange::BoundReached()
{
    if (!m_Running)
        return;
    Log(ltError, c_Sender, QStringLiteral("The worker did not answer in time."));
    // Stays true until the next Start.
    m_TimedOut = true;
    End(pcsChangePasswordFailed);
}

void TPasswordChange::Cancel()
{
    if (m_Running)
        End(pcsChangePasswordFailed);
}

void TPasswordChange::End(TPasswordOperationStatus _status)
{
    m_Bound.stop();
    QObject::disconnect(m_JobConnection);
    if (m_Job) {
        // Whatever it reports later no longer counts.
        m_Job->Cancel();
        m_Job.reset();
    }
    m_NewDigest.clear();
    m_Running = false;
    SetStatus(_status);
    Q_EMIT ended(_status);
}

void TPasswordChange::SetStatus(TPasswordOperationStatus _status)
{
    m_Status = _status;
    Q_EMIT statusChanged(_status);
}
