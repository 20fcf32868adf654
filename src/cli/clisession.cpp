#include "cli/clisession.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "protocol/dataslot.h"

#include <QEventLoop>
#include <QTimer>

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds c_StartWait { 5 };
constexpr std::chrono::seconds c_CloseWait { 10 };
const QString c_Sender = QStringLiteral("Session (Cli)");

struct TJobState
{
    bool Done = false;
    bool Succeeded = false;
    QString Result;
};
} // namespace

TCliSession::TCliSession(const TCliOptions& _options, TConnectorFactory _connectorFactory)
    : m_Options(_options)
{
    m_Events.SetLocalized(true);
    m_Identity.SetMessageHandler([this](TMessageType, const QString& _text) { m_Warnings.append(_text); });
    m_Manager = std::make_unique<TConnectionManager>(&m_Identity, &m_Events, std::move(_connectorFactory));
    g_ConnectionManager = m_Manager.get();
}

TCliSession::~TCliSession()
{
    Close();
}

Clock::time_point TCliSession::Deadline() const
{
    return Clock::now() + std::chrono::seconds(m_Options.TimeoutSeconds);
}

bool TCliSession::WaitUntil(const std::function<bool()>& _done, Clock::time_point _deadline)
{
    if (_done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (_done() || Clock::now() >= _deadline)
            loop.quit();
    });
    timer.start();
    loop.exec();
    return _done();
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
    for (const QString& text : m_Events.Texts().mid(m_FirstEventOfConnect))
        if (!routine.contains(text))
            explanations.append(text);
    return explanations;
}

TCliExitCode TCliSession::Open(const QString& _passwordDigest, QString& _error)
{
    TConnectionManager& manager = *m_Manager;
    manager.SetConnectionMode(m_Options.Mode);
    manager.Start();
    if (!WaitUntil([&] { return manager.Ready(); }, Clock::now() + c_StartWait)) {
        _error = QStringLiteral("the connection did not start");
        return ecFailure;
    }
    m_FirstEventOfConnect = qsizetype(m_Events.Count());
    if (!manager.CurrentConnector()) {
        _error = Tr(Texts::ReModeNotAvailable)
                     .replace(QStringLiteral("%s"), ConnectionModeDisplayName(m_Options.Mode));
        return ecNoConnection;
    }
    m_Identity.DoBeforeConnect(m_Options.Mode);
    Log(ltInfo, c_Sender, QStringLiteral("Connecting (%1)..").arg(ConnectionModeName(m_Options.Mode)));
    manager.Connect(_passwordDigest, CliConnectorConfig(m_Options));

    const auto identified = [&] {
        return manager.CompletedConnects() > 0 && manager.Connected() && !manager.Connecting()
            && manager.IsIdentifiedModuleType() == miYes;
    };
    WaitUntil(
        [&] {
            return identified() || manager.IsIdentifiedModuleType() == miNo || !manager.ConnectRequested();
        },
        Deadline());
    if (identified()) {
        Log(ltInfo, c_Sender, QStringLiteral("Identified: ") + manager.ConnectedModuleType());
        if (!_passwordDigest.isEmpty() && m_Identity.AdminPasswordLevel() == TModuleIdentity::c_LevelNone) {
            _error = Tr(Texts::CheckPasswordFailed);
            return ecFailure;
        }
        return ecSuccess;
    }
    const QString explanations = Explanations().join(QStringLiteral("; "));
    if (manager.IsIdentifiedModuleType() == miNo) {
        _error = explanations.isEmpty() ? Tr(Texts::UnknownModuleType) : explanations;
        return ecFailure;
    }
    if (!manager.ConnectRequested()) {
        _error = explanations.isEmpty() ? QStringLiteral("the connection was given up") : explanations;
        return ecNoConnection;
    }
    _error = manager.Connected()
        ? QStringLiteral("the module was not identified within %1 s").arg(m_Options.TimeoutSeconds)
        : QStringLiteral("no connection within %1 s").arg(m_Options.TimeoutSeconds);
    if (!explanations.isEmpty())
        _error += QStringLiteral(" (") + explanations + u')';
    return ecNoConnection;
}

TCliExitCode TCliSession::RunJob(TJob _job, QString& _result, QString& _error)
{
    TDataSlot* const slot = g_DataSlot;
    if (!slot) {
        _error = QStringLiteral("not connected");
        return ecNoConnection;
    }
    // Shared with the callbacks: one that arrives after a time-out finds it alive.
    auto state = std::make_shared<TJobState>();
    _job.CallbackProcedure = [state, slot] {
        state->Result = slot->ResultText();
        state->Succeeded = true;
        state->Done = true;
    };
    _job.CallbackProcedureCaseOfFailure = [state] { state->Done = true; };
    slot->SetMessageType(mtNone);
    const auto deadline = Deadline();
    const bool queued = WaitUntil([&] { return slot->CreateJob(_job); }, deadline);
    if (!queued || !WaitUntil([&] { return state->Done; }, deadline)) {
        if (queued) {
            slot->SetCancel(true);
            WaitUntil([&] { return !slot->HasJob(); }, Clock::now() + c_StartWait);
        }
        _error = QStringLiteral("no answer within %1 s").arg(m_Options.TimeoutSeconds);
        return ecNoConnection;
    }
    if (!state->Succeeded) {
        _error = slot->MessageType() != mtNone ? slot->MessageText() : QStringLiteral("the command failed");
        return ecFailure;
    }
    _result = state->Result;
    return ecSuccess;
}

void TCliSession::Close()
{
    if (m_Closed || !m_Manager)
        return;
    m_Closed = true;
    TConnectionManager& manager = *m_Manager;
    if (manager.Ready()) {
        manager.Disconnect();
        WaitUntil([&] { return !manager.Connected() && !manager.Connecting() && !manager.Disconnecting(); },
            Clock::now() + c_CloseWait);
    }
    const bool ended = manager.DoBeforeDestroy();
    g_ConnectionManager = nullptr;
    if (!ended) {
        // The thread may still touch the manager; the process ends anyway.
        Log(ltError, c_Sender, QStringLiteral("The connection thread did not end; left behind."));
        static_cast<void>(m_Manager.release());
    }
}
