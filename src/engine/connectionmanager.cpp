#include "engine/connectionmanager.h"
#include "engine/connectorfactory.h"

#include "common/detachedcopy.h"

#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "core/connector.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "protocol/informationqueue.h"
#include "protocol/informationslot.h"

#include <exception>

TConnectionManager* g_ConnectionManager = nullptr;

namespace {
const QString c_Crlf = QStringLiteral("\r\n");
} // namespace

TConnectionManager::TConnectionManager(
    TModuleIdentity* _moduleIdentity, TRemoterEvents* _remoterEvents, TConnectorFactory _connectorFactory)
    : m_ModuleIdentity(_moduleIdentity)
    , m_RemoterEvents(_remoterEvents)
    , m_ConnectorFactory(
          _connectorFactory ? std::move(_connectorFactory) : TConnectorFactory(CreateConnectorOfMode))
    , m_Notifier(std::make_unique<TConnectionNotifier>())
    , m_DeviceDisplayName(KnownDeviceDisplayName)
    , m_InformationQueue(std::make_unique<TInformationQueue>())
{ }

TConnectionManager::~TConnectionManager()
{
    DoBeforeDestroy();
    if (m_Thread.joinable())
        m_Thread.join();
}

void TConnectionManager::Start()
{
    if (m_Thread.joinable() || m_DoTerminate.load())
        return;
    m_Thread = std::thread([this] { Execute(); });
}

void TConnectionManager::SetDeviceDisplayName(TDeviceDisplayName _displayName)
{
    std::lock_guard lock(m_CriticalSection);
    m_DeviceDisplayName = std::move(_displayName);
}

std::shared_ptr<TConnector> TConnectionManager::CurrentConnector() const
{
    std::lock_guard lock(m_ConnectorLock);
    return m_Connector;
}

QString TConnectionManager::ConnectedModuleType() const
{
    std::lock_guard lock(m_CriticalSection);
    return m_ConnectedModuleType;
}

void TConnectionManager::SetConnectedModuleType(const QString& _moduleType)
{
    std::lock_guard lock(m_CriticalSection);
    m_ConnectedModuleType = _moduleType;
}

QString TConnectionManager::ProgressbarText() const
{
    std::lock_guard lock(m_CriticalSection);
    return DetachedCopy(m_ProgressbarText);
}

bool TConnectionManager::Connecting() const
{
    const TConnectionState state = State();
    return state == csConnecting || state == csIdentifying || state == csReconnecting;
}

bool TConnectionManager::Connected() const
{
    const TConnectionState state = State();
    return state == csIdentifying || state == csConnected;
}

bool TConnectionManager::ConnectRequested() const
{
    const TConnectionState state = State();
    return state == csConnecting || state == csIdentifying || state == csConnected || state == csReconnecting;
}

bool TConnectionManager::Cancel() const
{
    return m_DoTerminate.load() || State() == csDisconnecting;
}

// --- the state ---

bool TConnectionManager::Transition(TConnectionState _to)
{
    TConnectionState from = csDisconnected;
    bool allowed = false;
    {
        std::lock_guard lock(m_StateLock);
        from = m_State.load();
        allowed = ConnectionTransitionAllowed(from, _to);
        if (allowed)
            m_State.store(_to);
    }
    const QString sender = QStringLiteral("Transition (ConnectionManager)");
    if (!allowed) {
        if (from != _to)
            Log(ltDebug, sender,
                QStringLiteral("Refused: %1 -> %2").arg(ConnectionStateName(from), ConnectionStateName(_to)));
        return false;
    }
    Log(ltDebug, sender, ConnectionStateName(from) + QStringLiteral(" -> ") + ConnectionStateName(_to));
    // Whoever waits (the loop, a sequence, a finalization) sees the change.
    m_StateChanged.notify_all();
    RefreshProgress(_to);
    m_Notifier->Post(_to);
    return true;
}

void TConnectionManager::Wake()
{
    {
        std::lock_guard lock(m_StateLock);
        m_WakeRequested = true;
    }
    m_StateChanged.notify_all();
}

void TConnectionManager::WaitForWake(std::chrono::milliseconds _timeout)
{
    std::unique_lock lock(m_StateLock);
    m_StateChanged.wait_for(lock, _timeout, [this] { return m_WakeRequested || m_DoTerminate.load(); });
    m_WakeRequested = false;
}

bool TConnectionManager::OnGuiThread(const std::function<void()>& _function)
{
    return TGuiCall::Synchronize(_function, &m_DoTerminate);
}

// --- requests (GUI thread) ---

void TConnectionManager::SetConnectionMode(TConnectionMode _mode)
{
    {
        std::lock_guard lock(m_StateLock);
        m_RequestedMode = _mode;
        m_WakeRequested = true;
    }
    m_StateChanged.notify_all();
}

