// The cloud client's socket: connecting without blocking, reading into the
// frame splitter, writing what the socket takes, and the errors that say the
// service cannot be reached.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/cloud/cloudframe.h"
#include "transports/cloud/tcpclient.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// ReceiveAll reads at most this many chunks per call, so a peer that keeps sending cannot hold the
// thread in one call; with 64 KiB per read that is at most 4 MiB per call.
constexpr int c_ReceiveBurst = 64;
constexpr qsizetype c_ReadSize = 64 * 1024;

// Turns an errno value into the C library's message in the local 8-bit encoding, for log lines and
// for the arguments of link errors.
QString ErrnoText(int _error)
{
    return QString::fromLocal8Bit(std::strerror(_error));
}

} // namespace

// Only the first address getaddrinfo returns is tried. The socket is non-blocking, so connect
// comes back at once: 0 goes straight to login, EINPROGRESS leaves stConnecting for CheckConnect
// to finish, and any other error goes to SocketError.
void TTCPClient::StartConnect(TSteadyClock::time_point _now)
{
    const QString sender = QStringLiteral("TCPClient");
    Log(ltDebug, sender, QStringLiteral("Connecting.."));
    // Both deadlines are set before anything can fail, so every return below leaves the next
    // attempt scheduled; with the default options a failed attempt at t is retried at t+5 s, and a
    // pending connect gives up at t+3 s.
    m_TryToConnectAt = _now + m_Options.ReconnectDelay;
    m_ConnectionTimeoutAt = _now + m_Options.ConnectTimeout;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as a decimal string, and AI_NUMERICSERV makes getaddrinfo take it as a
    // number without any service-name lookup.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    // Trimming keeps spaces around the configured address from making the lookup fail.
    const QByteArray host = m_Link.Address.trimmed().toUtf8();
    const QByteArray port = QByteArray::number(m_Link.Port);
    const int result = getaddrinfo(host.constData(), port.constData(), &hints, &found);
    if (result != 0 || !found) {
        const QString reason = QString::fromLocal8Bit(gai_strerror(result));
        Log(ltError, sender,
            QStringLiteral("Connection failed, unknown address ") + m_Link.Address + QStringLiteral(": ")
                + reason);
        if (found)
            freeaddrinfo(found);
        SetLinkError(Tr(Texts::LinkHostNotFound).arg(QString::fromUtf8(host), reason));
        m_Stage = stWaiting;
        return;
    }
    // SOCK_CLOEXEC keeps the descriptor from being inherited by programs started with exec.
    const int descriptor = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        // errno is saved before freeaddrinfo and Log, which may change it; unlike a failed lookup,
        // this failure sets no link error.
        const int error = errno;
        freeaddrinfo(found);
        Log(ltError, sender, QStringLiteral("Connection failed, exception: ") + ErrnoText(error));
        m_Stage = stWaiting;
        return;
    }
    // TCP_NODELAY turns off Nagle's algorithm so small frames are sent at once; a failure here is
    // ignored.
    const int one = 1;
    ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int connected = ::connect(descriptor, found->ai_addr, found->ai_addrlen);
    // errno is read right after connect, before freeaddrinfo can change it; it only means
    // something when connected is not 0.
    const int error = errno;
    freeaddrinfo(found);
    // The descriptor is stored before the outcome is checked, so SocketError's path through
    // LinkLost and ResetSocket closes it. The splitter and out buffer are emptied so nothing from
    // an earlier link carries over.
    m_Socket = descriptor;
    m_Splitter.Clear();
    m_OutBuffer.clear();
    if (connected == 0) {
        StartLogin(_now);
        return;
    }
    if (error != EINPROGRESS) {
        SocketError(error, true);
        return;
    }
    m_Stage = stConnecting;
}

