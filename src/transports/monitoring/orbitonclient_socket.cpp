// The monitoring-server client's TCP socket: a non-blocking connect, the
// received bytes cut into packets, and an outgoing buffer that keeps every
// packet whole however the socket takes it.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/monitoring/orbitonclient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Together with c_ReceiveBurst, one ReceiveAll pass takes at most 64 × 4096 = 262144 bytes before
// returning to the loop.
constexpr qsizetype c_ReceiveChunk = 4096;
// At most this much is read in one pass, so that a flood cannot starve the rest of the loop.
constexpr int c_ReceiveBurst = 64;

QString ErrnoText(int _error)
{
    return QString::fromLocal8Bit(std::strerror(_error));
}

QString Endpoint(const TConnectorConfig& _config)
{
    return _config.ServerAddress + u':' + QString::number(_config.ServerPort);
}

} // namespace

// The next retry time is set before anything can fail, so every early return still leaves
// PollTimeoutMs a deadline for the next attempt. With m_ConnectDelay at 10000 ms, an attempt at t
// makes the next one due at t + 10 s, whether it fails here or later.
void TOrbitonClient::Connect(TSteadyClock::time_point _now)
{
    const QString sender = QStringLiteral("Connect (Orbiton.Client)");
    m_NextTryConnectSocket = _now + m_ConnectDelay;
    Log(ltEvent, sender, QStringLiteral("Connect to ") + Endpoint(m_Config) + QStringLiteral(".."));
    // The previous socket and all of its per-connection state go first, and the published status
    // returns to csDisconnceted before the new socket is built.
    Disconnect();
    m_ConnectionFailed = false;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = m_Config.ServerAddress.trimmed().toUtf8();
    const QByteArray port = QByteArray::number(m_Config.ServerPort);
    const int result = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    // A zero result with an empty list is also treated as a lookup failure. No socket exists yet,
    // so only the link error changes.
    if (result != 0 || !found) {
        const QString reason = QString::fromLocal8Bit(gai_strerror(result));
        Log(ltError, sender,
            QStringLiteral("Unknown server address ") + Endpoint(m_Config) + QStringLiteral(": ") + reason);
        if (found)
            freeaddrinfo(found);
        SetLinkError(Tr(Texts::LinkHostNotFound).arg(QString::fromUtf8(host), reason));
        return;
    }
    // SOCK_NONBLOCK makes connect return at once with EINPROGRESS. Only the first address in the
    // list is tried.
    const int descriptor = ::socket(found->ai_family, found->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        const int error = errno;
        freeaddrinfo(found);
        SocketError(error);
        return;
    }
    const int connected = ::connect(descriptor, found->ai_addr, found->ai_addrlen);
    // errno is taken right after connect, before freeaddrinfo can overwrite it.
    const int error = errno;
    freeaddrinfo(found);
    // EINPROGRESS means the connect goes on in the background, and FinishConnect reads its outcome
    // once the socket is writable.
    if (connected != 0 && error != EINPROGRESS) {
        ::close(descriptor);
        SocketError(error);
        return;
    }
    m_Socket = descriptor;
    // While m_SocketConnecting is set, FlushSendBuffer holds queued bytes back.
    m_SocketConnecting = true;
    SetConnectionStatus(csConnectingToServer);
    // A server that never completes the connect is given up like one that never answers.
    m_ServerAnswerDue = _now + m_Options.ServerAnswerWait;
    if (connected == 0)
        FinishConnect();
}

// The zero-timeout poll returns at once while the connect is still pending, so this can be called
// on every pass. SO_ERROR then holds the connect's result.
void TOrbitonClient::FinishConnect()
{
    pollfd descriptor { m_Socket, POLLOUT, 0 };
    if (::poll(&descriptor, 1, 0) <= 0)
        return;
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        SocketError(error);
        // SocketError only logs and sets the link error. Closing the socket here turns
        // PollTimeoutMs back to m_NextTryConnectSocket.
        Disconnect();
        return;
    }
    m_SocketConnecting = false;
    Log(ltDebug, QStringLiteral("OnChangeState (Orbiton.Client)"),
        QStringLiteral("New socket state change: wsConnecting => wsConnected"));
    // The server answers: what stood in the way of reaching it has passed.
    if (m_LinkAttempts == 0)
        m_LinkError.clear();
    SendAuthentication();
}

