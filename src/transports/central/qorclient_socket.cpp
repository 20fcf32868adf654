// The central-server client's TCP socket: connecting without blocking,
// receiving into the record reader, sending whole records, and the errors
// that say the server cannot be reached.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/central/qorclient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// One ReceiveAll call reads at most 64 chunks of 4096 bytes, that is 262144 bytes; whatever is
// left stays in the socket for the next call.
constexpr int c_ReceiveBurst = 64;
constexpr qsizetype c_ReceiveChunk = 4096;
// Records not yet taken by the socket; more means the server no longer reads.
constexpr qsizetype c_OutgoingLimit = 1 << 20;

QString ErrnoText(int _error)
{
    return QString::fromLocal8Bit(std::strerror(_error));
}

} // namespace

// Resolves the endpoint and starts a nonblocking connect. It ends in one of three states:
// connected at once through FinishConnect, pending with m_SocketConnecting set and a deadline, or
// failed with a retry time in m_NextTryConnectServer.
void TQorClient::StartConnect(TSteadyClock::time_point _now)
{
    const QString sender = QStringLiteral("Connect (QOR.Client)");
    // Cleared so that a retry time exists only while no connect attempt is under way.
    m_NextTryConnectServer.reset();
    Log(ltDebug, sender, QStringLiteral("Connect to ") + m_ServerEndpoint + QStringLiteral(".."));
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const QByteArray host = m_ServerAddress.toUtf8();
    const QByteArray port = QByteArray::number(m_ServerPort);
    // A port of 0 or above 65535 is reported as EAI_SERVICE without calling getaddrinfo; for
    // example, port 70000 is logged as an unknown server address.
    const int result = m_ServerPort == 0 || m_ServerPort > 65535
        ? EAI_SERVICE
        : getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (result != 0 || !found) {
        const QString reason = QString::fromLocal8Bit(gai_strerror(result));
        Log(ltError, sender,
            QStringLiteral("Unknown server address ") + m_ServerEndpoint + QStringLiteral(": ") + reason);
        if (found)
            freeaddrinfo(found);
        // A resolve failure becomes a link error only before the first successful connect; after
        // that it is only logged and retried.
        if (!m_EverConnected)
            SetLinkError(Tr(Texts::LinkHostNotFound).arg(m_ServerEndpoint, reason));
        m_NextTryConnectServer = _now + m_Options.ConnectRetry;
        return;
    }
    // Only the first address returned by getaddrinfo is tried.
    const int descriptor = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        // errno is saved before freeaddrinfo runs, because that call may change it.
        const int error = errno;
        freeaddrinfo(found);
        SocketError(error, true);
        m_NextTryConnectServer = _now + m_Options.ConnectRetry;
        return;
    }
    const int one = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int connected = ::connect(descriptor, found->ai_addr, found->ai_addrlen);
    const int error = errno;
    freeaddrinfo(found);
    // The descriptor is stored before the branches so that DropSocket on the failure path closes
    // it.
    m_Socket = descriptor;
    if (connected == 0) {
        m_SocketConnecting = false;
        FinishConnect();
        return;
    }
    // The connect continues in the background and must finish before m_ConnectDeadline, which is
    // now plus ConnectTimeout (10000 ms by default).
    if (error == EINPROGRESS) {
        m_SocketConnecting = true;
        m_ConnectDeadline = _now + m_Options.ConnectTimeout;
        return;
    }
    DropSocket();
    SocketError(error, true);
    m_NextTryConnectServer = _now + m_Options.ConnectRetry;
}

