// The direct IP client's socket: bound to the module, sending, receiving, and
// the socket errors that say the module cannot be reached.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "transports/udp/udpclient.h"

#include <QRandomGenerator>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Up to 20 binds are tried, each on a new random port, while the chosen port is taken.
constexpr int c_BindAttempts = 20;
// Receiving stops after 256 datagrams per pass, so queued writes and deadlines still get their
// turn under a flood.
constexpr int c_ReceiveBurst = 256;

QString ErrnoText(int _error)
{
    return QString::fromLocal8Bit(std::strerror(_error));
}

} // namespace

bool TUDPClient::OpenSocket()
{
    const QString sender = QStringLiteral("OnUdpException (UDP.Client)");
    // m_ModuleAddress must be set; Authenticate calls this only when it is. The socket's family
    // follows the module's address.
    const int family = m_ModuleAddress->ss_family;
    const int descriptor = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        Log(ltError, sender, QStringLiteral("Socket Message = ") + ErrnoText(errno));
        return false;
    }
    const uint16_t count = m_Options.LocalPortCount ? m_Options.LocalPortCount : 1;
    uint16_t port = m_PreferredLocalPort;
    int error = 0;
    for (int attempt = 0; attempt < c_BindAttempts; ++attempt) {
        sockaddr_storage local {};
        socklen_t length = 0;
        if (family == AF_INET6) {
            auto* any = reinterpret_cast<sockaddr_in6*>(&local);
            any->sin6_family = AF_INET6;
            any->sin6_addr = in6addr_any;
            any->sin6_port = htons(port);
            length = sizeof(sockaddr_in6);
        } else {
            auto* any = reinterpret_cast<sockaddr_in*>(&local);
            any->sin_family = AF_INET;
            any->sin_addr.s_addr = htonl(INADDR_ANY);
            any->sin_port = htons(port);
            length = sizeof(sockaddr_in);
        }
        if (::bind(descriptor, reinterpret_cast<sockaddr*>(&local), length) == 0) {
            // Bound to the module: the socket then hears only the module, and
            // the network's word that the module cannot be reached (ICMP:
            // port or network unreachable) comes back as the socket's error.
            if (::connect(
                    descriptor, reinterpret_cast<const sockaddr*>(&*m_ModuleAddress), m_ModuleAddressLength)
                != 0) {
                const int connectError = errno;
                ::close(descriptor);
                SocketError(connectError);
                return false;
            }
            m_Socket = descriptor;
            // The port that worked is tried first when the next socket is opened.
            m_PreferredLocalPort = port;
            m_LocalPort.store(port);
            return true;
        }
        error = errno;
        // Only a taken port is worth another try; any other bind error would repeat on every port.
        if (error != EADDRINUSE)
            break;
        // Another program holds the port: draw another from the range.
        port = static_cast<uint16_t>(
            m_Options.LocalPortFirst + QRandomGenerator::system()->bounded(int(count)));
    }
    ::close(descriptor);
    Log(ltError, sender, QStringLiteral("Socket Message = ") + ErrnoText(error));
    return false;
}

void TUDPClient::CloseSocket()
{
    if (m_Socket < 0)
        return;
    ::close(m_Socket);
    m_Socket = -1;
    m_LocalPort.store(0);
    // The link key belongs to this socket's link, so a new socket has to authenticate again; Pass
    // then calls Authenticate, which opens one.
    m_LinkAuthenticated = false;
    m_AuthenticationExpected = false;
}

void TUDPClient::SendOnSocket(const QByteArray& _datagram)
{
    const QString sender = QStringLiteral("SendOnSocket (UDP.Client)");
    // The keep-alive deadline moves on with every datagram sent, even when there is no socket, so
    // a keep-alive goes out only after KeepAliveIdle without sending.
    m_NextTrySendTestMessage = TSteadyClock::now() + m_Options.KeepAliveIdle;
    if (m_Socket < 0 || !m_ModuleAddress)
        return;
    // The socket is connected to the module, so no address is given. A refusal reported by the
    // network for an earlier datagram can surface here as the error.
    const ssize_t sent = ::send(m_Socket, _datagram.constData(), size_t(_datagram.size()), 0);
    if (sent < 0) {
        SocketError(errno);
        return;
    }
    Log(ltDebug, sender, QStringLiteral("Data sent."));
}

