// The connection manager's sequences: connect (identification, rights,
// configuration lock), serial-log set-up, goodbye and after-disconnect.
#include "common/localizedtexts.h"
#include "common/version.h"
#include "core/connector.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "protocol/dataslot.h"

#include <algorithm>
#include <exception>

namespace {
using Clock = std::chrono::steady_clock;
// Appended to an exception's text when DoAfterConnected logs it.
const QString c_Crlf = QStringLiteral("\r\n");

// Builds a job of the given type and command with SilentMode set and every other field at its
// default; each connect and goodbye step starts from it.
TJob SilentJob(TJobType _type, const QString& _todo)
{
    TJob job;
    job.JobType = _type;
    job.Todo = _todo;
    job.SilentMode = true;
    return job;
}
} // namespace

// Hands the job straight to the data slot's ExecuteJob and returns its outcome; the steps below
// ignore that outcome and check SequenceCancelled afterwards instead.
TJobOutcome TConnectionManager::RunStep(const TJob& _job)
{
    return m_DataSlot->ExecuteJob(_job, true);
}

// Returns what WaitIdle returns for a deadline _bound from now on the steady clock, which changes
// of the wall clock do not move.
bool TConnectionManager::WaitNoJob(std::chrono::milliseconds _bound)
{
    // The worker wakes this wait when its last job ends.
    return m_DataSlot->WaitIdle(Clock::now() + _bound);
}

// Unlike RunStep, puts the job on the worker's queue and then waits up to _bound for the worker to
// go idle, so the goodbye's writes go out one after another; false when the wait ran out.
bool TConnectionManager::QueueAndAwait(const TJob& _job, std::chrono::milliseconds _bound)
{
    m_DataSlot->Submit(_job);
    return WaitNoJob(_bound);
}

// Runs the connect sequence and logs any std::exception it throws instead of letting it escape;
// whatever the outcome, the progress bar's transfer mode goes back to tmNone.
void TConnectionManager::DoAfterConnected()
{
    const QString sender = QStringLiteral("DoAfterConnected (ConnectionManager)");
    Log(ltDebug, sender, QStringLiteral("Begin.."));
    try {
        RunConnectSteps();
    } catch (const std::exception& e) {
        Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
    }
    m_ProgressbarTransferMode.store(tmNone);
    // Stopped early without anyone giving up: the link went down under the
    // sequence, and the loop opens it again.
    if (State() == csIdentifying && !m_DoTerminate.load())
        Reconnect();
    Log(ltDebug, sender, QStringLiteral("End."));
}

// Checked after every step: true when termination was asked, when the state is no longer
// csIdentifying, or when the current connector reports a failed link; a missing connector alone
// does not cancel.
bool TConnectionManager::SequenceCancelled() const
{
    if (m_DoTerminate.load() || State() != csIdentifying)
        return true;
    // The rest of the sequence would only fail step by step; the link is opened again instead.
    const std::shared_ptr<TConnector> c = CurrentConnector();
    return c && c->LinkFailed();
}

