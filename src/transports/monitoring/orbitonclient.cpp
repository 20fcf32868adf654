/*
 * Keeps a link to a relay server and, through it, to a module, on a worker thread of its own.
 * Callers' threads only touch state under m_StateCriticalSection or m_ReadCriticalSection, and
 * then Wake the worker through an eventfd. The worker's Execute loop runs Pass. Pass snapshots the
 * requested state, resets everything when Open or Close bumped the generation, connects, then
 * handles received packets, the handshake, link request, deadlines, pings and sending. Publish
 * finally copies the worker's state into the published fields that the getters return, and calls
 * the state callback when they changed.
 */
#include "transports/monitoring/orbitonclient.h"

#include "common/base64.h"
#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "core/logger.h"

#include <QRandomGenerator>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

const QString c_Sender = QStringLiteral(" (Orbiton.Client)");
const QByteArray c_PingCommand = QByteArrayLiteral("PROP => Version:HW_Description?\r\n");
// After a fault, the next poll waits at least this long before Pass runs again.
constexpr int c_RestAfterErrorMs = 100;

// Builds log sender names; "Open" becomes "Open (Orbiton.Client)", since c_Sender starts with a
// space.
QString Sender(const char* _operation)
{
    return QLatin1String(_operation) + c_Sender;
}

} // namespace

// Used only for log text; a value outside the named cases is shown as its number.
QString TOrbitonClient::StatusName(TConnectionStatus _status)
{
    switch (_status) {
    case csDisconnceted:
        return QStringLiteral("csDisconnceted");
    case csConnectingToServer:
        return QStringLiteral("csConnectingToServer");
    case csWaitingForHandshake:
        return QStringLiteral("csWaitingForHandshake");
    case csConnectedToServer:
        return QStringLiteral("csConnectedToServer");
    case csConnectingToModule:
        return QStringLiteral("csConnectingToModule");
    case csWaitingForModule:
        return QStringLiteral("csWaitingForModule");
    case csConnectedToModule:
        return QStringLiteral("csConnectedToModule");
    case csDisconnecting:
        return QStringLiteral("csDisconnecting");
    }
    return QString::number(int(_status));
}

TOrbitonClient::TOrbitonClient(
    const TOrbitonClientOptions& _options, TNotify _onReceived, TNotify _onStateChanged)
    : m_Options(_options)
    , m_OnReceived(std::move(_onReceived))
    , m_OnStateChanged(std::move(_onStateChanged))
    , m_ProcessBuffer(_options.ProcessBufferCapacity)
{
    Log(ltDebug, Sender("Create"), QStringLiteral("Create.."));
    // The eventfd must exist before the thread starts, because Execute polls it. It is
    // non-blocking so the drain read in Execute never blocks. If it fails, the constructor throws
    // before any thread is started.
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        throw std::runtime_error("Orbiton.Client: eventfd failed: " + std::string(std::strerror(errno)));
    m_Thread = std::thread([this] { Execute(); });
    Log(ltDebug, Sender("Create"), QStringLiteral("Created."));
}

// The thread is stopped and joined before the eventfd is closed, because the worker polls it and
// Wake writes to it.
TOrbitonClient::~TOrbitonClient()
{
    DoBeforeDestroy();
    if (m_WakeDescriptor >= 0)
        ::close(m_WakeDescriptor);
}

// Bumping the generation makes the worker drop the current link and start over with the new
// config. Queued writes, published state and unread module data are cleared at once, so the
// getters report csDisconnceted until the worker has applied the change. The two locks are never
// held together here.
void TOrbitonClient::Open(const TConnectorConfig& _connectorConfig)
{
    QString previous;
    {
        std::lock_guard lock(m_StateCriticalSection);
        previous = m_ConnectorConfig.ModuleMacAddress;
        m_ConnectorConfig = _connectorConfig;
        m_Opened = true;
        ++m_Generation;
        m_WriteQueue.clear();
        m_PublishedStatus = csDisconnceted;
        m_PublishedBlocked = false;
        m_PublishedFailed = false;
        m_PublishedLinkError.clear();
    }
    Log(ltEvent, Sender("Open"), QStringLiteral("Open.. (") + previous + u')');
    {
        std::lock_guard lock(m_ReadCriticalSection);
        m_ProcessDataBuffer.clear();
    }
    Wake();
}