// A zero-timeout poll checks whether the pending connect has finished. Writability, or an error
// condition, makes poll return above 0, and SO_ERROR then tells success from failure. If neither
// has happened, only the deadline is checked, and the attempt stays open until it passes.
void TTCPClient::CheckConnect(TSteadyClock::time_point _now)
{
    pollfd descriptor { m_Socket, POLLOUT, 0 };
    if (::poll(&descriptor, 1, 0) > 0) {
        int error = 0;
        socklen_t length = sizeof error;
        // If getsockopt itself fails, its own errno is reported as the connect error.
        if (::getsockopt(m_Socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        if (error != 0) {
            SocketError(error, true);
            return;
        }
        Log(ltDebug, QStringLiteral("TCPClient"), QStringLiteral("Connected."));
        StartLogin(_now);
        return;
    }
    if (_now >= m_ConnectionTimeoutAt) {
        Log(ltError, QStringLiteral("TCPClient"), QStringLiteral("Connection timed out."));
        SetLinkError(Tr(Texts::CloudConnectTimedOut).arg(m_Endpoint));
        // ResetSocket sets stWaiting, so the next attempt comes at m_TryToConnectAt, which
        // StartConnect set.
        ResetSocket(QStringLiteral("the connect timed out"));
    }
}

// Drains the socket without blocking. Each chunk goes into the splitter, and every complete body
// is then handed to OnBody. The loop stops on EAGAIN, end of stream, an error, splitter overflow,
// after 64 reads, or when OnBody has closed the socket.
void TTCPClient::ReceiveAll()
{
    const QString sender = QStringLiteral("Receive (TCPClient)");
    // One uninitialized 64 KiB buffer is reused for every recv; left(size) passes on only the
    // bytes actually received.
    QByteArray buffer(c_ReadSize, Qt::Uninitialized);
    for (int i = 0; i < c_ReceiveBurst && m_Socket >= 0; ++i) {
        const ssize_t size = ::recv(m_Socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT);
        if (size < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // An interrupted recv is retried, but it still counts toward the 64-read burst.
            if (error == EINTR)
                continue;
            SocketError(error, false);
            return;
        }
        // recv returning 0 means the service shut the connection down in an orderly way.
        if (size == 0) {
            LinkLost(QStringLiteral("the service closed the connection"));
            return;
        }
        // Any received byte counts as traffic: the idle-ping time starts over, and an outstanding
        // ping counts as answered.
        ResetPingAt();
        m_PingSentAt.reset();
        // Append refuses when the held bytes would pass the cap without a frame's end; the link is
        // dropped rather than letting the buffer grow.
        if (!m_Splitter.Append(buffer.left(size))) {
            Log(ltError, sender,
                QStringLiteral("More than %1 bytes without a whole message; the link starts afresh.")
                    .arg(m_Options.ReceiveCap));
            LinkLost(QStringLiteral("too much data without a whole message"));
            return;
        }
        QByteArray body;
        // All complete bodies in the splitter are taken out before the next recv. A malformed
        // frame is skipped and the next one is tried.
        for (;;) {
            const TCloudFrameSplitter::TNext next = m_Splitter.Next(body);
            if (next == TCloudFrameSplitter::nxNone)
                break;
            if (next == TCloudFrameSplitter::nxMalformed) {
                Log(ltDebug, sender, QStringLiteral("A message too short for its check was dropped."));
                continue;
            }
            OnBody(body);
            // A failure message or a refusal ends this socket; what follows on it is void.
            if (m_Socket < 0)
                return;
        }
    }
}

// Frames the body and queues it, then sends what the socket takes now. If Build returns an empty
// frame or there is no socket, the body is dropped without a log line.
void TTCPClient::SendFrame(const QByteArray& _body)
{
    const QByteArray frame = CloudFrame::Build(_body);
    if (frame.isEmpty() || m_Socket < 0)
        return;
    // The body is logged once, by whoever asked for it to be sent.
    Log(ltDebug, QStringLiteral("Send (TCPClient)"), QStringLiteral("Send. Size = %1").arg(frame.size()));
    m_OutBuffer.append(frame);
    // Sending also counts as traffic for the idle-ping timer.
    ResetPingAt();
    FlushOut();
}

// Writes what the socket accepts and leaves the rest in m_OutBuffer for a later call. While the
// connect is pending nothing is sent. MSG_NOSIGNAL turns a broken connection into an EPIPE error
// instead of a SIGPIPE signal.
void TTCPClient::FlushOut()
{
    while (m_Socket >= 0 && !m_OutBuffer.isEmpty() && m_Stage != stConnecting) {
        const ssize_t sent = ::send(
            m_Socket, m_OutBuffer.constData(), size_t(m_OutBuffer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            if (error == EINTR)
                continue;
            SocketError(error, false);
            return;
        }
        // Partial sends are normal: with 10000 bytes queued and 6000 accepted, the first 6000 are
        // removed and the loop offers the remaining 4000 until EAGAIN.
        m_OutBuffer.remove(0, sent);
    }
}

// Closes the descriptor if there is one and always clears the per-connection state, so calling it
// with no socket only resets buffers, ping and authentication.
void TTCPClient::ResetSocket(const QString& _why)
{
    if (m_Socket >= 0) {
        Log(ltDebug, QStringLiteral("ResetSocket (TCPClient)"), QStringLiteral("Reset.. (%1)").arg(_why));
        ::close(m_Socket);
        m_Socket = -1;
    }
    m_OutBuffer.clear();
    m_Splitter.Clear();
    m_PingSentAt.reset();
    m_LinkAuthenticated = false;
    // The next attempt follows the previous one after the reconnect delay.
    m_Stage = m_Stage == stIdle ? stIdle : stWaiting;
}

// Only a loss after authentication marks the link as failed. Failures while connecting or logging
// in leave m_LinkFailed as it was, and the retries go on.
void TTCPClient::LinkLost(const QString& _why)
{
    Log(ltInfo, QStringLiteral("TCPClient"), QStringLiteral("Connection lost: ") + _why);
    if (m_LinkAuthenticated)
        m_LinkFailed = true;
    ResetSocket(_why);
}

// Maps some errno values to link errors the user sees: a refused connection to LinkRefused, and
// network, host or permission errors to LinkUnreachable with the system text. Any other value is
// only logged. Every case ends in LinkLost; _connecting only picks the wording of the log line.
void TTCPClient::SocketError(int _error, bool _connecting)
{
    Log(ltError, QStringLiteral("OnBgException (TCPClient)"),
        (_connecting ? QStringLiteral("Connection failed, exception: ") : QStringLiteral("Socket error: "))
            + ErrnoText(_error));
    switch (_error) {
    case ECONNREFUSED:
        SetLinkError(Tr(Texts::LinkRefused).arg(m_Endpoint));
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EACCES:
    case EPERM:
        SetLinkError(Tr(Texts::LinkUnreachable).arg(m_Endpoint, ErrnoText(_error)));
        break;
    default:
        break;
    }
    LinkLost(ErrnoText(_error));
}