// With no socket open, this still resets every per-connection buffer and deadline, so Connect can
// call it unconditionally. The status passes through csDisconnecting only when a socket was
// actually closed.
void TOrbitonClient::Disconnect()
{
    const QString sender = QStringLiteral("Disconnect (Orbiton.Client)");
    if (m_Socket >= 0) {
        Log(ltDebug, sender, QStringLiteral("Disconnect.."));
        SetConnectionStatus(csDisconnecting);
        ::close(m_Socket);
        m_Socket = -1;
        Log(ltEvent, sender, QStringLiteral("Disconnected."));
    }
    m_SocketConnecting = false;
    // Otherwise bytes left from the old connection would be sent or parsed on the next one.
    // Pending writes and ping state belong to that connection's module link and are dropped with
    // it.
    m_SendBuffer.clear();
    m_ProcessBuffer.Clear();
    m_ServerAnswerDue.reset();
    m_NextTryLink.reset();
    m_PendingWrites.clear();
    m_ReplyAwaitedSince.reset();
    m_PingSentAt.reset();
    m_PingAnswer.clear();
    SetConnectionStatus(csDisconnceted);
}

void TOrbitonClient::ReceiveAll()
{
    QByteArray chunk(c_ReceiveChunk, Qt::Uninitialized);
    for (int i = 0; i < c_ReceiveBurst && m_Socket >= 0; ++i) {
        // Only the first size bytes of the reused chunk are appended. EINTR retries the read but
        // still counts against the burst.
        const ssize_t size = ::recv(m_Socket, chunk.data(), size_t(chunk.size()), MSG_DONTWAIT);
        if (size < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR)
                continue;
            SocketError(error);
            Reconnect(QStringLiteral("Socket error, reconnect.."));
            return;
        }
        if (size == 0) {
            Reconnect(QStringLiteral("The server closed the connection, reconnect.."));
            return;
        }
        // Append fails once unparsed text would exceed the splitter's capacity, and the whole
        // stream is then dropped by reconnecting.
        if (!m_ProcessBuffer.Append(chunk.left(size))) {
            Reconnect(QStringLiteral("Process buffer overflow, reconnect.."));
            return;
        }
    }
}

// Only the prefix the socket accepted is removed, so after a partial send the rest of the packet
// stays at the front for the next call. MSG_NOSIGNAL turns a write to a closed peer into EPIPE
// instead of SIGPIPE.
void TOrbitonClient::FlushSendBuffer()
{
    while (m_Socket >= 0 && !m_SocketConnecting && !m_SendBuffer.isEmpty()) {
        const ssize_t sent = ::send(
            m_Socket, m_SendBuffer.constData(), size_t(m_SendBuffer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR)
                continue;
            SocketError(error);
            Reconnect(QStringLiteral("Socket error, reconnect.."));
            return;
        }
        m_SendBuffer.remove(0, sent);
    }
}

// Only connection-level errors become a user-readable link error. Any other errno is logged and
// leaves the current link error as it was.
void TOrbitonClient::SocketError(int _error)
{
    Log(ltError, QStringLiteral("OnBgException (Orbiton.Client)"),
        QStringLiteral("Socket Message = ") + ErrnoText(_error));
    switch (_error) {
    case ECONNREFUSED:
        SetLinkError(Tr(Texts::LinkRefused).arg(Endpoint(m_Config)));
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case ETIMEDOUT:
        SetLinkError(Tr(Texts::LinkUnreachable).arg(Endpoint(m_Config), ErrnoText(_error)));
        break;
    default:
        break;
    }
}

// Returns the milliseconds until the earliest deadline that applies in the current state, or -1 to
// wait only for a wake or socket event. Without a socket, only the next connect counts, and only
// when the keys are valid and the server has not blocked the tool.
int TOrbitonClient::PollTimeoutMs(TSteadyClock::time_point _now) const
{
    if (!m_LinkOpened)
        return -1;
    std::optional<TSteadyClock::time_point> deadline;
    const auto consider = [&deadline](TSteadyClock::time_point _when) {
        if (!deadline || _when < *deadline)
            deadline = _when;
    };
    if (m_Socket < 0) {
        if (m_Keys && !m_Blocked)
            consider(m_NextTryConnectSocket);
    } else {
        if (m_ServerAnswerDue)
            consider(*m_ServerAnswerDue);
        if (m_NextTryLink)
            consider(*m_NextTryLink);
        if (m_ConnectionStatus == csWaitingForModule || m_ConnectionStatus == csConnectedToModule)
            consider(m_NextTrySendTestMessage);
        if (m_ConnectionStatus == csConnectedToModule) {
            if (m_PingSentAt)
                consider(*m_PingSentAt + m_Options.PingAnswerWait);
            else if (m_ReplyAwaitedSince)
                consider(std::max(*m_ReplyAwaitedSince + m_Options.ReplyWait, m_NextTrySendPing));
            else
                consider(m_NextTrySendPing);
        }
    }
    if (!deadline)
        return -1;
    if (*deadline <= _now)
        return 0;
    // Rounding up turns 0.4 ms into 1 rather than 0, so poll does not wake just short of the
    // deadline. The result is clamped because poll takes an int.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - _now).count();
    return wait > INT32_MAX ? INT32_MAX : int(wait);
}