// The generation is bumped only when the client was open, so a repeated Close does not trigger
// another reset. The worker sees that it is no longer opened and disconnects.
void TOrbitonClient::Close()
{
    {
        std::lock_guard lock(m_StateCriticalSection);
        if (m_Opened) {
            m_Opened = false;
            ++m_Generation;
        }
        m_WriteQueue.clear();
        m_PublishedStatus = csDisconnceted;
        m_PublishedBlocked = false;
        m_PublishedFailed = false;
        m_PublishedLinkError.clear();
    }
    Log(ltEvent, Sender("Close"), QStringLiteral("Close.."));
    Wake();
}

// Data are accepted only while the published status is csConnectedToModule. true means queued, not
// sent; Pass later moves the data to m_PendingWrites, and RunDeadlines sends them.
bool TOrbitonClient::Write(const QByteArray& _data)
{
    const QString sender = Sender("Write");
    Log(ltDebug, sender, QStringLiteral("Write ") + QString::fromUtf8(_data));
    {
        std::lock_guard lock(m_StateCriticalSection);
        if (!m_Opened || m_PublishedStatus != csConnectedToModule) {
            Log(ltError, sender, QStringLiteral("The module is not linked."));
            return false;
        }
        m_WriteQueue.push_back(_data);
    }
    Wake();
    return true;
}

// Hands over all module data gathered since the last Read at once and leaves the buffer empty;
// returns false when there is none.
bool TOrbitonClient::Read(QByteArray& _data)
{
    std::lock_guard lock(m_ReadCriticalSection);
    if (m_ProcessDataBuffer.isEmpty())
        return false;
    _data = std::exchange(m_ProcessDataBuffer, QByteArray());
    return true;
}

// Does nothing once the thread has been joined or detached. The terminate flag is set under the
// state lock, and the Wake makes the worker's poll return. When called on the worker itself, for
// example from a callback, the thread cannot join itself, so it is detached instead.
void TOrbitonClient::DoBeforeDestroy()
{
    const QString sender = Sender("DoBeforeDestroy");
    if (!m_Thread.joinable())
        return;
    Log(ltDebug, sender, QStringLiteral("Do.."));
    Close();
    Log(ltDebug, sender, QStringLiteral("Terminate Orbiton.Client.."));
    {
        std::lock_guard lock(m_StateCriticalSection);
        m_DoTerminate = true;
    }
    Wake();
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
    Log(ltDebug, sender, QStringLiteral("Done."));
}

TOrbitonClient::TConnectionStatus TOrbitonClient::ConnectionStatus() const
{
    std::lock_guard lock(m_StateCriticalSection);
    // While closed, the getters report neutral values whatever the published fields hold.
    return m_Opened ? m_PublishedStatus : csDisconnceted;
}

bool TOrbitonClient::Blocked() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_PublishedBlocked;
}

bool TOrbitonClient::ConnectionFailed() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_PublishedFailed;
}

QString TOrbitonClient::LinkError() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened ? DetachedCopy(m_PublishedLinkError) : QString();
}

void TOrbitonClient::Wake()
{
    // Adds 1 to the eventfd counter, which makes the worker's poll return; several wakes before
    // the worker runs collapse into one pass.
    const uint64_t one = 1;
    // A full counter already means a pending wake.
    [[maybe_unused]] const ssize_t written = ::write(m_WakeDescriptor, &one, sizeof one);
}

