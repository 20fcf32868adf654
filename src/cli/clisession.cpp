/*
 * Drives one connection manager through a small step machine. Open, WaitReconnected and Close each
 * set m_Step and start the shared single-shot m_StepTimer. Reevaluate runs on every queued state
 * or ready signal and on the timer; it decides whether the pending step has ended and calls that
 * step's stored callback once. Jobs are bounded separately, each with its own timer and shared
 * state created in WatchJob. The constructor publishes the manager through g_ConnectionManager,
 * and only FinishClose or the destructor clears it, so one session at a time is assumed. RunJob
 * answers at once with ecNoConnection while no data slot exists.
 */
#include "cli/clisession.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "protocol/dataslot.h"
#include "protocol/informationframe.h"
#include "protocol/jobhandle.h"

namespace {
// How long the manager has after Start to become Ready.
constexpr std::chrono::seconds c_StartWait { 5 };
// The bound on the disconnect; FinishClose runs once it passes, finished or not.
constexpr std::chrono::seconds c_CloseWait { 10 };
const QString c_Sender = QStringLiteral("Session (Cli)");
} // namespace

TCliSession::TCliSession(const TCliOptions& _options, TConnectorFactory _connectorFactory,
    std::shared_ptr<TSettingsModule> _settings)
    : m_Options(_options)
    , m_Settings(std::move(_settings))
{
    m_Events.SetLocalized(true);
    // Every identity message, whatever its type, is collected for Warnings().
    m_Identity.SetMessageHandler([this](TMessageType, const QString& _text) { m_Warnings.append(_text); });
    // Over USB the module streams every debug channel, as to the window.
    m_Identity.SetDebugTags(KnownDebugTags());
    // The manager keeps pointers to m_Identity and m_Events; both are declared before m_Manager,
    // so they outlive it.
    m_Manager = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, std::move(_connectorFactory));
    g_ConnectionManager = m_Manager.get();
    // Reevaluate treats an inactive timer as a time-out, so stopping the timer also counts as
    // expiry for any later Reevaluate of the same step.
    m_StepTimer.setSingleShot(true);
    connect(&m_StepTimer, &QTimer::timeout, this, &TCliSession::Reevaluate);
    // Every step of the connection reports to the GUI thread; each is a moment
    // to look again at what the pending step waits for.
    connect(m_Manager->Notifier(), &TConnectionNotifier::stateChanged, this, &TCliSession::Reevaluate,
        Qt::QueuedConnection);
    connect(
        m_Manager->Notifier(), &TConnectionNotifier::stateChanged, this,
        [this](TConnectionState _state) {
            // Each reconnect counts as a link failure; a job compares this count against the value
            // it had at the start.
            if (_state == csReconnecting)
                ++m_LinkFailures;
            const int progress = _state == csConnected ? 2 : _state == csIdentifying ? 1 : 0;
            // With TimeoutSeconds 30: the link coming up restarts a full 30 s, and identification
            // restarts it once more. A later csIdentifying after a failure (progress 1 again) does
            // not restart it.
            if (m_Step == stConnecting && m_StepTimer.isActive() && progress > m_ConnectProgress) {
                m_ConnectProgress = progress;
                m_StepTimer.start(std::chrono::seconds(m_Options.TimeoutSeconds));
            }
        },
        Qt::QueuedConnection);
    connect(m_Manager->Notifier(), &TConnectionNotifier::ready, this, &TCliSession::Reevaluate,
        Qt::QueuedConnection);
}

TInformationQueue* TCliSession::InformationQueue() const
{
    // Null only after FinishClose has let go of a manager whose thread did not end.
    return m_Manager ? m_Manager->InformationQueue() : nullptr;
}

TCliSession::~TCliSession()
{
    // Without Close, the threads are still told to end and the global is cleared.
    if (m_Step != stClosed && m_Manager) {
        // Closed without Close: the threads still end within their bounds.
        m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
    }
}

QString TCliSession::ModuleType() const
{
    return m_Manager ? m_Manager->ConnectedModuleType() : QString();
}

TModuleIdentification TCliSession::Identification() const
{
    return m_Manager ? m_Manager->IsIdentifiedModuleType() : miNone;
}

QStringList TCliSession::Explanations() const
{
    const QStringList routine = { Tr(Texts::ReConnecting), Tr(Texts::ReConnected), Tr(Texts::ReDisconnecting),
        Tr(Texts::Disconnected) };
    QStringList explanations;
    // Only the events since the mark set when the manager became ready, or all events before that.
    // Routine texts are dropped by exact match.
    for (const QString& text : m_Events.Texts().mid(m_FirstEventOfConnect))
        if (!routine.contains(text))
            explanations.append(text);
    return explanations;
}

bool TCliSession::Identified() const
{
    // The manager enters csConnected only once the connect sequence is through.
    return m_Manager->State() == csConnected && m_Manager->IsIdentifiedModuleType() == miYes;
}