// Order: identify, read the UID, set admin rights, set up the serial log on USB, read the
// configuration lock, release the queued job, then move to csConnected. A cancel found after any
// step returns false before the state changes; true only when the transition to csConnected was
// accepted.
bool TConnectionManager::RunConnectSteps()
{
    if (!m_DataSlot)
        return false;
    TDataSlot* const slot = m_DataSlot.get();
    // Clears a cancel set earlier, by ReleaseQueuedJob or DoBeforeDisconnect, which would
    // otherwise reach these steps.
    slot->SetCancel(false);
    if (!Identify())
        return false;

    // The callback reads the answer from the slot's ResultText and hands it to the identity with
    // the current connected flag.
    TJob uid = SilentJob(jtRead, QStringLiteral("ID:UID?"));
    uid.ForcedCallback = true;
    uid.CallbackProcedure = [this, slot] {
        const QString result = slot->ResultText();
        if (m_ModuleIdentity)
            m_ModuleIdentity->InitUID(result, IsConnected());
    };
    ShowStep(Texts::ConnectingInitUID);
    RunStep(uid);
    if (SequenceCancelled())
        return false;

    ShowStep(Texts::ConnectingSetAdminPrivileges);
    // Copied under the critical section so that the check runs without holding the lock.
    QString password;
    {
        std::lock_guard lock(m_CriticalSection);
        password = m_AdminPassword;
    }
    // No stored password: the identity is told on the GUI thread that there are no admin rights,
    // and no check job is sent.
    if (password.isEmpty()) {
        OnGuiThread([this] {
            if (m_ModuleIdentity)
                m_ModuleIdentity->SetAdminPrivileges(false, QString(), IsConnected(), ConnectionMode());
        });
    } else {
        TJob check;
        check.JobType = jtCheckPassword;
        check.Todo = password;
        check.ForcedCallback = true;
        // Accepted only when the check's last outcome is joSucceeded; the answer text goes to the
        // identity either way.
        check.CallbackProcedure = [this, slot] {
            const QString result = slot->ResultText();
            const bool accepted = slot->LastOutcome() == joSucceeded;
            if (m_ModuleIdentity)
                m_ModuleIdentity->SetAdminPrivilegesFromCheck(
                    result, accepted, IsConnected(), ConnectionMode());
        };
        RunStep(check);
    }
    if (SequenceCancelled())
        return false;

    // Only USB sets up the serial log; the other modes go straight on to the lock.
    if (ConnectionMode() == cmUSB)
        InitSlog();
    if (SequenceCancelled())
        return false;

    // The lock question carries no command text; the identity gets the answer through
    // GetLockSuccess.
    TJob lock = SilentJob(jtFcfgChecking, QString());
    lock.ForcedCallback = true;
    lock.CallbackProcedure = [this, slot] {
        const QString result = slot->ResultText();
        if (m_ModuleIdentity)
            m_ModuleIdentity->GetLockSuccess(result);
    };
    ShowStep(Texts::ConnectingGetLock);
    RunStep(lock);
    if (SequenceCancelled())
        return false;
    // Jobs go on before the news of the connection goes out: a job submitted on that news must not
    // find the sequence still holding the worker, or it pauses and drains the channel for nothing.
    ReleaseQueuedJob();
    // A user who gave up meanwhile is not told that the module is connected.
    if (!Transition(csConnected))
        return false;

    LogRemoterEvent(Tr(Texts::ReConnected));
    // Counts only the sequences that reached csConnected.
    ++m_CompletedConnects;
    return true;
}

// Resets the identification to miNone, asks for the hardware description, then waits up to
// c_IdentificationWait for GetModuleTypeSuccess to store a result, for termination, or for the
// state to leave csIdentifying. True only for miYes; a timeout with the link still up is logged
// and counted as miNo, and any answer other than miYes disconnects.
bool TConnectionManager::Identify()
{
    const QString sender = QStringLiteral("DoAfterConnected (ConnectionManager)");
    {
        // Each identification starts afresh: an answer of an earlier link
        // must not pass for this one.
        std::lock_guard lock(m_StateLock);
        m_IsIdentifiedModuleType.store(miNone);
    }
    TJob type = SilentJob(jtRead, QStringLiteral("Version:HW_Description?"));
    type.ForcedCallback = true;
    type.CallbackProcedure = [this] { GetModuleTypeSuccess(); };
    ShowStep(Texts::ConnectingGetModuleType);
    RunStep(type);
    {
        std::unique_lock lock(m_StateLock);
        // The predicate is checked under m_StateLock, the lock GetModuleTypeSuccess stores under
        // before notify_all, so a result stored before the wait begins is still seen.
        m_StateChanged.wait_for(lock, c_IdentificationWait, [this] {
            return m_IsIdentifiedModuleType.load() != miNone || m_DoTerminate.load()
                || m_State.load() != csIdentifying;
        });
    }
    if (SequenceCancelled())
        return false;
    // Still miNone after the wait: either the link dropped or the module did not answer within the
    // bound.
    if (m_IsIdentifiedModuleType.load() == miNone) {
        const std::shared_ptr<TConnector> c = CurrentConnector();
        if (!c || !c->GetIsConnected()) {
            // The link went down under the question; the loop reconnects.
            Log(ltInfo, sender, QStringLiteral("Link lost during the identification."));
            return false;
        }
        Log(ltError, sender, QStringLiteral("The identification did not complete."));
        LogRemoterEvent(Tr(Texts::UnknownModuleType));
        m_IsIdentifiedModuleType.store(miNo);
    }
    // Anything other than miYes ends the attempt through Disconnect rather than a reconnect.
    if (m_IsIdentifiedModuleType.load() != miYes) {
        Disconnect();
        return false;
    }
    return true;
}