// Runs until DoBeforeDestroy sets m_DoTerminate: one Pass, a terminate check, then a poll on the
// eventfd and the socket until the next deadline. Exceptions from Pass never leave the loop;
// recover drops the socket and backs off.
void TOrbitonClient::Execute()
{
    const QString sender = Sender("Execute");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    bool rest = false;
    // A fault drops the socket and the next attempt waits longer each time,
    // so that one that repeats neither ends the link for good nor spins.
    const auto recover = [this, &sender, &rest](const QString& _message) {
        Log(ltError, sender, _message + QStringLiteral("\r\n"));
        rest = true;
        try {
            if (m_Socket >= 0) {
                Log(ltError, sender, QStringLiteral("Exception in Socket operation. Recovering Socket.."));
                Disconnect();
            }
            // The retry delay doubles with each fault, between ConnectRetry and ConnectRetryMax.
            // For example, with a retry of 1 s and a cap of 8 s, successive faults wait 2, 4, 8
            // and 8 s, because ApplyGeneration starts the delay at ConnectRetry.
            m_ConnectDelay
                = std::min(std::max(m_Options.ConnectRetry, m_ConnectDelay * 2), m_Options.ConnectRetryMax);
            m_NextTryConnectSocket = TSteadyClock::now() + m_ConnectDelay;
            Publish();
        } catch (...) { }
    };
    for (;;) {
        try {
            Pass();
        } catch (const std::exception& e) {
            recover(QString::fromUtf8(e.what()));
        } catch (...) {
            recover(QStringLiteral("Unknown exception"));
        }
        {
            std::lock_guard lock(m_StateCriticalSection);
            if (m_DoTerminate)
                break;
        }
        int timeoutMs = PollTimeoutMs(TSteadyClock::now());
        // After a fault, a wait that would be unbounded (negative) or shorter than 100 ms becomes
        // 100 ms, so a repeating fault neither spins the loop nor sleeps with no wakeup.
        if (rest && (timeoutMs < 0 || timeoutMs < c_RestAfterErrorMs))
            timeoutMs = c_RestAfterErrorMs;
        rest = false;
        // POLLOUT is asked for only while a connect is pending or bytes wait to be sent; otherwise
        // a writable socket would wake the poll over and over.
        short socketEvents = POLLIN;
        if (m_SocketConnecting || !m_SendBuffer.isEmpty())
            socketEvents |= POLLOUT;
        pollfd descriptors[2] = { { m_WakeDescriptor, POLLIN, 0 }, { m_Socket, socketEvents, 0 } };
        // Without a socket, only the eventfd is polled.
        const int count = ::poll(descriptors, m_Socket >= 0 ? 2 : 1, timeoutMs);
        if (count > 0 && (descriptors[0].revents & POLLIN)) {
            uint64_t value = 0;
            // Reading the eventfd resets its counter to zero, so the next poll blocks again until
            // a new Wake.
            [[maybe_unused]] const ssize_t read = ::read(m_WakeDescriptor, &value, sizeof value);
        }
    }
    // Nothing may escape the thread function, since an exception leaving it ends the program.
    try {
        Disconnect();
    } catch (...) { }
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    m_Terminated.store(true);
}

void TOrbitonClient::Pass()
{
    // State is taken under the lock in one step. The config is copied only when the generation
    // changed, and the write queue is swapped out, so it is empty after every pass.
    bool opened = false;
    uint64_t generation = 0;
    TConnectorConfig config;
    std::deque<QByteArray> writes;
    {
        std::lock_guard lock(m_StateCriticalSection);
        opened = m_Opened && !m_DoTerminate;
        generation = m_Generation;
        if (generation != m_AppliedGeneration)
            config = m_ConnectorConfig;
        writes.swap(m_WriteQueue);
    }
    // Also resets when the link is open but no longer wanted, for instance once m_DoTerminate is
    // set.
    if (generation != m_AppliedGeneration || (m_LinkOpened && !opened))
        ApplyGeneration(generation, config, opened);
    if (!m_LinkOpened)
        return;
    // Writes wait for the module's link; a link lost drops them (the
    // connection manager asks again once the module is back).
    if (m_ConnectionStatus == csConnectedToModule)
        for (QByteArray& write : writes)
            m_PendingWrites.push_back(std::move(write));

    // A connect is tried only with valid keys, not blocked, and once the retry time has come.
    if (m_Socket < 0) {
        if (m_Keys && !m_Blocked && TSteadyClock::now() >= m_NextTryConnectSocket)
            Connect(TSteadyClock::now());
    } else if (m_SocketConnecting) {
        FinishConnect();
    }
    if (m_Socket >= 0 && !m_SocketConnecting) {
        ReceiveAll();
        ProcessPackets();
    }
    // csConnectedToServer means the handshake has just succeeded, so the link request goes out in
    // the same pass. The socket is checked again before each step because any step may have
    // dropped it.
    if (m_Socket >= 0 && m_ConnectionStatus == csConnectedToServer)
        SendLinkRequest(TSteadyClock::now());
    if (m_Socket >= 0)
        RunDeadlines(TSteadyClock::now());
    if (m_Socket >= 0)
        FlushSendBuffer();
    Publish();
}

