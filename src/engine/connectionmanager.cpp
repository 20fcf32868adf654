#include "engine/connectionmanager.h"

#include "common/detachedcopy.h"

#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "core/connector.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"

#include <QCoreApplication>

#include <exception>

TConnectionManager* g_ConnectionManager = nullptr;

namespace {
using Clock = std::chrono::steady_clock;
const QString c_Crlf = QStringLiteral("\r\n");
} // namespace

TConnectionManager::TConnectionManager(
    TModuleIdentity* _moduleIdentity, TRemoterEvents* _remoterEvents, TConnectorFactory _connectorFactory)
    : m_ModuleIdentity(_moduleIdentity)
    , m_RemoterEvents(_remoterEvents)
    , m_ConnectorFactory(
          _connectorFactory ? std::move(_connectorFactory) : TConnectorFactory(CreateConnectorOfMode))
    , m_DeviceDisplayName(KnownDeviceDisplayName)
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

QString TConnectionManager::ProgressbarText() const
{
    std::lock_guard lock(m_CriticalSection);
    return DetachedCopy(m_ProgressbarText);
}

void TConnectionManager::Wake()
{
    {
        std::lock_guard lock(m_WakeLock);
        m_WakeRequested = true;
    }
    m_WakeCondition.notify_all();
}

void TConnectionManager::WaitForWake(std::chrono::milliseconds _timeout)
{
    std::unique_lock lock(m_WakeLock);
    m_WakeCondition.wait_for(lock, _timeout, [this] { return m_WakeRequested || m_DoTerminate.load(); });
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
        std::lock_guard lock(m_WakeLock);
        m_RequestedMode = _mode;
        m_WakeRequested = true;
    }
    m_WakeCondition.notify_all();
}

void TConnectionManager::Connect(const QString& _adminPassword, const TConnectorConfig& _connectorConfig)
{
    LogRemoterEvent(Tr(Texts::ReConnecting));
    {
        std::lock_guard lock(m_CriticalSection);
        m_AdminPassword = _adminPassword;
        m_ConnectorConfig = _connectorConfig;
    }
    m_Cancel.store(false);
    m_Connect.store(true);
    Wake();
}

void TConnectionManager::Disconnect()
{
    if (m_IsIdentifiedModuleType.load() == miYes)
        LogRemoterEvent(Tr(Texts::ReDisconnecting));
    if (m_Ready.load() && g_DataSlot)
        g_DataSlot->SetCancel(true);
    m_Connect.store(false);
    m_Cancel.store(true);
    SetConnecting(false);
    SetDisconnecting(true);
    {
        std::lock_guard lock(m_IdentificationLock);
    }
    m_IdentificationChanged.notify_all();
    Wake();
}

void TConnectionManager::LogRemoterEvent(const QString& _event)
{
    if (m_DoTerminate.load() || !m_RemoterEventLogEnabeld.load() || !m_RemoterEvents || _event.isEmpty())
        return;
    OnGuiThread([this, _event] {
        if (m_RemoterEvents->Localized())
            m_RemoterEvents->Append(_event);
    });
}

bool TConnectionManager::DoBeforeDestroy()
{
    if (m_Finalized)
        return m_FinalizedInTime;
    m_Finalized = true;
    const QString sender = QStringLiteral("DoBeforeDestroy (ConnectionManager)");
    // Whatever runs is cut short first: a connect sequence or a queued job
    // must not hold the goodbye up.
    m_Cancel.store(true);
    if (m_Ready.load() && g_DataSlot)
        g_DataSlot->SetCancel(true);
    m_DoTerminate.store(true);
    {
        std::lock_guard lock(m_IdentificationLock);
    }
    m_IdentificationChanged.notify_all();
    Wake();
    if (!m_Thread.joinable()) {
        m_Terminated.store(true);
        return true;
    }
    // The thread may be waiting for a job callback on this (the GUI) thread.
    const bool onGuiThread = TGuiCall::IsGuiThread();
    const auto deadline = Clock::now() + c_FinalizeWait;
    while (!m_Terminated.load() && Clock::now() < deadline) {
        if (onGuiThread)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::unique_lock lock(m_WakeLock);
        m_WakeCondition.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_Terminated.load(); });
    }
    if (!m_Terminated.load()) {
        Log(ltError, sender, QStringLiteral("The connection thread did not end in time."));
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
            std::lock_guard lock(m_WakeLock);
            if (!m_RequestedMode)
                m_RequestedMode = cmUSB;
        }
        ApplyModeRequest();
        CreateWorkers();
    } catch (const std::exception& e) {
        Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
    }
    m_Ready.store(true);
    bool previousConnect = m_Connect.load();
    while (!m_DoTerminate.load()) {
        try {
            Pass(previousConnect);
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()) + c_Crlf);
        }
        WaitForWake(c_PassInterval);
    }
    Finish();
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    {
        std::lock_guard lock(m_WakeLock);
        m_Terminated.store(true);
    }
    m_WakeCondition.notify_all();
}