void TUDPClient::ReceiveAll()
{
    if (m_Socket < 0)
        return;
    // 65536 bytes holds the largest datagram that a 16-bit UDP length allows.
    QByteArray buffer(65536, Qt::Uninitialized);
    for (int i = 0; i < c_ReceiveBurst && m_Socket >= 0; ++i) {
        sockaddr_storage from {};
        socklen_t fromLength = sizeof from;
        const ssize_t size = ::recvfrom(m_Socket, buffer.data(), size_t(buffer.size()), MSG_DONTWAIT,
            reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (size < 0) {
            const int error = errno;
            // The socket is empty, which is the normal end of a burst.
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // An interrupted call is retried, and the retry counts against the burst.
            if (error == EINTR)
                continue;
            SocketError(error);
            return;
        }
        if (!FromModule(from, fromLength)) {
            Log(ltDebug, QStringLiteral("OnUdpRead (UDP.Client)"),
                QStringLiteral("Datagram from a foreign address dropped."));
            continue;
        }
        // Only the bytes actually received are handed on.
        OnUdpRead(buffer.left(size));
    }
}

bool TUDPClient::FromModule(const sockaddr_storage& _from, socklen_t _length) const
{
    if (!m_ModuleAddress || _from.ss_family != m_ModuleAddress->ss_family)
        return false;
    // The length checks make sure the address is long enough for its family before its fields are
    // read. Any other family is rejected.
    if (_from.ss_family == AF_INET && _length >= socklen_t(sizeof(sockaddr_in))) {
        const auto& from = reinterpret_cast<const sockaddr_in&>(_from);
        const auto& module = reinterpret_cast<const sockaddr_in&>(*m_ModuleAddress);
        return from.sin_port == module.sin_port && from.sin_addr.s_addr == module.sin_addr.s_addr;
    }
    if (_from.ss_family == AF_INET6 && _length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto& from = reinterpret_cast<const sockaddr_in6&>(_from);
        const auto& module = reinterpret_cast<const sockaddr_in6&>(*m_ModuleAddress);
        return from.sin6_port == module.sin6_port
            && std::memcmp(&from.sin6_addr, &module.sin6_addr, sizeof from.sin6_addr) == 0;
    }
    return false;
}

void TUDPClient::SocketError(int _error)
{
    Log(ltError, QStringLiteral("OnUdpException (UDP.Client)"),
        QStringLiteral("Socket Message = ") + ErrnoText(_error));
    switch (_error) {
    case ECONNREFUSED:
        SetLinkError(Tr(Texts::LinkRefused).arg(m_ModuleEndpoint));
        break;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
    case EACCES:
    case EPERM:
        SetLinkError(Tr(Texts::LinkUnreachable).arg(m_ModuleEndpoint, ErrnoText(_error)));
        break;
    // Any error not listed above is only logged.
    default:
        // Short of buffers, a datagram too large, ...: this datagram is lost,
        // the link is not.
        break;
    }
}

void TUDPClient::SetLinkError(const QString& _reason)
{
    // The first reason is the one that matters; what follows is its echo.
    if (!m_GenerationError.isEmpty())
        return;
    m_GenerationError = _reason;
    Log(ltInfo, QStringLiteral("LinkError (UDP.Client)"), _reason);
    // An authenticated link fails at once and publishes the reason. Before authentication the
    // reason is published with the link not authenticated.
    if (m_LinkAuthenticated)
        EvaluateFailure(TSteadyClock::now());
    else
        Publish(false, false);
}