// Always drops the socket and resets counters, session, errors and backoff. On Close it stops
// there with m_Keys empty, so Pass never connects. On Open, failed keys or a bad identifier leave
// m_Keys empty with a link error set, so no connect is tried until the next Open.
void TOrbitonClient::ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened)
{
    Disconnect();
    m_AppliedGeneration = _generation;
    m_LinkOpened = _opened;
    m_PackageCounter = 0;
    m_SessionIdentifier = QString::fromLatin1(OrbitonPacket::c_NoSession);
    m_Blocked = false;
    m_ConnectionFailed = false;
    m_LinkError.clear();
    m_LinkAttempts = 0;
    m_ConnectDelay = m_Options.ConnectRetry;
    m_NextTryConnectSocket = TSteadyClock::now();
    m_Keys.reset();
    if (!_opened)
        return;
    m_Config = _config;
    QString error;
    m_Keys = TOrbitonKeySettings::Current(&error);
    if (!m_Keys) {
        Log(ltError, Sender("Open"), error);
        SetLinkError(Tr(Texts::OrbitonSettingMalformed).arg(error));
        return;
    }
    // The identifiers go into packet items: a "#" or "=" in one would change
    // what the server reads.
    for (const QString& identifier : { m_Config.PartnerIdentifier, m_Config.GroupIdentifier,
             m_Config.ModuleMacAddress, m_Options.HostMacAddress, m_Options.RemoterVersion }) {
        if (identifier.contains(u'#') || identifier.contains(u'=')) {
            m_Keys.reset();
            SetLinkError(Tr(Texts::OrbitonIdentifierMalformed).arg(identifier));
            return;
        }
    }
}

// Returns 1 to 65535 and then starts again at 1: after 65535 the counter is set to 0, so the next
// value is 1 and 0 is never used.
uint16_t TOrbitonClient::NextPackageCounter()
{
    const uint16_t value = ++m_PackageCounter;
    if (value == 65535)
        m_PackageCounter = 0;
    return value;
}

void TOrbitonClient::SetConnectionStatus(TConnectionStatus _status)
{
    if (_status != m_ConnectionStatus)
        Log(ltDebug, Sender("SetConnectionStatus"),
            QStringLiteral("New connection status is ") + StatusName(_status) + u'.');
    // Entering csConnectedToModule schedules the first ping PingIdle later, and clears failure,
    // error, link attempts and backoff.
    if (_status == csConnectedToModule && m_ConnectionStatus != csConnectedToModule) {
        m_NextTrySendPing = TSteadyClock::now() + m_Options.PingIdle;
        // The module is here: what stood in the way has passed.
        m_ConnectionFailed = false;
        m_LinkError.clear();
        m_LinkAttempts = 0;
        m_ConnectDelay = m_Options.ConnectRetry;
    }
    m_ConnectionStatus = _status;
}

void TOrbitonClient::SetLinkError(const QString& _reason)
{
    // The same reason is neither stored nor logged twice.
    if (m_LinkError == _reason)
        return;
    m_LinkError = _reason;
    Log(ltInfo, Sender("LinkError"), _reason);
}

