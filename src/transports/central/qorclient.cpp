/*
 * Runs the relay client's worker thread and the calls other threads make into it. The constructor
 * creates a nonblocking eventfd and then starts a thread running Execute. Open, Close and Write
 * only change guarded request state, bump m_Generation or queue data, and then Wake the thread
 * through that descriptor. Each Pass snapshots those requests under m_StateCriticalSection,
 * rebuilds the thread-owned link through ApplyGeneration when the generation changed, drives the
 * socket and protocol steps, and ends in Publish, which copies the thread's link flags into the
 * guarded fields readers use. Between passes the thread sleeps in poll. An exception in either
 * half of the loop becomes a Fault, which costs the socket and schedules a reconnect with growing
 * backoff.
 */
#include "transports/central/qorclient.h"

#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/central/qorrecord.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

// The order matters here: the eventfd must exist before the thread starts, because Execute polls
// it at once. A failing eventfd throws before any thread exists, so nothing has to be joined.
TQorClient::TQorClient(const TQorClientOptions& _options, TNotify _onReceived, TNotify _onStateChanged)
    : m_Options(_options)
    , m_OnReceived(std::move(_onReceived))
    , m_OnStateChanged(std::move(_onStateChanged))
{
    Log(ltDebug, QStringLiteral("Create (QOR.Client)"), QStringLiteral("Create.."));
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        throw std::runtime_error("QOR.Client: eventfd failed: " + std::string(std::strerror(errno)));
    // The lambda captures this, so every member the thread touches is already initialised when
    // this assignment starts it.
    m_Thread = std::thread([this] { Execute(); });
    Log(ltDebug, QStringLiteral("Create (QOR.Client)"), QStringLiteral("Created."));
}

// DoBeforeDestroy stops the thread first, so the descriptor is closed only once the loop no longer
// polls or reads it.
TQorClient::~TQorClient()
{
    DoBeforeDestroy();
    if (m_WakeDescriptor >= 0)
        ::close(m_WakeDescriptor);
}

// Starts a new generation, which the thread notices on its next pass and uses to rebuild the link.
// The published flags and the queue are cleared at once, so callers see a disconnected link
// immediately. Publish ignores whatever the thread still learns about the old link, because
// m_Generation no longer equals m_AppliedGeneration.
void TQorClient::Open(const TConnectorConfig& _connectorConfig)
{
    // Only the low 24 bits of each identifier are shown, as six upper-case hex digits; for
    // example, 0x12ABCDEF is logged as ABCDEF.
    Log(ltInfo, QStringLiteral("Open (QOR.Client)"),
        QStringLiteral("Open..%1 %2")
            .arg(_connectorConfig.OwnIdentifier & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .arg(_connectorConfig.ModuleIdentifier & 0xFFFFFF, 6, 16, QLatin1Char('0'))
            .toUpper());
    {
        std::lock_guard lock(m_StateCriticalSection);
        m_ConnectorConfig = _connectorConfig;
        m_Opened = true;
        ++m_Generation;
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_IsConnected = false;
        m_Blocked = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    {
        // Bytes of an earlier link are no answer to anything on this one.
        std::lock_guard lock(m_ReadCriticalSection);
        m_ProcessDataBuffer.clear();
    }
    Wake();
}

void TQorClient::Close()
{
    Log(ltInfo, QStringLiteral("Close (QOR.Client)"), QStringLiteral("Close.."));
    {
        std::lock_guard lock(m_StateCriticalSection);
        // The generation moves only when the state actually changes from open to closed, so
        // repeated Close calls do not make the thread redo ApplyGeneration. The flags and the
        // queue are reset either way.
        if (m_Opened) {
            m_Opened = false;
            ++m_Generation;
        }
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_IsConnected = false;
        m_Blocked = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    Wake();
}

bool TQorClient::Write(uint16_t _index, const QByteArray& _data)
{
    {
        std::lock_guard lock(m_StateCriticalSection);
        // The check and the push share one lock, so an Open or Close cannot clear the queue
        // between them. A queued entry can still be dropped by Pass if the thread's own link state
        // has changed by then.
        if (!m_Opened || !m_IsConnected) {
            Log(ltError, QStringLiteral("Write (QOR.Client)"),
                QStringLiteral("The module is not connected."));
            return false;
        }
        m_WriteQueue.push_back({ _index, _data });
    }
    Wake();
    return true;
}

// Hands the whole buffer over in one call and leaves an empty one behind. _generation is the value
// ApplyGeneration stamped when it last cleared the buffer, so the bytes are always labelled with
// the link that produced them.
bool TQorClient::Read(QByteArray& _data, uint64_t& _generation)
{
    std::lock_guard lock(m_ReadCriticalSection);
    if (m_ProcessDataBuffer.isEmpty())
        return false;
    _data = std::move(m_ProcessDataBuffer);
    m_ProcessDataBuffer = QByteArray();
    _generation = m_ProcessDataGeneration;
    return true;
}

void TQorClient::DoBeforeDestroy()
{
    const QString sender = QStringLiteral("DoBeforeDestroy (QOR.Client)");
    // Returns at once if the thread was never started or was already joined or detached, so the
    // destructor can call this a second time without effect.
    if (!m_Thread.joinable())
        return;
    Log(ltDebug, sender, QStringLiteral("Do.."));
    Close();
    Log(ltDebug, sender, QStringLiteral("Terminate Qor.Client.."));
    {
        std::lock_guard lock(m_StateCriticalSection);
        // The flag is set after Close and before Wake; Execute checks it only after a pass, so the
        // pass run by this wake applies the Close first.
        m_DoTerminate = true;
    }
    Wake();
    // Called from the client's own thread, for example from a callback, join would wait for
    // itself, so the thread is detached instead.
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
    Log(ltDebug, sender, QStringLiteral("Qor.Client Terminated."));
}

bool TQorClient::IsAuthenticated() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Authenticated;
}

bool TQorClient::IsConnected() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Authenticated && m_IsConnected;
}

bool TQorClient::Blocked() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Blocked;
}

