/*
 * Runs the cloud link on one worker thread that owns the socket and all timing. Callers change
 * shared request fields under m_StateCriticalSection and bump m_Generation, then write to an
 * eventfd to wake the thread. Each turn of Execute calls Pass, which copies the requests, applies
 * a new generation if there is one, drives the connect and login stages, sends queued bodies,
 * checks deadlines and publishes the result back under the lock. Received module data goes to
 * separately locked CM and ST queues.
 */
#include "transports/cloud/tcpclient.h"

#include "common/cloudauthtext.h"
#include "common/detachedcopy.h"
#include "common/localizedtexts.h"
#include "common/version.h"
#include "core/logger.h"
#include "transports/cloud/cloudframe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {
constexpr int c_RestAfterErrorMs = 100;
} // namespace

TTCPClient::TTCPClient(const TTCPClientOptions& _options, TNotify _onReceived, TNotify _onStateChanged)
    : m_Options(_options)
    , m_OnReceived(std::move(_onReceived))
    , m_OnStateChanged(std::move(_onStateChanged))
    , m_ApplicationVersion(TBuildVersion::Text())
    , m_Splitter(qsizetype(_options.ReceiveCap))
{
    Log(ltDebug, QStringLiteral("Create (TCPClient)"), QStringLiteral("Create.."));
    // Created before the thread starts, because Execute polls on it from its first turn. If this
    // throws, no thread exists yet and the destructor does not run.
    m_WakeDescriptor = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_WakeDescriptor < 0)
        throw std::runtime_error("TCPClient: eventfd failed: " + std::string(std::strerror(errno)));
    m_Thread = std::thread([this] { Execute(); });
    Log(ltDebug, QStringLiteral("Create (TCPClient)"), QStringLiteral("Created."));
}

TTCPClient::~TTCPClient()
{
    // The thread is stopped before the descriptor is closed, so it never polls or writes a closed
    // descriptor.
    DoBeforeDestroy();
    if (m_WakeDescriptor >= 0)
        ::close(m_WakeDescriptor);
}