void TOrbitonClient::Publish()
{
    {
        std::lock_guard lock(m_StateCriticalSection);
        // While a newer generation waits to be applied, nothing is published, so the values Open
        // or Close just reset are not overwritten with the old link's state. When nothing has
        // changed, the callback is not called.
        if (m_Generation != m_AppliedGeneration)
            return;
        if (m_PublishedStatus == m_ConnectionStatus && m_PublishedBlocked == m_Blocked
            && m_PublishedFailed == m_ConnectionFailed && m_PublishedLinkError == m_LinkError)
            return;
        m_PublishedStatus = m_ConnectionStatus;
        m_PublishedBlocked = m_Blocked;
        m_PublishedFailed = m_ConnectionFailed;
        m_PublishedLinkError = DetachedCopy(m_LinkError);
    }
    // Outside the lock: the owner reads the state back from its own thread.
    if (m_OnStateChanged)
        m_OnStateChanged();
}

// --- packets ---

void TOrbitonClient::SendPacket(const QString& _payload)
{
    // Each packet gets the next counter, the current session, the keys and a random byte from 0 to
    // 254, since bounded's upper limit is exclusive.
    const QByteArray packet = OrbitonPacket::Build(_payload, NextPackageCounter(), m_SessionIdentifier,
        *m_Keys, uint8_t(QRandomGenerator::global()->bounded(255)));
    Log(ltDebug, Sender("SendPacket"),
        QStringLiteral("Data = ") + OrbitonPacket::ForLog(QString::fromUtf8(packet)));
    m_SendBuffer.append(packet);
    // Every packet postpones the test report.
    m_NextTrySendTestMessage = TSteadyClock::now() + m_Options.TestMessageIdle;
    // Sending is tried at once; whatever the socket does not take is left for later flushes.
    FlushSendBuffer();
}

void TOrbitonClient::SendAuthentication()
{
    // The session is reset first because the server gives a new one in its OK answer. The deadline
    // makes RunDeadlines reconnect if no answer comes.
    m_SessionIdentifier = QString::fromLatin1(OrbitonPacket::c_NoSession);
    const QString payload
        = QStringLiteral("HID=%1#REMCON=1#UID=%2#TMPV=1.00#GID=%3#FW=%4#HW=%5#LFQ=60#")
              .arg(m_Options.HostMacAddress, m_Config.PartnerIdentifier, m_Config.GroupIdentifier,
                  m_Options.RemoterVersion, QStringLiteral("Remoter"));
    Log(ltEvent, Sender("SendAuthentication"),
        QStringLiteral("Handshaking with Server.. (") + payload + u')');
    SetConnectionStatus(csWaitingForHandshake);
    m_ServerAnswerDue = TSteadyClock::now() + m_Options.ServerAnswerWait;
    SendPacket(payload);
}

void TOrbitonClient::SendLinkRequest(TSteadyClock::time_point _now)
{
    // Clearing m_NextTryLink stops any scheduled retry; answers to this request are taken only
    // while no retry is pending.
    const QString payload = QStringLiteral("REMLINK=") + m_Config.ModuleMacAddress + u'#';
    Log(ltEvent, Sender("SendAuthentication"), QStringLiteral("Get link.. (") + payload + u')');
    m_NextTryLink.reset();
    m_ServerAnswerDue = _now + m_Options.ServerAnswerWait;
    SendPacket(payload);
    SetConnectionStatus(csConnectingToModule);
}

void TOrbitonClient::SendTestMessage(TSteadyClock::time_point _now)
{
    m_NextTrySendTestMessage = _now + m_Options.TestMessageIdle;
    Log(ltDebug, Sender("SendTestMessage"), QStringLiteral("Sending test report message.."));
    SendPacket(QStringLiteral("LFQ=60#"));
}

