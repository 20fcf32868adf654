/*
 * Serves the module's side of the direct IP link over one UDP socket, bound by Start, on the
 * owning thread's event loop. OnReadyRead drains the socket and passes each datagram to Process
 * unless the endpoint is still silent. Process answers authentication requests from any sender,
 * which makes that sender the peer. It takes disconnect notices and data only from the peer. It
 * deciphers data with the session key and drops every Nth data datagram before Answer. Answer
 * sends the handler's reply through Send, which applies the configured reply delay. Peer, session
 * key and fault counters are shared state between these steps.
 */
#include "sim/udpmoduleendpoint.h"

#include "core/logger.h"
#include "transports/udp/udpdatagram.h"
#include "transports/udp/udprandom.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QTimer>
#include <QUdpSocket>

#include <exception>

namespace {
const QString c_Sender = QStringLiteral("Process (UDP.ModuleEndpoint)");
}

TUDPModuleEndpoint::TUDPModuleEndpoint(
    const QHostAddress& _address, quint16 _port, const QByteArray& _linkKey, QObject* _parent)
    : QObject(_parent)
    , m_Address(_address)
    , m_Port(_port)
    , m_LinkKey(_linkKey)
{ }

TUDPModuleEndpoint::~TUDPModuleEndpoint() = default;

bool TUDPModuleEndpoint::Start(QString* _error)
{
    const auto fail = [_error](const QString& _text) {
        if (_error)
            *_error = _text;
        return false;
    };
    // Checked before any socket exists, so a bad key leaves the endpoint unstarted and Start may
    // be called again.
    if (!m_LinkKey.isEmpty() && m_LinkKey.size() != UdpDatagram::c_KeySize)
        return fail(
            QStringLiteral("The link key must be 16 bytes (or empty for a fresh key per handshake)."));
    if (m_Socket)
        return fail(QStringLiteral("Already started."));
    // The socket is parented to the endpoint and goes with it; on a failed bind it is deleted at
    // once, so m_Socket stays null.
    auto* socket = new QUdpSocket(this);
    // A module is reached directly; no proxy lookup for a local socket.
    socket->setProxy(QNetworkProxy::NoProxy);
    if (!socket->bind(m_Address, m_Port)) {
        const QString text = socket->errorString();
        delete socket;
        return fail(text);
    }
    m_Socket = socket;
    connect(m_Socket, &QUdpSocket::readyRead, this, &TUDPModuleEndpoint::OnReadyRead);
    return true;
}

quint16 TUDPModuleEndpoint::Port() const
{
    // After binding to port 0 this reports the port the system picked; before Start it is 0.
    return m_Socket ? m_Socket->localPort() : 0;
}

void TUDPModuleEndpoint::SetHandler(THandler _handler)
{
    m_Handler = std::move(_handler);
}

void TUDPModuleEndpoint::SetFaults(const TUDPModuleFaults& _faults)
{
    // Restarting the count makes the drop pattern start from the next data datagram.
    m_Faults = _faults;
    m_DataCount = 0;
    // Silence runs from this call; zero or negative seconds give a deadline that has already
    // expired, so nothing is silenced.
    m_SilentUntil
        = QDeadlineTimer(qint64(_faults.SilentForSeconds > 0 ? _faults.SilentForSeconds : 0) * 1000);
}

bool TUDPModuleEndpoint::HasPeer() const
{
    return m_HasPeer;
}

void TUDPModuleEndpoint::OnReadyRead()
{
    while (m_Socket && m_Socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_Socket->receiveDatagram();
        // Nothing may escape into the event loop.
        try {
            // While silent, datagrams are still read and thrown away, handshakes included, so none
            // are answered later.
            if (!m_SilentUntil.hasExpired())
                continue;
            Process(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
        } catch (const std::exception& e) {
            Log(ltError, c_Sender, QString::fromUtf8(e.what()));
        }
    }
}

bool TUDPModuleEndpoint::IsPeer(const QHostAddress& _sender, quint16 _senderPort) const
{
    // TolerantConversion lets an IPv4 sender match the same address seen as IPv4-mapped IPv6.
    return m_HasPeer && _senderPort == m_PeerPort
        && m_PeerAddress.isEqual(_sender, QHostAddress::TolerantConversion);
}

void TUDPModuleEndpoint::Process(
    const QByteArray& _datagram, const QHostAddress& _sender, quint16 _senderPort)
{
    // Handshakes are handled before the peer check, so any sender can replace the current peer.
    if (const std::optional<QByteArray> toolKey = UdpDatagram::ParseAuthenticationRequest(_datagram)) {
        // With an empty link key, each handshake gets a fresh 16-byte key, and data enciphered
        // with an earlier one no longer parses.
        m_SessionKey = m_LinkKey.isEmpty() ? UdpRandomBytes(UdpDatagram::c_KeySize, 0, 255) : m_LinkKey;
        m_PeerAddress = _sender;
        m_PeerPort = _senderPort;
        m_HasPeer = true;
        Send(UdpDatagram::BuildAuthenticationReply(m_SessionKey, *toolKey), _sender, _senderPort);
        Q_EMIT PeerConnected();
        return;
    }
    if (!IsPeer(_sender, _senderPort))
        return;
    if (UdpDatagram::IsDisconnectNotice(_datagram)) {
        m_HasPeer = false;
        m_SessionKey.clear();
        Q_EMIT PeerDisconnected();
        return;
    }
    const std::optional<QByteArray> request = UdpDatagram::ParseData(_datagram, m_SessionKey);
    if (!request) {
        Log(ltDebug, c_Sender, QStringLiteral("Wrong package received. Size = %1").arg(_datagram.size()));
        return;
    }
    // Only data that deciphered from the peer is counted toward DropEveryNth.
    ++m_DataCount;
    if (m_Faults.DropEveryNth > 0 && m_DataCount % m_Faults.DropEveryNth == 0)
        return;
    Answer(*request);
}

void TUDPModuleEndpoint::Answer(const QByteArray& _request)
{
    const QByteArray reply = m_Handler ? m_Handler(_request) : QByteArray();
    qsizetype offset = 0;
    // do-while sends one datagram even for an empty reply. A reply two and a half times
    // c_MaxPayloadSize goes out as three datagrams.
    do {
        const QByteArray part = reply.mid(offset, UdpDatagram::c_MaxPayloadSize);
        offset += part.size();
        Send(UdpDatagram::BuildData(part, m_SessionKey, UdpRandomDataNoise()), m_PeerAddress, m_PeerPort);
    } while (offset < reply.size());
}

void TUDPModuleEndpoint::Send(const QByteArray& _datagram, const QHostAddress& _to, quint16 _port)
{
    // An empty datagram is not sent.
    if (!m_Socket || _datagram.isEmpty())
        return;
    if (m_Faults.ReplyDelayMs <= 0) {
        m_Socket->writeDatagram(_datagram, _to, _port);
        return;
    }
    // The datagram and address are captured by value, and the socket is checked again when the
    // timer fires.
    QTimer::singleShot(m_Faults.ReplyDelayMs, this, [this, _datagram, _to, _port] {
        if (m_Socket)
            m_Socket->writeDatagram(_datagram, _to, _port);
    });
}