bool TConnectionManager::Connect(const QString& _adminPassword, const TConnectorConfig& _connectorConfig)
{
    const TConnectionState state = State();
    if (m_DoTerminate.load() || (state != csDisconnected && state != csDisconnecting))
        return false;
    {
        std::lock_guard lock(m_CriticalSection);
        m_AdminPassword = _adminPassword;
        m_ConnectorConfig = _connectorConfig;
        m_LastError.clear();
        if (m_ConnectorConfig.Mode == cmNone)
            m_ConnectorConfig.Mode = m_ConnectionMode.load();
    }
    bool afterDisconnect = false;
    {
        std::lock_guard lock(m_StateLock);
        if (m_State.load() == csDisconnecting) {
            // The goodbye of the last connection runs first; the loop connects then.
            m_ConnectAfterDisconnect = true;
            afterDisconnect = true;
        }
    }
    if (!afterDisconnect && !Transition(csConnecting))
        return false;
    LogRemoterEvent(Tr(Texts::ReConnecting));
    Wake();
    return true;
}

void TConnectionManager::Disconnect()
{
    if (m_IsIdentifiedModuleType.load() == miYes)
        LogRemoterEvent(Tr(Texts::ReDisconnecting));
    if (m_Ready.load() && g_DataSlot)
        g_DataSlot->SetCancel(true);
    {
        std::lock_guard lock(m_StateLock);
        m_ConnectAfterDisconnect = false;
    }
    Transition(csDisconnecting);
    Wake();
}

void TConnectionManager::LogRemoterEvent(const QString& _event)
{
    if (m_DoTerminate.load() || !m_RemoterEventLogEnabled.load() || !m_RemoterEvents || _event.isEmpty())
        return;
    OnGuiThread([this, _event] {
        if (m_RemoterEvents->Localized())
            m_RemoterEvents->Append(_event);
    });
}

void TConnectionManager::RequestFinalize()
{
    // Whatever runs is cut short first: a connect sequence or a queued job
    // must not hold the goodbye up.
    if (m_Ready.load() && g_DataSlot)
        g_DataSlot->SetCancel(true);
    m_DoTerminate.store(true);
    Wake();
}

bool TConnectionManager::DoBeforeDestroy()
{
    if (m_Finalized)
        return m_FinalizedInTime;
    m_Finalized = true;
    RequestFinalize();
    if (!m_Thread.joinable()) {
        std::lock_guard lock(m_StateLock);
        m_State.store(csFinalized);
        return true;
    }
    bool ended = false;
    {
        std::unique_lock lock(m_StateLock);
        ended
            = m_StateChanged.wait_for(lock, c_FinalizeWait, [this] { return m_State.load() == csFinalized; });
    }
    if (!ended) {
        Log(ltError, QStringLiteral("DoBeforeDestroy (ConnectionManager)"),
            QStringLiteral("The connection thread did not end in time."));
        m_FinalizedInTime = false;
        return false;
    }
    m_Thread.join();
    return true;
}

// --- the thread ---

void TConnectionManager::Execute()
{
    const QString sender = QStringLiteral("Execute (ConnectionManager)");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    try {
        {
            std::lock_guard lock(m_StateLock);
            // The tool starts in USB mode; a build without that transport starts in the first mode
            // it has, as the window does, rather than announce a mode it cannot use.
            if (!m_RequestedMode)
                m_RequestedMode = ConnectionModeAvailable(cmUSB) ? cmUSB : cmUDP;
        }
        ApplyModeRequest();
        CreateWorkers();
    } catch (const std::exception& e) {
        Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
    }
    m_Ready.store(true);
    // Whoever waits for the workers hears that they exist.
    m_Notifier->PostReady();
    while (!m_DoTerminate.load()) {
        try {
            Pass();
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
        }
        WaitForWake(c_PassInterval);
    }
    Finish();
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    Transition(csFinalized);
}

void TConnectionManager::Pass()
{
    ApplyModeRequest();
    switch (State()) {
    case csConnecting:
    case csReconnecting:
        OpenOrIdentify();
        break;
    case csConnected:
        CheckLink();
        break;
    case csDisconnecting:
        EndConnection();
        break;
    case csDisconnected:
    case csIdentifying:
    case csFinalized:
        break;
    }
}