// m_PingSentAt marks the module data that follow as the ping's answer, which is collected in
// m_PingAnswer.
void TOrbitonClient::SendPing(TSteadyClock::time_point _now)
{
    m_NextTrySendPing = _now + m_Options.PingIdle;
    Log(ltDebug, Sender("SendPing"), QStringLiteral("Ping module.."));
    m_PingSentAt = _now;
    m_PingAnswer.clear();
    SendData(c_PingCommand);
}

void TOrbitonClient::SendData(const QByteArray& _bytes)
{
    // Data are cut into pieces of c_DataPieceSize bytes, each base64-encoded in its own REM
    // packet; 2.5 pieces' worth of bytes make 3 packets, and empty input sends none. If encoding
    // fails, the packet carries an empty value.
    for (qsizetype at = 0; at < _bytes.size(); at += OrbitonPacket::c_DataPieceSize) {
        const std::optional<QByteArray> text
            = Base64EncodeBytes(_bytes.mid(at, OrbitonPacket::c_DataPieceSize));
        SendPacket(QStringLiteral("REM=") + QString::fromLatin1(text.value_or(QByteArray())) + u'#');
    }
}

void TOrbitonClient::ProcessPackets()
{
    // Stops when a packet has dropped the socket, so packets left over from that connection are
    // not handled.
    while (m_Socket >= 0) {
        const std::optional<QString> packet = m_ProcessBuffer.Next();
        if (!packet)
            return;
        ReceiveData(*packet);
    }
}

void TOrbitonClient::ReceiveData(const QString& _packet)
{
    const QString sender = Sender("ReceiveData");
    Log(ltDebug, sender, QStringLiteral("Received = ") + OrbitonPacket::ForLog(_packet));
    // A packet failing the check is dropped, but the link stays up. STATUS packets are handled
    // apart from the data packets below.
    const std::optional<OrbitonPacket::TTag> tag = OrbitonPacket::CheckCrcTag(_packet, *m_Keys);
    if (!tag) {
        Log(ltError, sender, QStringLiteral("CRC error (") + OrbitonPacket::ForLog(_packet) + u')');
        return;
    }
    const QList<OrbitonPacket::TItem> items = OrbitonPacket::Items(_packet);
    if (const std::optional<QString> status = OrbitonPacket::Value(items, QStringLiteral("STATUS"))) {
        ReceiveStatus(*status, *tag);
        return;
    }
    const auto flag = [&items](const char* _key) {
        return OrbitonPacket::Value(items, QLatin1String(_key)) == QStringLiteral("1");
    };
    switch (m_ConnectionStatus) {
    case csWaitingForModule:
        // Both flags may come in one packet; presence is applied first, then the loss reconnects.
        if (flag("REMDEVICEPRESENT")) {
            SetConnectionStatus(csConnectedToModule);
            Log(ltEvent, sender, QStringLiteral("Module present."));
        }
        if (flag("REMLINKLOST"))
            Reconnect(QStringLiteral("Module lost."));
        return;
    case csConnectedToModule:
        if (flag("REMLINKLOST")) {
            Reconnect(QStringLiteral("Module lost."));
            return;
        }
        if (const std::optional<QString> data = OrbitonPacket::Value(items, QStringLiteral("REM")))
            ReceiveOrbitonPackage(*data);
        else
            Log(ltDebug, sender, QStringLiteral("Unhandled data = ") + OrbitonPacket::ForLog(_packet));
        return;
    default:
        Log(ltDebug, sender, QStringLiteral("Unhandled data = ") + OrbitonPacket::ForLog(_packet));
        return;
    }
}