void TTCPClient::Open(const QString& _address, uint16_t _port, const QString& _deviceId,
    bool _fullAuthentication, const QString& _authText)
{
    Log(ltInfo, QStringLiteral("Open (TCPClient)"),
        QStringLiteral("Address=%1 Port=%2 Device=%3 Aut=%4")
            .arg(_address)
            .arg(_port)
            .arg(_deviceId, _fullAuthentication ? QStringLiteral("true") : QStringLiteral("false")));
    {
        std::lock_guard lock(m_StateCriticalSection);
        // The strings are copied here so the thread never shares string data with the caller. A
        // new generation makes the thread drop its current socket and log in again with this
        // configuration.
        m_Config = { DetachedCopy(_address), _port, DetachedCopy(_deviceId), _fullAuthentication,
            DetachedCopy(_authText) };
        m_Opened = true;
        ++m_Generation;
        // Bodies queued for the earlier link are not sent on the new one.
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    {
        // Data of an earlier link is no answer to anything on this one.
        std::lock_guard cm(m_CMCriticalSection);
        m_CMReadBuffer.clear();
    }
    {
        std::lock_guard st(m_STCriticalSection);
        m_STReadBuffer.clear();
    }
    Wake();
}

void TTCPClient::Close()
{
    Log(ltInfo, QStringLiteral("Close (TCPClient)"), QStringLiteral("Close.."));
    {
        std::lock_guard lock(m_StateCriticalSection);
        // The generation changes only when something was open, so repeated Close calls do not make
        // the thread reapply anything.
        if (m_Opened) {
            m_Opened = false;
            ++m_Generation;
        }
        m_WriteQueue.clear();
        m_Authenticated = false;
        m_Failed = false;
        m_LinkError.clear();
    }
    Wake();
}

bool TTCPClient::WriteToCM(const QByteArray& _data)
{
    return Queue(_data, "WriteToCM (TCPClient)");
}

bool TTCPClient::WriteToST(const QByteArray& _data)
{
    return Queue(_data, "WriteToST (TCPClient)");
}

bool TTCPClient::Queue(const QByteArray& _data, const char* _sender)
{
    const QString sender = QString::fromLatin1(_sender);
    // Checked before taking the lock, so an oversized body is refused even while logged in.
    if (_data.size() > CloudFrame::c_MaxBodySize) {
        Log(ltError, sender, QStringLiteral("Data too long for one message. Size = %1").arg(_data.size()));
        return false;
    }
    {
        std::lock_guard lock(m_StateCriticalSection);
        // Checks the published state, which the thread updates in Publish. A write is refused
        // until the last login step has succeeded.
        if (!m_Opened || !m_Authenticated) {
            Log(ltError, sender, QStringLiteral("Not logged in; nothing sent."));
            return false;
        }
        // A copy of its own: the caller's bytes stay the caller's.
        m_WriteQueue.emplace_back(_data.constData(), _data.size());
    }
    Wake();
    return true;
}

bool TTCPClient::ReadFromCM(QByteArray& _data)
{
    std::lock_guard lock(m_CMCriticalSection);
    if (m_CMReadBuffer.empty())
        return false;
    // Moved out, so the queue keeps no reference to the returned bytes.
    _data = std::move(m_CMReadBuffer.front());
    m_CMReadBuffer.pop_front();
    return true;
}

bool TTCPClient::ReadFromST(QByteArray& _data)
{
    std::lock_guard lock(m_STCriticalSection);
    if (m_STReadBuffer.empty())
        return false;
    _data = std::move(m_STReadBuffer.front());
    m_STReadBuffer.pop_front();
    return true;
}

void TTCPClient::DoBeforeDestroy()
{
    const QString sender = QStringLiteral("DoBeforeDestroy (TCPClient)");
    // A second call finds the thread already joined or detached and returns at once.
    if (!m_Thread.joinable())
        return;
    Log(ltDebug, sender, QStringLiteral("Do before destroy todos.."));
    Close();
    {
        std::lock_guard lock(m_StateCriticalSection);
        // Set after Close so that the final Pass sees the link as closed and drops its socket.
        m_DoTerminate = true;
    }
    Wake();
    // The callbacks run on the client's thread. If one of them ends up here, joining would wait
    // for itself, so the thread is detached instead.
    if (m_Thread.get_id() == std::this_thread::get_id())
        m_Thread.detach();
    else
        m_Thread.join();
    Log(ltDebug, sender, QStringLiteral("Before destroy todos are ready."));
}

bool TTCPClient::IsAuthenticated() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Authenticated;
}

bool TTCPClient::ConnectionFailed() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened && m_Failed;
}

QString TTCPClient::LinkError() const
{
    std::lock_guard lock(m_StateCriticalSection);
    return m_Opened ? DetachedCopy(m_LinkError) : QString();
}

QByteArray TTCPClient::Sid() const
{
    std::lock_guard lock(m_StateCriticalSection);
    // A new array built from the raw bytes, so the caller gets its own buffer.
    return QByteArray(m_PublishedSid.constData(), m_PublishedSid.size());
}

void TTCPClient::Wake()
{
    // The eventfd counter adds each write, and one read in Execute drains all pending wakes
    // together.
    const uint64_t one = 1;
    // A full counter already means a pending wake.
    [[maybe_unused]] const ssize_t written = ::write(m_WakeDescriptor, &one, sizeof one);
}