void TConnectionManager::OpenOrIdentify()
{
    TConnectorConfig config;
    {
        std::lock_guard lock(m_CriticalSection);
        config = m_ConnectorConfig;
    }
    // The mode comes with the connect request; a reconnection keeps the transport.
    if (State() == csConnecting && config.Mode != cmNone && config.Mode != ConnectionMode())
        SetConnectionModeNow(config.Mode);
    // A transport that could not be made when its mode was chosen is tried once more.
    if (!CurrentConnector() && ConnectionMode() != cmNone)
        SetConnectionModeNow(ConnectionMode());
    const std::shared_ptr<TConnector> c = CurrentConnector();
    if (!c) {
        // Nothing can open: say so rather than look busy for ever.
        Log(ltError, QStringLiteral("Execute (ConnectionManager)"),
            QStringLiteral("No transport for %1 in this build; connecting is not possible.")
                .arg(ConnectionModeName(ConnectionMode())));
        ConnectFailed(c,
            Tr(Texts::ReModeNotAvailable)
                .replace(QStringLiteral("%s"), ConnectionModeDisplayName(ConnectionMode())));
        return;
    }
    const QString name = c->CustomProgressbarTextConst();
    if (!name.isEmpty()) {
        const auto text = TLocalizer::Instance().Text(name);
        SetProgress(tmConnecting, Tr(Texts::Connecting) + c_Crlf + text.value_or(name));
    }
    if (c->GetBlocked()) {
        LogRemoterEvent(Tr(Texts::ReBlockedByServer));
        DoBeforeDisconnect();
        Disconnect();
        return;
    }
    if (c->GetIsConnected()) {
        m_ReportedLinkError.clear();
        if (Transition(csIdentifying))
            DoAfterConnected();
        return;
    }
    // The transport reports the link coming up, or why it cannot, through its
    // state observer.
    if (!c->IsActive()) {
        c->Open(config);
        return;
    }
    const QString error = c->GetLinkError();
    if (!error.isEmpty())
        LinkUnusable(c, error);
}

void TConnectionManager::CheckLink()
{
    const std::shared_ptr<TConnector> c = CurrentConnector();
    // The failure report is taken whatever the link says now: left standing,
    // it would end the next connection.
    const bool failed = c && c->GetConnectionFailed();
    if (c && c->GetIsConnected() && !failed)
        return;
    QString reason = c ? c->GetLinkError() : QString();
    if (reason.isEmpty())
        reason = Tr(Texts::LinkNoAnswer);
    const QString text = Tr(Texts::ReLinkLost).replace(QStringLiteral("%s"), reason);
    Log(ltInfo, QStringLiteral("Execute (ConnectionManager)"), QStringLiteral("Connection failed. ") + text);
    SetLastError(text);
    LogRemoterEvent(text);
    Reconnect();
    m_ReportedLinkError = reason;
}

void TConnectionManager::Reconnect()
{
    const std::shared_ptr<TConnector> c = CurrentConnector();
    // The queued job pauses until the connect sequence has run again.
    if (m_DataSlot)
        m_DataSlot->SetWaitingRequest(true);
    m_ReportedLinkError.clear();
    if (c) {
        c->Close();
        // A failure of the closed link says nothing about the next one.
        static_cast<void>(c->GetConnectionFailed());
    }
    // Down for the manager too before the transport is opened again: a link
    // that comes back at once must still get its connect sequence.
    if (Transition(csReconnecting)) {
        DoAfterDisconnect();
        Wake();
    }
}

void TConnectionManager::EndConnection()
{
    const std::shared_ptr<TConnector> c = CurrentConnector();
    DoBeforeDisconnect();
    if (m_DataSlot)
        m_DataSlot->SetWaitingRequest(false);
    if (c)
        c->Close();
    // Disconnecting lasts until the after-disconnect steps are done, so that
    // whoever waits for the end sees their effects.
    if (State() == csDisconnecting && !m_DoTerminate.load())
        DoAfterDisconnect();
    if (!Transition(csDisconnected))
        return;
    bool connect = false;
    {
        std::lock_guard lock(m_StateLock);
        connect = std::exchange(m_ConnectAfterDisconnect, false);
    }
    if (connect && !m_DoTerminate.load() && Transition(csConnecting)) {
        LogRemoterEvent(Tr(Texts::ReConnecting));
        Wake();
    }
}

void TConnectionManager::Finish()
{
    const QString sender = QStringLiteral("DoBeforeDestroy (ConnectionManager)");
    try {
        // A connection in any stage ends properly: the goodbye to a module
        // whose link is up, then the transport closes.
        if (State() != csDisconnected) {
            if (State() != csDisconnecting)
                Disconnect();
            EndConnection();
        }
        StopWorkers();
        ReleaseConnector();
    } catch (const std::exception& e) {
        Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
    }
}

// --- mode and workers ---

void TConnectionManager::ApplyModeRequest()
{
    std::optional<TConnectionMode> requested;
    {
        std::lock_guard lock(m_StateLock);
        requested = std::exchange(m_RequestedMode, std::nullopt);
    }
    if (requested)
        SetConnectionModeNow(*requested);
}