// Three statuses reconnect in any stage, and once a session exists, a packet from another session
// also reconnects. During the handshake, OK adopts the packet's session and UNAUTHORIZED sets
// m_Blocked, which keeps Pass from connecting until the next generation. Answers to a link request
// are ignored while a retry is already scheduled.
void TOrbitonClient::ReceiveStatus(const QString& _status, const OrbitonPacket::TTag& _tag)
{
    const QString sender = Sender("ReceiveData");
    const bool inSession = m_SessionIdentifier != QLatin1String(OrbitonPacket::c_NoSession);
    if (_status == u"INVALID SESSION") {
        Reconnect(QStringLiteral("Not authenticated, invalid session, reconnect.."));
        return;
    }
    if (_status == u"CRC ERROR") {
        Reconnect(QStringLiteral("Not authenticated, CRC error, reconnect.."));
        return;
    }
    if (_status == u"INVALID MESSAGE") {
        Reconnect(QStringLiteral("Invalid message, reconnect.."));
        return;
    }
    if (inSession && _tag.Session != m_SessionIdentifier) {
        Reconnect(QStringLiteral("Invalid session, reconnect.."));
        return;
    }
    if (m_ConnectionStatus == csWaitingForHandshake) {
        m_ServerAnswerDue.reset();
        if (_status == u"OK") {
            m_SessionIdentifier = _tag.Session;
            SetConnectionStatus(csConnectedToServer);
            Log(ltEvent, sender,
                QStringLiteral("Authenticated, the new session ID is ") + _tag.Session + u'.');
        } else if (_status == u"UNAUTHORIZED") {
            m_SessionIdentifier = QString::fromLatin1(OrbitonPacket::c_NoSession);
            m_Blocked = true;
            Log(ltError, sender, QStringLiteral("Not authenticated, unauthorized."));
            // Refused for good: no further attempt until the link is opened again.
            Disconnect();
        }
        return;
    }
    if (m_ConnectionStatus != csConnectingToModule || m_NextTryLink)
        return;
    m_ServerAnswerDue.reset();
    if (_status == u"OK") {
        SetConnectionStatus(csWaitingForModule);
        Log(ltEvent, sender, QStringLiteral("Waiting for module.."));
    } else if (_status == u"ACCESS DENIED") {
        m_Blocked = true;
        Log(ltError, sender, QStringLiteral("Module access denied."));
        Disconnect();
    } else if (_status == u"ALREADY CONNECTED") {
        Log(ltDebug, sender, QStringLiteral("Remoter already connected."));
        LinkRefused(Tr(Texts::OrbitonAlreadyConnected));
    } else if (_status == u"DEVICE OFFLINE") {
        // Offline and busy also mark the connection as failed before the refusal is counted.
        m_ConnectionFailed = true;
        Log(ltError, sender, QStringLiteral("Module is offline."));
        LinkRefused(Tr(Texts::OrbitonModuleOffline));
    } else if (_status == u"BUSY") {
        m_ConnectionFailed = true;
        Log(ltError, sender, QStringLiteral("Module is busy."));
        LinkRefused(Tr(Texts::OrbitonModuleBusy));
    }
}

// With LinkAttempts of 3, the first two refusals schedule a new request after LinkRetry, and the
// third stores the server's reason and reconnects. The count starts over when the module is
// reached or a new generation is applied.
void TOrbitonClient::LinkRefused(const QString& _reason)
{
    // The server may know better in a moment; asked a few times, then the
    // attempt ends with the server's word rather than "connecting" for ever.
    if (++m_LinkAttempts < m_Options.LinkAttempts) {
        m_NextTryLink = TSteadyClock::now() + m_Options.LinkRetry;
        return;
    }
    SetLinkError(_reason);
    Reconnect(QStringLiteral("The module cannot be linked, reconnect later.."));
}

void TOrbitonClient::Reconnect(const QString& _reason)
{
    Log(ltError, Sender("ReceiveData"), _reason);
    // The session is forgotten, so the next handshake starts without one.
    m_SessionIdentifier = QString::fromLatin1(OrbitonPacket::c_NoSession);
    Disconnect();
}