void TCliSession::Open(const QString& _passwordDigest, TOpened _done)
{
    m_PasswordDigest = _passwordDigest;
    m_Opened = std::move(_done);
    m_Step = stStarting;
    m_Manager->SetConnectionMode(m_Options.Mode);
    m_Manager->Start();
    // The immediate Reevaluate below catches a manager that is already ready.
    m_StepTimer.start(c_StartWait);
    Reevaluate();
}

void TCliSession::EndOpen(TCliExitCode _code, const QString& _error)
{
    m_Step = stIdle;
    m_StepTimer.stop();
    // The callback is taken out before it is called, so it runs at most once even if it reenters
    // the session.
    if (TOpened done = std::exchange(m_Opened, nullptr))
        done(_code, _error);
}

void TCliSession::Reevaluate()
{
    TConnectionManager& manager = *m_Manager;
    const bool timedOut = !m_StepTimer.isActive();
    switch (m_Step) {
    case stStarting: {
        if (!manager.Ready()) {
            if (timedOut)
                EndOpen(ecFailure, QStringLiteral("the connection did not start"));
            return;
        }
        // Events from here on become Explanations for this connect.
        m_FirstEventOfConnect = qsizetype(m_Events.Count());
        if (!manager.CurrentConnector()) {
            // No connector for the mode: the mode's display name replaces "%s" in the text.
            EndOpen(ecNoConnection,
                Tr(Texts::ReModeNotAvailable)
                    .replace(QStringLiteral("%s"), ConnectionModeDisplayName(m_Options.Mode)));
            return;
        }
        m_Identity.DoBeforeConnect(m_Options.Mode);
        Log(ltInfo, c_Sender, QStringLiteral("Connecting (%1)..").arg(ConnectionModeName(m_Options.Mode)));
        m_Step = stConnecting;
        m_ConnectProgress = 0;
        // The timer starts before Connect, so a state change arriving during the call sees an
        // active timer.
        m_StepTimer.start(std::chrono::seconds(m_Options.TimeoutSeconds));
        manager.Connect(m_PasswordDigest, CliConnectorConfig(m_Options));
        return;
    }
    case stConnecting: {
        if (Identified()) {
            Log(ltInfo, c_Sender, QStringLiteral("Identified: ") + manager.ConnectedModuleType());
            // Identified, but when a digest was given and no admin level was granted, the open
            // fails anyway.
            if (!m_PasswordDigest.isEmpty()
                && m_Identity.AdminPasswordLevel() == TModuleIdentity::c_LevelNone)
                EndOpen(ecFailure, Tr(Texts::CheckPasswordFailed));
            else
                EndOpen(ecSuccess, QString());
            return;
        }
        const QString explanations = Explanations().join(QStringLiteral("; "));
        // Checked in order: a module refused by identification is a failure; a manager that
        // stopped trying is a lost connection; otherwise wait for the timer.
        if (manager.IsIdentifiedModuleType() == miNo) {
            EndOpen(ecFailure, explanations.isEmpty() ? Tr(Texts::UnknownModuleType) : explanations);
            return;
        }
        if (!manager.ConnectRequested()) {
            EndOpen(ecNoConnection,
                explanations.isEmpty() ? QStringLiteral("the connection was given up") : explanations);
            return;
        }
        if (!timedOut)
            return;
        // The message tells whether the link itself came up within the time.
        QString error = manager.Connected()
            ? QStringLiteral("the module was not identified within %1 s").arg(m_Options.TimeoutSeconds)
            : QStringLiteral("no connection within %1 s").arg(m_Options.TimeoutSeconds);
        if (!explanations.isEmpty())
            error += QStringLiteral(" (") + explanations + u')';
        EndOpen(ecNoConnection, error);
        return;
    }
    case stReconnecting: {
        // Back means the connect sequence has run to its end, not only that the link is up.
        const bool back = Identified() && g_DataSlot && !g_DataSlot->WaitingRequest();
        if (back || timedOut) {
            m_Step = stIdle;
            m_StepTimer.stop();
            if (std::function<void(bool)> done = std::exchange(m_Reconnected, nullptr))
                done(back);
        }
        return;
    }
    case stClosing:
        // Ends on the time-out or once the manager is neither connected, connecting nor
        // disconnecting.
        if (timedOut || (!manager.Connected() && !manager.Connecting() && !manager.Disconnecting()))
            FinishClose();
        return;
    case stIdle:
    case stClosed:
        return;
    }
}

bool TCliSession::LinkDown() const
{
    return !m_Manager || m_Manager->State() != csConnected;
}

void TCliSession::RunJob(const TJob& _job, TJobDone _done)
{
    TDataSlot* const slot = g_DataSlot;
    if (!slot) {
        // Reported before RunJob returns, with no items done.
        _done({ ecNoConnection, QString(), QStringLiteral("not connected"), 0 });
        return;
    }
    slot->SetMessageType(mtNone);
    WatchJob(slot->Submit(_job), std::move(_done));
}