// Callback of the hardware-description job; it reads result and outcome from g_DataSlot, not
// m_DataSlot. Without that slot it returns without storing, so Identify waits out its whole bound.
// Otherwise it parses the answer against this build's major version and the display name, records
// the module type, and sets the pro/standard and Wi-Fi/modem flags only for miYes.
void TConnectionManager::GetModuleTypeSuccess()
{
    const QString sender = QStringLiteral("GetModuleTypeSuccess (ConnectionManager)");
    TDataSlot* const slot = g_DataSlot;
    if (!slot)
        return;
    const QString result = slot->ResultText();
    const TJobOutcome outcome = slot->LastOutcome();
    TModuleIdentification identification = miNone;
    const std::shared_ptr<TConnector> c = CurrentConnector();
    // A cancelled question, or one the link took down, says nothing about
    // the module.
    if (outcome != joCancelled && (outcome == joSucceeded || (c && c->GetIsConnected()))) {
        TDeviceDisplayName displayName;
        {
            std::lock_guard lock(m_CriticalSection);
            displayName = m_DeviceDisplayName;
        }
        const TModuleTypeAnswer answer = ReadModuleTypeAnswer(result, TBuildVersion::Major(), displayName);
        if (!answer.LogText.isEmpty())
            Log(ltInfo, sender, answer.LogText);
        {
            std::lock_guard lock(m_CriticalSection);
            m_ConnectedModuleType = answer.ModuleType;
        }
        if (m_ModuleIdentity) {
            m_ModuleIdentity->SetModuleType(answer.ModuleType, answer.ModuleVersion);
            if (answer.Identification == miYes) {
                if (answer.Pro)
                    m_ModuleIdentity->SetProVersion();
                else
                    m_ModuleIdentity->SetStandardVersion();
                if (answer.Wifi)
                    m_ModuleIdentity->SetWifiVersion();
                else
                    m_ModuleIdentity->SetModemVersion();
            }
        }
        // An answer that does not identify the module goes to the remoter event log with the
        // parser's text.
        if (answer.Identification != miYes)
            LogRemoterEvent(answer.RemoterEvent);
        identification = answer.Identification;
    }
    {
        std::lock_guard lock(m_StateLock);
        m_IsIdentifiedModuleType.store(identification);
    }
    m_StateChanged.notify_all();
}

// When the identity reports a queued-job cancel and a job is waiting, cancels that job and waits
// up to c_GoodbyeJobWait for the worker to go idle; either way it then clears the slot's waiting
// request.
void TConnectionManager::ReleaseQueuedJob()
{
    if (m_ModuleIdentity && m_ModuleIdentity->TakeQueuedJobCancel() && m_DataSlot->HasJob()) {
        // The job was meant for the module before: it must not go on with this one.
        Log(ltInfo, QStringLiteral("DoAfterConnected (ConnectionManager)"),
            QStringLiteral("Another module: the queued job is cancelled."));
        m_DataSlot->SetCancel(true);
        WaitNoJob(c_GoodbyeJobWait);
    }
    m_DataSlot->SetWaitingRequest(false);
}

