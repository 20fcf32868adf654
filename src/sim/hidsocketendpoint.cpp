/*
 * Serves the same packet protocol over a local socket, one peer at a time. Incoming bytes are cut
 * into fixed-size HID reports, and their packet bytes go through a recognizer into per-channel
 * line buffers. Each complete line is passed to the handler, and the reply is encoded back as
 * reports on the same channel. A new connection replaces the previous peer and resets all parsing
 * state.
 */
#include "sim/hidsocketendpoint.h"

#include "transports/usb/hidreport.h"

#include <QLocalServer>
#include <QLocalSocket>

THIDSocketEndpoint::THIDSocketEndpoint(const QString& _path, QObject* _parent)
    : QObject(_parent)
    , m_Path(_path)
{ }

THIDSocketEndpoint::~THIDSocketEndpoint()
{
    if (m_Server)
        m_Server->close();
}

bool THIDSocketEndpoint::Start(QString* _error)
{
    m_Server = new QLocalServer(this);
    // Any stale server of the same name is removed first, so listening is not blocked by a
    // leftover socket. The error text is written only when the caller passes somewhere to put it.
    QLocalServer::removeServer(m_Path);
    if (!m_Server->listen(m_Path)) {
        if (_error)
            *_error = m_Server->errorString();
        return false;
    }
    connect(m_Server, &QLocalServer::newConnection, this, &THIDSocketEndpoint::OnNewConnection);
    return true;
}

void THIDSocketEndpoint::OnNewConnection()
{
    while (QLocalSocket* socket = m_Server->nextPendingConnection()) {
        // Only one peer is served: a newer connection replaces the current one, and its buffers
        // and recognizer start fresh.
        if (m_Peer)
            m_Peer->deleteLater();
        m_Peer = socket;
        m_Input.clear();
        m_Lines.clear();
        m_Recognizer = TPacketRecognizer();
        connect(socket, &QLocalSocket::readyRead, this, &THIDSocketEndpoint::OnReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // Disconnects from replaced sockets are ignored, so they do not clear the current
            // peer.
            if (socket != m_Peer)
                return;
            m_Peer = nullptr;
            socket->deleteLater();
            Q_EMIT PeerDisconnected();
        });
        Q_EMIT PeerConnected();
    }
}

void THIDSocketEndpoint::OnReadyRead()
{
    if (!m_Peer)
        return;
    m_Input += m_Peer->readAll();
    constexpr int reportSize = int(std::tuple_size_v<THIDBuffer>);
    // Bytes short of a whole report stay in m_Input until more arrive.
    while (m_Input.size() >= reportSize) {
        const QByteArray payload = m_Input.left(reportSize);
        m_Input.remove(0, reportSize);
        TakeReport(payload);
    }
}

void THIDSocketEndpoint::TakeReport(const QByteArray& _payload)
{
    THIDBuffer report {};
    std::copy_n(_payload.constData(), report.size(), report.begin());
    const std::optional<QByteArray> bytes = HIDReport::PacketBytes(report);
    if (!bytes)
        return;
    for (const char byte : *bytes) {
        uint16_t index = 0;
        QByteArray piece;
        if (!m_Recognizer.CheckIncomingData(uint8_t(byte), index, piece))
            continue;
        QByteArray& line = m_Lines[index];
        line += piece;
        const qsizetype end = line.indexOf("\r\n");
        if (end < 0)
            continue;
        const QByteArray request = line.left(end + 2);
        line.remove(0, end + 2);
        // Without a handler, the reply is an empty byte array. Either way, the reply goes back on
        // the channel the request came on.
        const QByteArray reply = m_Handler ? m_Handler(request) : QByteArray();
        for (const THIDBuffer& out : HIDReport::Encode(index, reply, m_Sequence))
            m_Peer->write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
    }
}

void THIDSocketEndpoint::SendUnasked(uint16_t _index, const QByteArray& _data)
{
    // Unasked data is dropped when no peer is connected.
    if (!m_Peer)
        return;
    for (const THIDBuffer& out : HIDReport::Encode(_index, _data, m_Sequence))
        m_Peer->write(reinterpret_cast<const char*>(out.data()), qint64(out.size()));
}