void TCliSession::WatchJob(const TJobHandle::TPtr& _handle, TJobDone _done)
{
    const TJobHandle::TPtr& handle = _handle;
    // The bound of the job: one shared state, so that whichever comes first
    // (the outcome or the time-out) reports, once.
    struct TPending
    {
        TJobDone Done;
        QTimer Timer;
        int LinkFailures = 0;
    };
    // Shared by the three lambdas: whichever of the time-out, the outcome or (for progress) a step
    // reaches Done first acts. Clearing Done makes the rest return.
    auto pending = std::make_shared<TPending>();
    pending->Done = std::move(_done);
    pending->Timer.setSingleShot(true);
    // The count at the job's start: any later increase means the link failed while the job ran.
    pending->LinkFailures = m_LinkFailures;
    const int timeout = m_Options.TimeoutSeconds;
    // Neither lambda keeps the handle: the worker holds it until the job has
    // ended, and a handle held by its own connection would never go.
    const std::weak_ptr<TJobHandle> weak = handle;
    connect(&pending->Timer, &QTimer::timeout, this, [this, pending, weak, timeout] {
        if (!pending->Done)
            return;
        int itemsDone = 0;
        if (const TJobHandle::TPtr running = weak.lock()) {
            running->Cancel();
            // The items done are read from the handle only if the job still exists; otherwise 0 is
            // reported.
            itemsDone = running->ItemsDone();
        }
        // The link went while the job waited for it to come back: that is the reason, not the silence.
        const QString error = LinkDown() || m_LinkFailures != pending->LinkFailures
            ? QStringLiteral("the connection was lost (no reply within %1 s)").arg(timeout)
            : QStringLiteral("no reply within %1 s").arg(timeout);
        std::exchange(pending->Done, nullptr)({ ecNoConnection, QString(), error, itemsDone });
    });
    TJobHandle* const raw = handle.get();
    connect(raw, &TJobHandle::progress, this,
        [this, pending, timeout](int _position, int _max, const QString& _text) {
            if (!pending->Done)
                return;
            // A reply came: the time-out counts from here.
            pending->Timer.start(std::chrono::seconds(timeout));
            if (m_Progress)
                m_Progress(_position, _max, _text);
        });
    connect(raw, &TJobHandle::ended, this, [this, pending, raw](TJobOutcome _outcome) {
        // Stopped even when the time-out already reported, so it cannot fire again.
        pending->Timer.stop();
        if (!pending->Done)
            return;
        TJobDone done = std::exchange(pending->Done, nullptr);
        if (_outcome == joSucceeded) {
            done({ ecSuccess, raw->ResultText(), QString(), raw->ItemsDone() });
            return;
        }
        const QString error
            = raw->ErrorText().isEmpty() ? QStringLiteral("the command failed") : raw->ErrorText();
        // A job that failed because the link went is a lost connection, the
        // same as when the time-out runs out first.
        if (LinkDown() || m_LinkFailures != pending->LinkFailures) {
            done({ ecNoConnection, QString(), QStringLiteral("the connection was lost (%1)").arg(error),
                raw->ItemsDone() });
            return;
        }
        done({ ecFailure, QString(), error, raw->ItemsDone() });
    });
    // The first bound runs from submission until the first step or the outcome.
    pending->Timer.start(std::chrono::seconds(timeout));
}

void TCliSession::WaitReconnected(std::chrono::seconds _timeout, std::function<void(bool)> _done)
{
    // Replaces any earlier waiting callback without calling it.
    m_Reconnected = std::move(_done);
    m_Step = stReconnecting;
    m_StepTimer.start(_timeout);
    // Reported from the event loop, as every other step is.
    QTimer::singleShot(0, this, &TCliSession::Reevaluate);
}

void TCliSession::Close(std::function<void()> _done)
{
    m_Closed = std::move(_done);
    // Already closed or without a manager, _done runs before Close returns.
    if (m_Step == stClosed || !m_Manager) {
        FinishClose();
        return;
    }
    m_Step = stClosing;
    // A manager that never became ready is not disconnected; its threads are ended directly.
    if (!m_Manager->Ready()) {
        FinishClose();
        return;
    }
    m_Manager->Disconnect();
    m_StepTimer.start(c_CloseWait);
    Reevaluate();
}

void TCliSession::FinishClose()
{
    m_StepTimer.stop();
    // Guarded by stClosed, so a second call only runs the callback.
    if (m_Step != stClosed && m_Manager) {
        m_Step = stClosed;
        const bool ended = m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        if (!ended) {
            // The thread may still touch the manager; the process ends anyway.
            Log(ltError, c_Sender, QStringLiteral("The connection thread did not end; left behind."));
            // Released without deletion, so the manager is never destroyed while its thread may
            // still run; accessors then see a null manager.
            static_cast<void>(m_Manager.release());
        }
    }
    // Taken out before the call, so it runs once.
    if (std::function<void()> done = std::exchange(m_Closed, nullptr))
        done();
}