// Decodes one REM value. Data meant for a ping are kept apart from the caller's data. Anything
// else goes to the buffer that Read empties, and the receive callback is called outside the lock.
void TOrbitonClient::ReceiveOrbitonPackage(const QString& _base64)
{
    const QString sender = Sender("ReceiveOrbitonPackage");
    const std::optional<QByteArray> decoded = Base64DecodeBytes(_base64.toLatin1());
    if (!decoded) {
        Log(ltError, sender, QStringLiteral("Malformed module data dropped."));
        return;
    }
    // A single piece larger than the buffer limit is refused outright.
    if (decoded->size() > c_ProcessDataBufferSize) {
        Log(ltError, sender, QStringLiteral("Module data of %1 bytes refused.").arg(decoded->size()));
        return;
    }
    if (m_PingSentAt) {
        // The ping's answer is the transport's own: it must never be taken for
        // the answer to a request.
        m_PingAnswer.append(*decoded);
        // The ping's answer ends with either of these lines; past the limit it is given up as
        // well, so it cannot grow without bound.
        if (m_PingAnswer.endsWith("OK\r\n") || m_PingAnswer.endsWith("ERROR\r\n")
            || m_PingAnswer.size() > c_ProcessDataBufferSize) {
            Log(ltDebug, sender, QStringLiteral("Ping answered."));
            m_PingSentAt.reset();
            m_PingAnswer.clear();
        }
        return;
    }
    // A reply has arrived, so pings may go out again.
    m_ReplyAwaitedSince.reset();
    {
        std::lock_guard lock(m_ReadCriticalSection);
        // On overflow the old data are thrown away and the new piece is kept.
        if (m_ProcessDataBuffer.size() + decoded->size() > c_ProcessDataBufferSize) {
            Log(ltError, sender,
                QStringLiteral("ProcessDataBuffer overflow, reset, new data = %1 bytes")
                    .arg(decoded->size()));
            m_ProcessDataBuffer.clear();
        }
        m_ProcessDataBuffer.append(*decoded);
    }
    if (m_OnReceived)
        m_OnReceived();
}

// Works through the deadlines in order. A missed server answer reconnects and ends the call. A due
// link retry is sent. Test reports and pings run only in the module stages and while not blocked.
void TOrbitonClient::RunDeadlines(TSteadyClock::time_point _now)
{
    if (m_ServerAnswerDue && _now >= *m_ServerAnswerDue) {
        m_ServerAnswerDue.reset();
        Reconnect(QStringLiteral("No answer from the server, reconnect.."));
        return;
    }
    if (m_NextTryLink && _now >= *m_NextTryLink)
        SendLinkRequest(_now);
    if (m_Blocked || (m_ConnectionStatus != csWaitingForModule && m_ConnectionStatus != csConnectedToModule))
        return;
    if (_now >= m_NextTrySendTestMessage)
        SendTestMessage(_now);
    if (m_ConnectionStatus != csConnectedToModule)
        return;
    // An unanswered ping is given up after PingAnswerWait, so pending writes are not held back for
    // ever.
    if (m_PingSentAt && _now - *m_PingSentAt >= m_Options.PingAnswerWait) {
        Log(ltDebug, Sender("SendPing"), QStringLiteral("The ping was not answered."));
        m_PingSentAt.reset();
        m_PingAnswer.clear();
    }
    if (m_PingSentAt)
        return;
    // Pending writes wait while a ping is out, so that its answer cannot be taken for theirs. Each
    // write clears unread module data before it is sent and restarts the reply and ping timers.
    while (!m_PendingWrites.empty()) {
        // Unread module data is no answer to the new request.
        {
            std::lock_guard lock(m_ReadCriticalSection);
            m_ProcessDataBuffer.clear();
        }
        SendData(m_PendingWrites.front());
        m_PendingWrites.pop_front();
        m_NextTrySendPing = _now + m_Options.PingIdle;
        m_ReplyAwaitedSince = _now;
    }
    // A ping while a request waits would make its answer look like the request's.
    const bool replyAwaited = m_ReplyAwaitedSince && _now - *m_ReplyAwaitedSince < m_Options.ReplyWait;
    // A ping is sent only when no reply has been awaited for less than ReplyWait, and the idle
    // time has passed.
    if (!replyAwaited && _now >= m_NextTrySendPing)
        SendPing(_now);
}
