/*
 * Runs the simulated cloud service's listener and the state its sessions share: the request
 * handler, the faults, the login texts, a silence deadline and the reply count. Each accepted
 * socket gets a TCloudServerSession, which calls back into Answer, TakeReply and LoggedIn. The
 * server tracks the one logged-in session as its peer and frees sessions when they end.
 */
#include "sim/cloudserver.h"

#include "common/cloudauthtext.h"
#include "sim/cloudserversession.h"

#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>

TCloudServer::TCloudServer(const QHostAddress& _address, quint16 _port, QObject* _parent)
    : QObject(_parent)
    , m_Address(_address)
    , m_Port(_port)
    , m_AuthText(TCloudAuthText::DefaultValue())
    , m_ModuleSilentUntil(0)
{ }

TCloudServer::~TCloudServer() = default;

bool TCloudServer::Start(QString* _error)
{
    m_Server = new QTcpServer(this);
    m_Server->setProxy(QNetworkProxy::NoProxy);
    if (!m_Server->listen(m_Address, m_Port)) {
        if (_error)
            *_error = m_Server->errorString();
        return false;
    }
    connect(m_Server, &QTcpServer::newConnection, this, &TCloudServer::OnNewConnection);
    return true;
}

quint16 TCloudServer::Port() const
{
    return m_Server ? m_Server->serverPort() : 0;
}

void TCloudServer::SetModuleSilentFor(int _ms)
{
    // A non-positive time gives a deadline that has already expired, so the module is not silent.
    m_ModuleSilentUntil = QDeadlineTimer(_ms > 0 ? _ms : 0);
}

QByteArray TCloudServer::Answer(const QByteArray& _request)
{
    return m_Handler ? m_Handler(_request) : QByteArray();
}

bool TCloudServer::TakeReply(bool& _closeAfter)
{
    ++m_Replies;
    _closeAfter = false;
    // Every reply is counted, the dropped one included: with DropReplyNth 2, only the second reply
    // is lost.
    if (m_Faults.DropReplyNth > 0 && m_Replies == m_Faults.DropReplyNth)
        return false;
    // Closes at most once in the server's life; after that first close, later replies pass.
    if (m_Faults.CloseAfterReplies > 0 && !m_ClosedOnce && m_Replies >= m_Faults.CloseAfterReplies) {
        m_ClosedOnce = true;
        _closeAfter = true;
    }
    return true;
}

void TCloudServer::LoggedIn(TCloudServerSession* _session)
{
    // A new login takes the module from the earlier tool, whose connection is closed.
    if (m_Peer && m_Peer != _session)
        m_Peer->Disconnect();
    m_Peer = _session;
    Q_EMIT PeerConnected();
}

void TCloudServer::DropPeer()
{
    if (m_Peer)
        m_Peer->Disconnect();
}

void TCloudServer::OnNewConnection()
{
    while (QTcpSocket* socket = m_Server->nextPendingConnection()) {
        auto* session = new TCloudServerSession(*this, socket);
        // Sessions are children of the server; when one ends it is freed, and the peer is cleared
        // only if it was that session.
        connect(session, &TCloudServerSession::Ended, this, [this, session] {
            if (m_Peer == session) {
                m_Peer = nullptr;
                Q_EMIT PeerDisconnected();
            }
            session->deleteLater();
        });
    }
}