bool TQorClient::ConnectionFailed() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_IsConnected && m_Failed;
}

QString TQorClient::LinkError() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened ? DetachedCopy(m_LinkError) : QString();
}

// Adds one to the eventfd counter, which makes the descriptor readable and returns poll in
// Execute. Several wakes made before the thread runs are drained by a single read.
void TQorClient::Wake()
{
    const uint64_t one = 1;
    // A full counter already means a pending wake.
    [[maybe_unused]] const ssize_t written = ::write(m_WakeDescriptor, &one, sizeof one);
}

void TQorClient::Execute()
{
    const QString sender = QStringLiteral("Execute (QOR.Client)");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    for (;;) {
        try {
            // Pass runs before every poll, so whatever a wake requested or the socket reported is
            // handled before the thread sleeps again.
            Pass();
        } catch (const std::exception& e) {
            Fault(QString::fromUtf8(e.what()));
        } catch (...) {
            Fault(QStringLiteral("Unknown exception"));
        }
        {
            std::lock_guard lock(m_StateCriticalSection);
            if (m_DoTerminate)
                break;
        }
        try {
            // Returns the nearest protocol deadline, or -1 to sleep until woken when the link is
            // closed or nothing is scheduled.
            const int timeoutMs = PollTimeoutMs(TSteadyClock::now());
            short socketEvents = 0;
            // Read interest starts only once connected. Write interest is set while a nonblocking
            // connect is pending, since its completion shows as writable, or while bytes wait in
            // m_Outgoing.
            if (m_Socket >= 0 && m_SocketConnected)
                socketEvents |= POLLIN;
            if (m_Socket >= 0 && (m_SocketConnecting || !m_Outgoing.isEmpty()))
                socketEvents |= POLLOUT;
            pollfd descriptors[2] = { { m_WakeDescriptor, POLLIN, 0 }, { m_Socket, socketEvents, 0 } };
            const int count = ::poll(descriptors, m_Socket >= 0 ? 2 : 1, timeoutMs);
            // The socket's revents are kept for the next Pass, which consumes and clears them. A
            // timeout or poll error leaves them zero.
            m_SocketEvents = count > 0 && m_Socket >= 0 ? descriptors[1].revents : 0;
            if (count > 0 && (descriptors[0].revents & POLLIN)) {
                uint64_t value = 0;
                // Reading drains the counter to zero, so the descriptor stays unreadable until the
                // next Wake.
                [[maybe_unused]] const ssize_t read = ::read(m_WakeDescriptor, &value, sizeof value);
            }
        } catch (const std::exception& e) {
            Fault(QString::fromUtf8(e.what()));
        } catch (...) {
            Fault(QStringLiteral("Unknown exception"));
        }
    }
    // The loop ends only through m_DoTerminate. The socket is released on the thread that owns it,
    // and m_Terminated is set last, so IsTerminated becomes true only after cleanup.
    DropSocket();
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    m_Terminated.store(true);
}

void TQorClient::Fault(const QString& _message)
{
    const QString sender = QStringLiteral("Execute (QOR.Client)");
    Log(ltError, sender, _message + QStringLiteral("\r\n"));
    Log(ltError, sender, QStringLiteral("Exception in Socket operation. Recovering Socket.."));
    // Whatever state the fault left behind, a fresh socket starts clean; a
    // fault that repeats waits longer each time instead of spinning.
    m_ErrorBackoff = m_ErrorBackoff.count() == 0 ? m_Options.ErrorBackoffFirst
                                                 : std::min(m_ErrorBackoff * 2, m_Options.ErrorBackoffMax);
    try {
        SocketLost(QStringLiteral("fault"));
        m_NextTryConnectServer = TSteadyClock::now() + m_ErrorBackoff;
        Publish();
    } catch (...) {
        m_NextTryConnectServer = TSteadyClock::now() + m_ErrorBackoff;
    }
}