void TConnectionManager::Pass(bool& _previousConnect)
{
    ApplyModeRequest();
    const std::shared_ptr<TConnector> c = CurrentConnector();
    const bool connect = m_Connect.load();
    if (!c) {
        if (connect) {
            // Nothing can open: say so rather than look busy for ever.
            Log(ltError, QStringLiteral("Execute (ConnectionManager)"),
                QStringLiteral("No transport for %1 in this build; connecting is not possible.")
                    .arg(ConnectionModeName(ConnectionMode())));
            LogRemoterEvent(Tr(Texts::ReModeNotAvailable)
                                .replace(QStringLiteral("%s"), ConnectionModeDisplayName(ConnectionMode())));
            m_Connect.store(false);
        }
        SetConnected(false);
        _previousConnect = m_Connect.load();
        return;
    }
    if (connect) {
        if (m_Connecting.load()) {
            const QString name = c->CustomProgressbarTextConst();
            if (!name.isEmpty()) {
                const auto text = TLocalizer::Instance().Text(name);
                SetProgress(tmConnecting, Tr(Texts::Connecting) + c_Crlf + text.value_or(name));
            }
        }
        if (!m_Connecting.load() && m_Connected.load() && c->GetConnectionFailed()) {
            Log(ltInfo, QStringLiteral("Execute (ConnectionManager)"), QStringLiteral("Connection failed."));
            // The queued job pauses until the connect sequence has run again.
            m_DataSlot->SetWaitingRequest(true);
            c->Close();
            // Down for the manager too before the transport is opened again: a
            // link that comes back at once must still get its connect sequence.
            SetConnected(false);
        }
        if (m_Connecting.load() && c->GetBlocked()) {
            LogRemoterEvent(Tr(Texts::ReBlockedByServer));
            DoBeforeDisconnect();
            Disconnect();
            c->Close();
        } else if (!m_Connecting.load() && (!c->GetIsConnected() || !m_Connected.load())) {
            TConnectorConfig config;
            {
                std::lock_guard lock(m_CriticalSection);
                config = m_ConnectorConfig;
            }
            SetConnecting(true);
            c->Open(config);
        }
    } else if (_previousConnect || m_Connected.load() || c->GetIsConnected()) {
        DoBeforeDisconnect();
        m_DataSlot->SetWaitingRequest(false);
        c->Close();
    }
    const bool isConnected = c->GetIsConnected();
    if (m_Connect.load() != _previousConnect || isConnected != m_Connected.load())
        SetConnected(isConnected);
    _previousConnect = m_Connect.load();
}

void TConnectionManager::Finish()
{
    const QString sender = QStringLiteral("DoBeforeDestroy (ConnectionManager)");
    try {
        const std::shared_ptr<TConnector> c = CurrentConnector();
        if (c && (m_Connected.load() || c->GetIsConnected())) {
            DoBeforeDisconnect();
            Disconnect();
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
        std::lock_guard lock(m_WakeLock);
        requested = std::exchange(m_RequestedMode, std::nullopt);
    }
    if (requested)
        SetConnectionModeNow(*requested);
}

void TConnectionManager::SetConnectionModeNow(TConnectionMode _mode)
{
    const QString sender = QStringLiteral("SetConnectionMode (ConnectionManager)");
    const TConnectionMode old = m_ConnectionMode.load();
    if (_mode == old)
        return;
    // A connection of the old mode ends first, properly: the new transport
    // needs parameters of its own, so the user connects again.
    if (old != cmNone && (m_Connect.load() || m_Connected.load())) {
        DoBeforeDisconnect();
        Disconnect();
        if (m_DataSlot)
            m_DataSlot->SetWaitingRequest(false);
    }
    ReleaseConnector();
    m_ConnectionMode.store(_mode);
    SetConnected(false);
    SetDisconnecting(false);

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
    // The last owner's release stops the transport's threads; a channel still
    // holds it only weakly.
    old.reset();
}

void TConnectionManager::CreateWorkers()
{
    if (m_DataSlot)
        return;
    // The information worker (channel 10) joins here when information frames
    // are handled.
    m_DataSlot = std::make_unique<TDataSlot>(this);
    g_DataSlot = m_DataSlot.get();
    m_DataSlot->Start();
}

void TConnectionManager::StopWorkers()
{
    if (!m_DataSlot)
        return;
    m_DataSlot->Stop();
    g_DataSlot = nullptr;
    m_DataSlot.reset();
}

// --- state ---

void TConnectionManager::SetConnected(bool _value)
{
    const bool old = m_Connected.exchange(_value);
    const bool wasDisconnecting = m_Disconnecting.load();
    if (!m_DoTerminate.load()) {
        if (wasDisconnecting || (old && !_value))
            DoAfterDisconnect();
        else if (!old && _value)
            DoAfterConnected();
    }
    // Disconnecting lasts until its after-disconnect steps are done, so that
    // whoever waits for the end sees their effects.
    if (wasDisconnecting)
        m_Disconnecting.store(false);
    SetConnecting(false);
}

void TConnectionManager::SetConnecting(bool _value)
{
    if (m_Connecting.exchange(_value) != _value)
        RefreshProgress();
}

void TConnectionManager::SetDisconnecting(bool _value)
{
    if (m_Disconnecting.exchange(_value) != _value)
        RefreshProgress();
}

void TConnectionManager::RefreshProgress()
{
    if (m_Connecting.load()) {
        QString text = Tr(Texts::Connecting);
        const TConnectionMode mode = m_ConnectionMode.load();
        if (mode == cmUDP)
            text += c_Crlf + Tr(Texts::ConnectingToModule);
        else if (mode == cmQOR || mode == cmOrbiton || mode == cmMarvikApi)
            text += c_Crlf + Tr(Texts::ConnectingConnectToServer);
        SetProgress(tmConnecting, text);
    } else if (m_Disconnecting.load()) {
        SetProgress(tmDisconnecting, Tr(Texts::Disconnecting));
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