// Reads the connect's result through SO_ERROR. It takes the current time itself because it is
// given no _now.
void TQorClient::FinishConnect()
{
    int error = 0;
    socklen_t length = sizeof error;
    // If getsockopt itself fails, its errno is treated as the connect error.
    if (::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    if (error != 0) {
        DropSocket();
        SocketError(error, true);
        m_NextTryConnectServer = TSteadyClock::now() + m_Options.ConnectRetry;
        return;
    }
    m_SocketConnecting = false;
    m_SocketConnected = true;
    // From now on, SocketError and StartConnect no longer set link errors for failed connects;
    // they only log them.
    m_EverConnected = true;
    OnConnected();
}

// Clears the link, reader and assembler state so that a record or message cut off on the old
// socket is never continued on the new one.
void TQorClient::SocketLost(const QString& _reason)
{
    const bool wasUp = m_Socket >= 0;
    DropSocket();
    m_LinkAuthenticated = false;
    m_LinkConnected = false;
    m_FailureLogged = false;
    m_LastTestReportSent.reset();
    m_LastDataSent.reset();
    m_Reader.Reset();
    m_Assembler.Reset();
    // Logging only when a socket was open means repeated calls log once. The identifier is shown
    // as six lower-case hexadecimal digits, so 0xABCD appears as 00abcd.
    if (wasUp)
        Log(ltInfo, QStringLiteral("GetIsConnected (QOR.Client)"),
            QStringLiteral("%1 new socket state = wsClosed (%2). Waiting %3 ms.")
                .arg(m_OwnIdentifier, 6, 16, QLatin1Char('0'))
                .arg(_reason)
                .arg(m_Options.ConnectRetry.count()));
    // The retry time is set whether or not a socket was open.
    m_NextTryConnectServer = TSteadyClock::now() + m_Options.ConnectRetry;
}

void TQorClient::DropSocket()
{
    if (m_Socket >= 0)
        ::close(m_Socket);
    // -1 marks the absence of a socket. Unsent outgoing bytes are discarded along with it.
    m_Socket = -1;
    m_SocketConnecting = false;
    m_SocketConnected = false;
    m_Outgoing.clear();
}

void TQorClient::ReceiveAll()
{
    QByteArray buffer(c_ReceiveChunk, Qt::Uninitialized);
    // The condition is checked again on each pass, so a socket lost during an earlier pass ends
    // the loop.
    for (int i = 0; i < c_ReceiveBurst && m_SocketConnected; ++i) {
        const ssize_t size = ::recv(m_Socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        // A return of 0 is an orderly shutdown by the server.
        if (size == 0) {
            SocketLost(QStringLiteral("closed by the server"));
            return;
        }
        if (size < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // An interrupted read still counts against the burst of 64.
            if (error == EINTR)
                continue;
            SocketError(error, false);
            SocketLost(ErrnoText(error));
            return;
        }
        m_Reader.Feed(
            buffer.constData(), size, [this](const QByteArray& _block) { return OfferBlock(_block); });
    }
}

// Queues the bytes and sends as much as the kernel accepts; the rest waits in m_Outgoing. While no
// socket is connected, the bytes are dropped.
void TQorClient::SendOnSocket(const QByteArray& _bytes)
{
    if (!m_SocketConnected)
        return;
    // Example: with 1048570 bytes already queued, an 18-byte record would exceed 1048576, so the
    // link is dropped instead.
    if (m_Outgoing.size() + _bytes.size() > c_OutgoingLimit) {
        Log(ltError, QStringLiteral("SendOnSocket (QOR.Client)"),
            QStringLiteral("The server does not take data."));
        SocketLost(QStringLiteral("send buffer full"));
        return;
    }
    m_Outgoing += _bytes;
    FlushOutgoing();
}

void TQorClient::FlushOutgoing()
{
    // Partial sends remove only the bytes that were sent, so the order is kept. MSG_NOSIGNAL makes
    // a closed peer yield EPIPE instead of raising SIGPIPE.
    while (m_SocketConnected && !m_Outgoing.isEmpty()) {
        const ssize_t sent = ::send(
            m_Socket, m_Outgoing.constData(), size_t(m_Outgoing.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR)
                continue;
            SocketError(error, false);
            SocketLost(ErrnoText(error));
            return;
        }
        m_Outgoing.remove(0, sent);
    }
}

// Always logs the error. Only a connect error before the first successful connect can set a link
// error.
void TQorClient::SocketError(int _error, bool _connecting)
{
    Log(ltError, QStringLiteral("OnBgException (QOR.Client)"),
        QStringLiteral("Socket Message = ") + ErrnoText(_error));
    // Only the first connect of a link says whether the server can be used
    // at all; later the link is simply tried again.
    if (!_connecting || m_EverConnected)
        return;
    // Refused gets its own text; the network and permission errors get the unreachable text along
    // with the system's description. Any other error sets no link error.
    switch (_error) {
    case ECONNREFUSED:
        SetLinkError(Tr(Texts::LinkRefused).arg(m_ServerEndpoint));
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EACCES:
    case EPERM:
        SetLinkError(Tr(Texts::LinkUnreachable).arg(m_ServerEndpoint, ErrnoText(_error)));
        break;
    default:
        break;
    }
}