void TQorClient::Pass()
{
    bool opened = false;
    uint64_t generation = 0;
    TConnectorConfig config;
    std::deque<TQueued> writes;
    {
        // Everything shared is read and the whole write queue is taken under one lock. The rest of
        // the pass touches only thread-owned fields, and the config is copied only when it is
        // about to be applied.
        std::lock_guard lock(m_StateCriticalSection);
        opened = m_Opened && !m_DoTerminate;
        generation = m_Generation;
        if (generation != m_AppliedGeneration)
            config = m_ConnectorConfig;
        writes.swap(m_WriteQueue);
    }
    // This also runs without a new generation when the link is still open but the snapshot says
    // closed, as after m_DoTerminate, so the socket is dropped.
    if (generation != m_AppliedGeneration || (m_LinkOpened && !opened))
        ApplyGeneration(generation, config, opened);
    if (!m_LinkOpened) {
        Publish();
        return;
    }

    const short events = m_SocketEvents;
    m_SocketEvents = 0;
    // A pending nonblocking connect is resolved on writable, error or hang-up; FinishConnect
    // decides which it was.
    if (m_SocketConnecting && (events & (POLLOUT | POLLERR | POLLHUP)))
        FinishConnect();
    if (m_SocketConnecting && TSteadyClock::now() >= m_ConnectDeadline) {
        Log(ltError, QStringLiteral("Connect (QOR.Client)"),
            QStringLiteral("No answer from ") + m_ServerEndpoint + QStringLiteral("; trying again."));
        DropSocket();
        m_NextTryConnectServer = TSteadyClock::now() + m_Options.ConnectRetry;
    }
    if (m_SocketConnected)
        ReceiveAll();
    // Queued writes that find the thread's link unusable are logged and discarded, not kept, so a
    // true result from Write does not promise delivery.
    for (const TQueued& queued : writes) {
        if (!m_LinkConnected || m_LinkBlocked || !m_SocketConnected) {
            Log(ltError, QStringLiteral("Write (QOR.Client)"),
                QStringLiteral("The module is not connected; data dropped."));
            continue;
        }
        SendData(queued.Index, queued.Data);
    }
    const TSteadyClock::time_point now = TSteadyClock::now();
    // A new connect starts only when there is no socket and a scheduled retry is due;
    // ApplyGeneration, a connect timeout or Fault set that time.
    if (m_Socket < 0 && m_NextTryConnectServer && now >= *m_NextTryConnectServer)
        StartConnect(now);
    Supervise(now);
    EvaluateFailure(TSteadyClock::now());
    // Bytes produced during the pass are flushed here. Publish comes last, so observers see the
    // state the whole pass produced.
    FlushOutgoing();
    Publish();
}

// Resets every per-link field to the closed state. Then, when the link is to be open, it loads the
// identifiers, the endpoint and the keys.
void TQorClient::ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened)
{
    if (m_Socket >= 0) {
        Log(ltDebug, QStringLiteral("Disconnect (QOR.Client)"), QStringLiteral("Disconnect.."));
        DropSocket();
        Log(ltDebug, QStringLiteral("Disconnect (QOR.Client)"), QStringLiteral("Disconnected."));
    }
    m_AppliedGeneration = _generation;
    m_LinkOpened = _opened;
    m_LinkAuthenticated = false;
    m_LinkConnected = false;
    m_LinkBlocked = false;
    m_FailureLogged = false;
    m_EverConnected = false;
    m_GenerationError.clear();
    m_LastTestReportSent.reset();
    m_LastDataSent.reset();
    m_NextTryConnectServer.reset();
    m_NextTryAuthenticate.reset();
    m_NextTryConnectServerModule.reset();
    m_ModuleQueriesSent = 0;
    m_StrayQueryAnswers = 0;
    m_ErrorBackoff = std::chrono::milliseconds(0);
    m_Reader.Reset();
    m_Assembler.Reset();
    {
        // The buffer is cleared and stamped with the new generation under the read lock, so a
        // reader never gets old bytes labelled with the new generation.
        std::lock_guard lock(m_ReadCriticalSection);
        m_ProcessDataBuffer.clear();
        m_ProcessDataGeneration = _generation;
    }
    if (!_opened)
        return;
    m_OwnIdentifier = _config.OwnIdentifier & 0xFFFFFF;
    m_RemoteIdentifier = _config.ModuleIdentifier & 0xFFFFFF;
    m_ServerAddress = _config.ServerAddress.trimmed();
    m_ServerPort = _config.ServerPort;
    m_ServerEndpoint = m_ServerAddress + u':' + QString::number(m_ServerPort);
    m_Assembler.SetIdentifiers(m_RemoteIdentifier, m_OwnIdentifier);
    QString setting;
    int digits = 0;
    // On failure, Values reports through setting and digits which setting is wrong and how many
    // digits it needs. The link then stays closed for this generation, with that reason published
    // as the link error.
    m_Keys = TCentralKeys::Values(&setting, &digits);
    if (!m_Keys) {
        Log(ltError, QStringLiteral("Open (QOR.Client)"),
            QStringLiteral("[Central] %1 is not %2 hexadecimal digits; not connecting.")
                .arg(setting)
                .arg(digits));
        SetLinkError(Tr(Texts::LinkCentralSettingMalformed).arg(setting).arg(digits));
        m_LinkOpened = false;
        return;
    }
    // The user key is derived from the system key and the tool's own identifier. The system cipher
    // enciphers only the authentication record; the user key enciphers every later record and
    // deciphers everything received.
    m_UserKey = QorRecord::UserKey(m_Keys->SystemKey, m_OwnIdentifier);
    m_SystemEncipher = std::make_unique<TAesEcbCipher>(m_Keys->SystemKey, true);
    m_UserEncipher = std::make_unique<TAesEcbCipher>(m_UserKey, true);
    m_UserDecipher = std::make_unique<TAesEcbCipher>(m_UserKey, false);
    // A new link connects at once; only a lost one waits before the next try.
    m_NextTryConnectServer = TSteadyClock::now();
}

