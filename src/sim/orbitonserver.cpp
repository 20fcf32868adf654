/*
 * Simulates the remote server side of an Orbiton link over TCP for one peer at a time. Incoming
 * bytes are split into packets, and each packet is checked against the configured keys. Login,
 * link and data commands are then answered as the fault switches in m_Faults direct. Module data
 * arriving in "REM" packets is gathered into newline-ended requests, passed to m_Handler, and the
 * reply is sent back in base64 pieces. Replies are written at once, or queued and released one
 * piece per timer tick when records are split or earlier pieces are still waiting.
 */
#include "sim/orbitonserver.h"

#include "common/base64.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int c_PieceIntervalMs = 20;

// The server's refusal for this link request, if a fault says so.
bool Refused(int _faultLinks, int _requestIndex)
{
    // A negative count refuses every request; a positive N refuses the first N. With N = 2,
    // requests 0 and 1 are refused and request 2 goes through.
    return _faultLinks < 0 || _requestIndex < _faultLinks;
}

} // namespace

TOrbitonServer::TOrbitonServer(const QHostAddress& _address, quint16 _port, QObject* _parent)
    : QObject(_parent)
    , m_Address(_address)
    , m_Port(_port)
{ }

TOrbitonServer::~TOrbitonServer() = default;

bool TOrbitonServer::Start(QString* _error)
{
    QString error;
    // The keys are read first; without them the server does not listen at all.
    const std::optional<TOrbitonKeys> keys = TOrbitonKeySettings::Current(&error);
    if (!keys) {
        if (_error)
            *_error = error;
        return false;
    }
    m_Keys = *keys;
    m_Server = new QTcpServer(this);
    connect(m_Server, &QTcpServer::newConnection, this, &TOrbitonServer::OnNewConnection);
    if (!m_Server->listen(m_Address, m_Port)) {
        if (_error)
            *_error = m_Server->errorString();
        return false;
    }
    // The timer is created only after listen succeeds, and it starts only when Send queues pieces.
    m_PieceTimer = new QTimer(this);
    m_PieceTimer->setInterval(c_PieceIntervalMs);
    connect(m_PieceTimer, &QTimer::timeout, this, &TOrbitonServer::SendNextPiece);
    return true;
}

quint16 TOrbitonServer::Port() const
{
    // Returns 0 before Start; otherwise it gives the actual port, which matters when 0 was
    // requested.
    return m_Server ? m_Server->serverPort() : 0;
}

void TOrbitonServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_Server->nextPendingConnection()) {
        // Only one peer is served. An older peer is cut off and its signals detached, so its
        // disconnect handler no longer reaches this object.
        if (m_Peer) {
            m_Peer->disconnect(this);
            m_Peer->abort();
            m_Peer->deleteLater();
            Q_EMIT PeerDisconnected();
        }
        m_Peer = socket;
        // All per-connection state goes back to "not logged in", and any pieces still queued for
        // the old peer are discarded.
        m_Splitter.Clear();
        m_Pieces.clear();
        m_Session = QString::fromLatin1(OrbitonPacket::c_NoSession);
        m_Counter = 0;
        m_Linked = false;
        m_ModuleInput.clear();
        connect(socket, &QTcpSocket::readyRead, this, &TOrbitonServer::OnReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            socket->deleteLater();
            // A socket that has already been replaced is only deleted.
            if (m_Peer != socket)
                return;
            m_Peer = nullptr;
            Q_EMIT PeerDisconnected();
        });
    }
}

void TOrbitonServer::OnReadyRead()
{
    if (!m_Peer)
        return;
    // The connection is aborted when the splitter refuses the incoming bytes.
    if (!m_Splitter.Append(m_Peer->readAll())) {
        m_Peer->abort();
        return;
    }
    // The loop stops if handling a packet leaves no peer.
    while (m_Peer) {
        const std::optional<QString> packet = m_Splitter.Next();
        if (!packet)
            return;
        Receive(*packet);
    }
}