void TTCPClient::Execute()
{
    const QString sender = QStringLiteral("Execute (TCPClient)");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    // Runs on the client's thread only, after Pass has thrown, so it may touch the thread's own
    // fields without a lock.
    const auto logFailure = [this, &sender](const QString& _message) {
        Log(ltError, sender, QStringLiteral("#2# ") + _message + QStringLiteral("\r\n"));
        // The link starts afresh; a fault that repeats must not make the loop a busy one.
        try {
            ResetSocket(QStringLiteral("an error in the loop"));
        } catch (...) { }
        // Never moves an already later retry time earlier.
        m_TryToConnectAt = std::max(m_TryToConnectAt, TSteadyClock::now() + m_Options.ReconnectDelay);
        m_RestAfterError = true;
    };
    for (;;) {
        try {
            Pass();
        } catch (const std::exception& e) {
            logFailure(QString::fromUtf8(e.what()));
        } catch (...) {
            logFailure(QStringLiteral("Unknown exception"));
        }
        {
            std::lock_guard lock(m_StateCriticalSection);
            // Checked after Pass, so the final Pass has already seen m_DoTerminate and taken the
            // link down.
            if (m_DoTerminate)
                break;
        }
        int timeoutMs = PollTimeoutMs(TSteadyClock::now());
        // After a failure, poll waits at least 100 ms even when a deadline is due or no deadline
        // exists.
        if (m_RestAfterError && (timeoutMs < 0 || timeoutMs < c_RestAfterErrorMs))
            timeoutMs = c_RestAfterErrorMs;
        m_RestAfterError = false;
        short socketEvents = POLLIN;
        // A non-blocking connect reports completion as writability, and pending output needs it
        // too.
        if (m_Stage == stConnecting || !m_OutBuffer.isEmpty())
            socketEvents |= POLLOUT;
        pollfd descriptors[2] = { { m_WakeDescriptor, POLLIN, 0 }, { m_Socket, socketEvents, 0 } };
        // The socket entry is used only while a socket exists. A wake, data or an expired timeout
        // all lead to the next Pass.
        const int count = ::poll(descriptors, m_Socket >= 0 ? 2 : 1, timeoutMs);
        if (count > 0 && (descriptors[0].revents & POLLIN)) {
            uint64_t value = 0;
            // Reading an eventfd returns the summed counter and resets it to zero, so wakes
            // gathered while Pass ran cost one extra turn.
            [[maybe_unused]] const ssize_t read = ::read(m_WakeDescriptor, &value, sizeof value);
        }
    }
    ResetSocket(QStringLiteral("the client ends"));
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    m_Terminated.store(true);
}

void TTCPClient::Pass()
{
    // Everything taken from the shared state is copied under one lock and used afterwards without
    // it.
    bool opened = false;
    uint64_t generation = 0;
    TConfig config;
    std::deque<QByteArray> writes;
    {
        std::lock_guard lock(m_StateCriticalSection);
        opened = m_Opened && !m_DoTerminate;
        generation = m_Generation;
        // Configuration is copied only when it changed. Otherwise config stays empty and is not
        // used.
        if (generation != m_AppliedGeneration)
            config = { DetachedCopy(m_Config.Address), m_Config.Port, DetachedCopy(m_Config.DeviceId),
                m_Config.FullAuthentication, DetachedCopy(m_Config.AuthText) };
        writes.swap(m_WriteQueue);
    }
    // Also applies when the owner closed and the generation was already applied, which takes down
    // a running link.
    if (generation != m_AppliedGeneration || (m_Stage != stIdle && !opened))
        ApplyGeneration(generation, config, opened);
    if (m_Stage == stIdle)
        return;

    const TSteadyClock::time_point now = TSteadyClock::now();
    if (m_Stage == stConnecting)
        CheckConnect(now);
    // No reads while the connect is still pending. CheckConnect may move the stage on first.
    if (m_Socket >= 0 && m_Stage != stConnecting)
        ReceiveAll();
    if (m_Stage == stAuthenticated) {
        for (const QByteArray& body : writes) {
            // Bodies are sent in the order they were queued. Writes drained this turn are lost if
            // the link is not logged in.
            if (body.startsWith("CM")) {
                // A request starts from an empty queue: what came before it is no answer to it.
                std::lock_guard lock(m_CMCriticalSection);
                if (!m_CMReadBuffer.empty()) {
                    Log(ltWarning, QStringLiteral("Send (TCPClient)"),
                        QStringLiteral("Warning! Clear buffer before send. (%1 unread)")
                            .arg(m_CMReadBuffer.size()));
                    m_CMReadBuffer.clear();
                }
            }
            SendFrame(body);
        }
    } else if (!writes.empty()) {
        Log(ltError, QStringLiteral("Send (TCPClient)"),
            QStringLiteral("The link was lost; %1 message(s) not sent.").arg(writes.size()));
    }
    if (m_Stage == stWaiting && TSteadyClock::now() >= m_TryToConnectAt)
        StartConnect(TSteadyClock::now());
    FlushOut();
    CheckDeadlines(TSteadyClock::now());
    // Runs last, so one state change callback reflects everything this pass did.
    Publish();
}