void TConnectionManager::SetConnectionModeNow(TConnectionMode _mode)
{
    const QString sender = QStringLiteral("SetConnectionMode (ConnectionManager)");
    const TConnectionMode old = m_ConnectionMode.load();
    // Asked again for a mode whose transport could not be made, it tries again.
    if (_mode == old && (_mode == cmNone || CurrentConnector()))
        return;
    // A connection of the old mode ends first, properly: the new transport
    // needs parameters of its own, so the user connects again. A connect
    // request that brought this mode is not one to end.
    const TConnectionState state = State();
    if (old != cmNone && state != csDisconnected && state != csConnecting) {
        if (state != csDisconnecting)
            Disconnect();
        EndConnection();
    }
    ReleaseConnector();
    m_ConnectionMode.store(_mode);

    Log(ltDebug, sender, QStringLiteral("Create connector.."));
    std::shared_ptr<TConnector> connector = _mode == cmNone ? nullptr : m_ConnectorFactory(_mode);
    if (connector) {
        connector->SetStateObserver([this] { Wake(); });
        std::lock_guard lock(m_ConnectorLock);
        m_Connector = std::move(connector);
    }
    Log(ltDebug, sender, QStringLiteral("New connection mode is ") + ConnectionModeName(_mode));
    LogRemoterEvent(Tr(Texts::ReConnectionMode) + QStringLiteral(": ") + ConnectionModeDisplayName(_mode));
    if (!CurrentConnector() && _mode != cmNone) {
        Log(ltError, sender,
            QStringLiteral("%1 is not available in this build.").arg(ConnectionModeName(_mode)));
        LogRemoterEvent(
            Tr(Texts::ReModeNotAvailable).replace(QStringLiteral("%s"), ConnectionModeDisplayName(_mode)));
    }
    CreateWorkers();
}

void TConnectionManager::ReleaseConnector()
{
    std::shared_ptr<TConnector> old;
    {
        std::lock_guard lock(m_ConnectorLock);
        old = std::move(m_Connector);
    }
    if (!old)
        return;
    const QString sender = QStringLiteral("SetConnectionMode (ConnectionManager)");
    old->SetStateObserver(nullptr);
    if (old->GetIsConnected())
        old->Close();
    Log(ltDebug, sender, QStringLiteral("Destroy connector.."));
    // The transport's threads are stopped and joined here, on this thread:
    // whoever lets the object go last (a dispatch on the transport's own
    // thread may hold it a moment longer) then finds nothing running, and
    // no transport thread outlives the manager. A channel holds it only weakly.
    old->DoBeforeDestroy();
    old.reset();
}

void TConnectionManager::CreateWorkers()
{
    if (m_DataSlot)
        return;
    // The information worker first: its channel is there before the first request.
    m_InformationSlot = std::make_unique<TInformationSlot>(this, m_InformationQueue.get());
    g_InformationSlot = m_InformationSlot.get();
    m_InformationSlot->Start();
    m_DataSlot = std::make_unique<TDataSlot>(this);
    g_DataSlot = m_DataSlot.get();
    m_DataSlot->Start();
}

void TConnectionManager::StopWorkers()
{
    if (m_InformationSlot) {
        m_InformationSlot->Stop();
        g_InformationSlot = nullptr;
        m_InformationSlot.reset();
    }
    if (!m_DataSlot)
        return;
    m_DataSlot->Stop();
    g_DataSlot = nullptr;
    m_DataSlot.reset();
}

// --- progress ---

void TConnectionManager::RefreshProgress(TConnectionState _state)
{
    if (_state == csConnecting || _state == csReconnecting) {
        QString text = Tr(Texts::Connecting);
        const TConnectionMode mode = m_ConnectionMode.load();
        if (mode == cmUDP)
            text += c_Crlf + Tr(Texts::ConnectingToModule);
        else if (mode == cmQOR || mode == cmOrbiton || mode == cmMarvikApi)
            text += c_Crlf + Tr(Texts::ConnectingConnectToServer);
        SetProgress(tmConnecting, text);
    } else if (_state == csDisconnecting) {
        SetProgress(tmDisconnecting, Tr(Texts::Disconnecting));
    } else if (_state == csDisconnected) {
        m_ProgressbarTransferMode.store(tmNone);
    }
}

void TConnectionManager::SetProgress(TTransferMode _mode, const QString& _text)
{
    {
        std::lock_guard lock(m_CriticalSection);
        m_ProgressbarText = DetachedCopy(_text);
    }
    m_ProgressbarTransferMode.store(_mode);
}

void TConnectionManager::ShowStep(const TLocalizedText& _step)
{
    SetProgress(tmConnecting, Tr(Texts::Connecting) + c_Crlf + Tr(_step));
}