void TOrbitonServer::Receive(const QString& _packet)
{
    const std::optional<OrbitonPacket::TTag> tag = OrbitonPacket::CheckCrcTag(_packet, m_Keys);
    if (!tag) {
        Send(Packet(QStringLiteral("STATUS=CRC ERROR#")));
        return;
    }
    const QList<OrbitonPacket::TItem> items = OrbitonPacket::Items(_packet);
    const auto value
        = [&items](const char* _key) { return OrbitonPacket::Value(items, QLatin1String(_key)); };
    // Each login clears the link, so REMLINK must follow a successful REMCON. NoLoginAnswer makes
    // the server say nothing at all.
    if (value("REMCON")) {
        ++m_Logins;
        m_Linked = false;
        if (m_Faults.NoLoginAnswer)
            return;
        if (m_Faults.Unauthorized) {
            m_Session = QString::fromLatin1(OrbitonPacket::c_NoSession);
            Send(Packet(QStringLiteral("STATUS=UNAUTHORIZED#")));
            return;
        }
        // Eight upper-case hex digits, zero-padded and never zero; for example 0x1A2B gives
        // "00001A2B".
        m_Session
            = QStringLiteral("%1")
                  .arg(qulonglong(QRandomGenerator::global()->bounded(1u, 0xFFFFFFFFu)), 8, 16, QChar(u'0'))
                  .toUpper();
        Q_EMIT PeerConnected();
        Send(Packet(QStringLiteral("STATUS=OK#")));
        return;
    }
    // Every command other than REMCON needs a session, and its tag must carry that session.
    if (m_Session == QLatin1String(OrbitonPacket::c_NoSession) || tag->Session != m_Session) {
        Send(Packet(QStringLiteral("STATUS=INVALID SESSION#")));
        return;
    }
    if (value("REMLINK")) {
        // Each link request is counted, including refused ones, so the Refused windows count every
        // attempt since start.
        const int index = m_LinkRequests++;
        QString refusal;
        // When several faults are set, they are checked in this order and the first one that
        // applies gives the refusal.
        if (m_Faults.AccessDenied)
            refusal = QStringLiteral("ACCESS DENIED");
        else if (m_Faults.OfflineLinks && Refused(m_Faults.OfflineLinks, index))
            refusal = QStringLiteral("DEVICE OFFLINE");
        else if (m_Faults.BusyLinks && Refused(m_Faults.BusyLinks, index))
            refusal = QStringLiteral("BUSY");
        else if (m_Faults.AlreadyConnectedLinks && Refused(m_Faults.AlreadyConnectedLinks, index))
            refusal = QStringLiteral("ALREADY CONNECTED");
        if (!refusal.isEmpty()) {
            Send(Packet(QStringLiteral("STATUS=") + refusal + u'#'));
            return;
        }
        m_Linked = true;
        m_ModuleInput.clear();
        Send(Packet(QStringLiteral("STATUS=OK#")) + Packet(QStringLiteral("REMDEVICEPRESENT=1#")));
        return;
    }
    if (value("LFQ")) {
        if (!m_Faults.NoAcknowledgement)
            Send(Packet(QStringLiteral("STATUS=OK#")));
        return;
    }
    if (const std::optional<QString> data = value("REM")) {
        const std::optional<QByteArray> bytes = Base64DecodeBytes(data->toLatin1());
        // Data is refused before linking and when the base64 is invalid; the acknowledgement goes
        // out before the reply.
        if (!m_Linked || !bytes) {
            Send(Packet(QStringLiteral("STATUS=INVALID MESSAGE#")));
            return;
        }
        if (!m_Faults.NoAcknowledgement)
            Send(Packet(QStringLiteral("STATUS=OK#")));
        ReceiveModuleData(*bytes);
        return;
    }
    Send(Packet(QStringLiteral("STATUS=INVALID MESSAGE#")));
}