void TTCPClient::ApplyGeneration(uint64_t _generation, const TConfig& _config, bool _opened)
{
    if (m_Socket >= 0)
        ResetSocket(QStringLiteral("closed by the tool"));
    m_AppliedGeneration = _generation;
    m_Link = _config;
    m_Stage = stIdle;
    m_LinkAuthenticated = false;
    m_LinkFailed = false;
    m_GenerationError.clear();
    // The session identifier is kept between the logins of one opening only.
    m_SID = QByteArrayLiteral("00000000");
    m_PingSentAt.reset();
    if (!_opened)
        return;
    m_Endpoint = m_Link.Address + u':' + QString::number(m_Link.Port);
    // Checked before anything is connected, so a malformed setting shows as the link's error and
    // the stage stays idle.
    if (!TCloudAuthText::IsValid(m_Link.AuthText)) {
        // Named, never shown: the value is a secret even when it is malformed.
        Log(ltError, QStringLiteral("Open (TCPClient)"),
            QString::fromLatin1(CloudLogin::c_AuthTextSetting)
                + QStringLiteral(" is malformed; not connecting."));
        SetLinkError(Tr(Texts::CloudAuthTextInvalid));
        return;
    }
    // With an empty address the link stays idle with no error set.
    if (m_Link.Address.trimmed().isEmpty())
        return;
    m_Stage = stWaiting;
    // The first connect is due at once.
    m_TryToConnectAt = TSteadyClock::now();
}

int TTCPClient::PollTimeoutMs(TSteadyClock::time_point _now) const
{
    // Keeps the earliest deadline of the current stage. When there is none, -1 makes poll wait for
    // a wake or socket event only.
    std::optional<TSteadyClock::time_point> deadline;
    const auto consider = [&deadline](TSteadyClock::time_point _when) {
        if (!deadline || _when < *deadline)
            deadline = _when;
    };
    switch (m_Stage) {
    case stIdle:
        break;
    case stWaiting:
        consider(m_TryToConnectAt);
        break;
    case stConnecting:
        consider(m_ConnectionTimeoutAt);
        break;
    case stLoggingIn:
        consider(m_ReplyTimeoutAt);
        break;
    case stAuthenticated:
        if (m_Link.FullAuthentication)
            consider(m_PingAt);
        if (m_PingSentAt)
            consider(*m_PingSentAt + m_Options.PingAnswerTimeout);
        break;
    }
    if (!deadline)
        return -1;
    if (*deadline <= _now)
        return 0;
    // Rounded up, so poll never returns before the deadline. A deadline 1.2 ms away gives 2, where
    // 1 would give a turn with nothing due.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - _now).count();
    return wait > INT32_MAX ? INT32_MAX : int(wait);
}

void TTCPClient::Publish()
{
    {
        std::lock_guard lock(m_StateCriticalSection);
        // State of an older generation is never published. The next pass, after applying the new
        // generation, publishes instead.
        if (m_Generation != m_AppliedGeneration)
            return;
        if (m_Authenticated == m_LinkAuthenticated && m_Failed == m_LinkFailed
            && m_LinkError == m_GenerationError && m_PublishedSid == m_SID)
            return;
        m_Authenticated = m_LinkAuthenticated;
        m_Failed = m_LinkFailed;
        m_LinkError = DetachedCopy(m_GenerationError);
        // Copied byte by byte, so the published identifier shares no data with the thread's own.
        m_PublishedSid = QByteArray(m_SID.constData(), m_SID.size());
    }
    // Outside the lock: the owner reads the state back from its own thread.
    if (m_OnStateChanged)
        m_OnStateChanged();
}

void TTCPClient::SetLinkError(const QString& _reason)
{
    // The first reason is the one that matters; what follows is its echo.
    if (!m_GenerationError.isEmpty())
        return;
    m_GenerationError = _reason;
    Log(ltInfo, QStringLiteral("LinkError (TCPClient)"), _reason);
    // Published at once, so an error raised mid-pass is visible before the pass ends.
    Publish();
}