// Reads the channels, the follow flag and the enabled tags from the identity on the GUI thread,
// writes SLOG:ENABLED and REM:STATE=1, and starts following with the tags only when following is
// on. Without an identity the writes still go out, with empty channels.
void TConnectionManager::InitSlog()
{
    const QString sender = QStringLiteral("InitSlog (ConnectionManager)");
    Log(ltDebug, sender, QStringLiteral("Initialize SLOG.."));
    QString channels;
    QString tags;
    bool follow = false;
    // The locals are captured by reference and read right after, so this relies on OnGuiThread
    // running the lambda before it returns.
    OnGuiThread([&] {
        if (!m_ModuleIdentity)
            return;
        channels = m_ModuleIdentity->SlogChannels();
        follow = m_ModuleIdentity->EventsFollow();
        if (follow)
            tags = m_ModuleIdentity->GetEnabledSlogTags();
    });
    RunStep(SilentJob(jtWrite, QStringLiteral("SLOG:ENABLED=") + channels));
    if (SequenceCancelled())
        return;
    RunStep(SilentJob(jtWrite, QStringLiteral("REM:STATE=1")));
    if (follow && !SequenceCancelled()) {
        TJob job = SilentJob(jtFollow, QStringLiteral("SLOG:ENABLED=") + tags);
        job.Filter = QStringLiteral("0");
        RunStep(job);
    }
    Log(ltDebug, sender, QStringLiteral("Initialize SLOG success."));
}

// The goodbye, which does nothing without a connected connector or a data slot. Otherwise it
// cancels any queued job and waits for the worker, waits for the cancel to be taken, and on USB,
// for an identified module only, switches REM:STATE off, restores the serial-log channels and
// stops following, each waited for in turn.
void TConnectionManager::DoBeforeDisconnect()
{
    const QString sender = QStringLiteral("DoBeforeDisconnect (ConnectionManager)");
    const std::shared_ptr<TConnector> c = CurrentConnector();
    if (!c || !c->GetIsConnected() || !m_DataSlot) {
        Log(ltDebug, sender, QStringLiteral("Connector is not assigned."));
        return;
    }
    if (m_DataSlot->HasJob()) {
        m_DataSlot->SetCancel(true);
        if (!WaitNoJob(c_GoodbyeJobWait))
            Log(ltError, sender, QStringLiteral("The queued job did not end."));
    }
    // A cancel still pending would cut the goodbye's own requests short; the
    // worker takes it on its next pass.
    m_DataSlot->WaitCancelTaken(Clock::now() + c_GoodbyeJobWait);

    if (ConnectionMode() == cmUSB) {
        // Only a module that passed Identify had the serial log and the remote state set up by the
        // connect sequence.
        if (m_IsIdentifiedModuleType.load() == miYes) {
            QueueAndAwait(SilentJob(jtWrite, QStringLiteral("REM:STATE=0")), c_GoodbyeJobWait);
            QueueAndAwait(
                SilentJob(jtWrite, QStringLiteral("SLOG:ENABLED=DEBUG,GSMA,GSMB")), c_GoodbyeJobWait);
            // Stopping is queued only while m_Follow, kept by SetFollow, is on.
            if (m_Follow.load())
                QueueAndAwait(SilentJob(jtStopFollow, QString()), c_GoodbyeJobWait);
        }
        // Goes out over USB even to a module that was not identified, straight to ExecuteJob
        // instead of through the queue.
        RunStep(SilentJob(jtWrite, QStringLiteral("REM:STOP=1")));
    }
    Log(ltDebug, sender, QStringLiteral("Success"));
}

// Logs the disconnect, resets the transfer mode, and on the GUI thread lifts the identity's
// read-only locks. Admin rights are reset only for a module that was not identified; that flag is
// read here, before the lambda runs.
void TConnectionManager::DoAfterDisconnect()
{
    LogRemoterEvent(Tr(Texts::Disconnected));
    m_ProgressbarTransferMode.store(tmNone);
    const bool identified = m_IsIdentifiedModuleType.load() == miYes;
    OnGuiThread([this, identified] {
        if (!m_ModuleIdentity)
            return;
        m_ModuleIdentity->ClearReadOnly();
        if (!identified)
            m_ModuleIdentity->SetAdminPrivileges(false, QString(), IsConnected(), ConnectionMode());
    });
}