void TOrbitonServer::ReceiveModuleData(const QByteArray& _bytes)
{
    m_ModuleInput.append(_bytes);
    // Handles each complete line in turn and leaves any partial line buffered. The loop stops once
    // the link is lost, and the remaining bytes stay in the buffer.
    for (qsizetype end = m_ModuleInput.indexOf('\n'); end >= 0 && m_Linked;
         end = m_ModuleInput.indexOf('\n')) {
        const QByteArray request = m_ModuleInput.left(end + 1);
        m_ModuleInput.remove(0, end + 1);
        Answer(request);
    }
}

void TOrbitonServer::Answer(const QByteArray& _request)
{
    ++m_ModuleRequests;
    // Equality makes the link drop only once, at exactly that request; later requests are answered
    // normally after a new REMLINK.
    if (m_Faults.LinkLostAfterRequests && m_ModuleRequests == m_Faults.LinkLostAfterRequests) {
        m_Linked = false;
        Send(Packet(QStringLiteral("REMLINKLOST=1#")));
        return;
    }
    const QByteArray reply = m_Handler ? m_Handler(_request) : QByteArray();
    QByteArray out;
    // Rounds up: a reply one byte longer than two pieces needs three packets, and an empty reply
    // sends nothing.
    const qsizetype pieces
        = (reply.size() + OrbitonPacket::c_DataPieceSize - 1) / OrbitonPacket::c_DataPieceSize;
    for (qsizetype i = 0; i < pieces; ++i) {
        ++m_Records;
        // m_Records counts across all replies, so every Nth record since start is dropped, not
        // every Nth record of this reply.
        if (m_Faults.DropEveryNthRecord && m_Records % m_Faults.DropEveryNthRecord == 0)
            continue;
        // Applies only to replies of more than one piece, so a single-piece reply is never lost.
        if (m_Faults.LoseLastRecord && pieces > 1 && i == pieces - 1)
            continue;
        const QByteArray piece
            = reply.mid(i * OrbitonPacket::c_DataPieceSize, OrbitonPacket::c_DataPieceSize);
        out += Packet(QStringLiteral("REM=")
            + QString::fromLatin1(Base64EncodeBytes(piece).value_or(QByteArray())) + u'#');
    }
    if (!out.isEmpty())
        Send(out);
}

QByteArray TOrbitonServer::Packet(const QString& _payload)
{
    // The counter skips 0 when it wraps.
    if (++m_Counter == 0)
        m_Counter = 1;
    return OrbitonPacket::Build(
        _payload, m_Counter, m_Session, m_Keys, uint8_t(QRandomGenerator::global()->bounded(255)));
}

void TOrbitonServer::Send(const QByteArray& _bytes)
{
    if (!m_Peer)
        return;
    // Whole packets are also queued while pieces are still waiting, so a new reply cannot overtake
    // earlier data.
    if (!m_Faults.SplitRecords && m_Pieces.isEmpty()) {
        m_Peer->write(_bytes);
        return;
    }
    // Every packet in two pieces, apart in time, so the tool reads them apart.
    qsizetype at = 0;
    while (at < _bytes.size()) {
        const qsizetype end = _bytes.indexOf("##", at);
        const qsizetype next = end < 0 ? _bytes.size() : end + 2;
        // Each packet runs up to and including its "##"; a 11-byte packet splits into 5 and 6
        // bytes.
        const qsizetype half = (next - at) / 2;
        if (m_Faults.SplitRecords) {
            m_Pieces.append(_bytes.mid(at, half));
            m_Pieces.append(_bytes.mid(at + half, next - at - half));
        } else {
            m_Pieces.append(_bytes.mid(at, next - at));
        }
        at = next;
    }
    if (!m_PieceTimer->isActive())
        m_PieceTimer->start();
}

void TOrbitonServer::SendNextPiece()
{
    // The queue is dropped when the peer is gone, and the timer stops once nothing is left, until
    // Send starts it again.
    if (!m_Peer || m_Pieces.isEmpty()) {
        m_Pieces.clear();
        m_PieceTimer->stop();
        return;
    }
    // One piece is sent per 20 ms tick and flushed at once, so each piece reaches the peer as its
    // own read.
    m_Peer->write(m_Pieces.takeFirst());
    m_Peer->flush();
}