// Takes the earliest of the deadlines that Pass and Supervise act on in the current state. Unset
// authentication or module-query times count as due now, matching Supervise, which sends when they
// are unset.
int TQorClient::PollTimeoutMs(TSteadyClock::time_point _now) const
{
    if (!m_LinkOpened)
        return -1;
    std::optional<TSteadyClock::time_point> deadline;
    const auto consider = [&deadline](TSteadyClock::time_point _when) {
        if (!deadline || _when < *deadline)
            deadline = _when;
    };
    if (m_Socket < 0 && m_NextTryConnectServer)
        consider(*m_NextTryConnectServer);
    if (m_SocketConnecting)
        consider(m_ConnectDeadline);
    if (m_SocketConnected && !m_LinkBlocked) {
        if (!m_LinkAuthenticated) {
            consider(m_NextTryAuthenticate.value_or(_now));
        } else {
            consider(m_NextTrySendTestMessage);
            if (!m_LinkConnected)
                consider(m_NextTryConnectServerModule.value_or(_now));
        }
        // Failure deadlines count only until the failure is logged, so a failed link does not keep
        // waking the loop with a zero timeout.
        if (m_LinkConnected && !m_FailureLogged) {
            if (m_LastTestReportSent)
                consider(*m_LastTestReportSent + m_Options.TestReportTimeout);
            if (m_LastDataSent)
                consider(*m_LastDataSent + m_Options.DataTimeout);
        }
    }
    if (!deadline)
        return -1;
    if (*deadline <= _now)
        return 0;
    // Rounds up, so a deadline 1.2 ms away gives a 2 ms wait, not 1; poll never returns just short
    // of the deadline only to wait again.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - _now).count();
    return wait > INT32_MAX ? INT32_MAX : int(wait);
}

void TQorClient::SetLinkError(const QString& _reason)
{
    // The first reason is the one that matters; what follows is its echo.
    if (!m_GenerationError.isEmpty())
        return;
    m_GenerationError = _reason;
    Log(ltInfo, QStringLiteral("LinkError (QOR.Client)"), _reason);
}

void TQorClient::Publish()
{
    // Computed from thread-owned fields before the lock is taken. The published state changes only
    // when some field differs, so m_OnStateChanged fires once for each real change.
    const bool failed = m_LinkConnected && m_FailureLogged;
    {
        std::lock_guard lock(m_StateCriticalSection);
        // While a newer generation waits to be applied, nothing is published; Open or Close has
        // already reset these fields for it.
        if (m_Generation != m_AppliedGeneration)
            return;
        if (m_Authenticated == m_LinkAuthenticated && m_IsConnected == m_LinkConnected
            && m_Blocked == m_LinkBlocked && m_Failed == failed && m_LinkError == m_GenerationError)
            return;
        m_Authenticated = m_LinkAuthenticated;
        m_IsConnected = m_LinkConnected;
        m_Blocked = m_LinkBlocked;
        m_Failed = failed;
        m_LinkError = DetachedCopy(m_GenerationError);
    }
    // Outside the lock: the owner reads the state back from its own thread.
    if (m_OnStateChanged)
        m_OnStateChanged();
}
