/*
 * Serves one tool connection to the simulated cloud service. Incoming bytes are split into frame
 * bodies. SR bodies drive the login, which must name the session, name the device, answer the
 * challenge and open the stream in that order; CM bodies are module requests, taken only while the
 * stream is open. Send frames each reply and, under the split fault, queues it to leave a few
 * bytes at a time. Faults, module answers and the reply count come from the shared server.
 */
#include "sim/cloudserversession.h"

#include "sim/cloudserver.h"
#include "transports/cloud/cloudframe.h"
#include "transports/cloud/cloudlogin.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Bytes per write under SplitRecords: a 10-byte frame leaves as 3, 3, 3 and 1.
constexpr qsizetype c_PieceSize = 3;

// Random upper-case hexadecimal text of the given length, used for session identifiers and seeds.
QByteArray RandomDigits(int _count)
{
    static const char c_Digits[] = "0123456789ABCDEF";
    QByteArray text;
    for (int i = 0; i < _count; ++i)
        text.append(c_Digits[QRandomGenerator::global()->bounded(16)]);
    return text;
}

// Status(2) gives "SRSTATUS=2".
QByteArray Status(int _code)
{
    return QByteArrayLiteral("SRSTATUS=") + QByteArray::number(_code);
}

} // namespace

TCloudServerSession::TCloudServerSession(TCloudServer& _server, QTcpSocket* _socket)
    : QObject(&_server)
    , m_Server(_server)
    , m_Socket(_socket)
{
    // The session owns its socket, so freeing the session frees the socket too.
    m_Socket->setParent(this);
    connect(m_Socket, &QTcpSocket::readyRead, this, &TCloudServerSession::OnReadyRead);
    // Ended fires when the tool goes; the server then schedules this session's deletion.
    connect(m_Socket, &QTcpSocket::disconnected, this, &TCloudServerSession::Ended);
}

TCloudServerSession::~TCloudServerSession() = default;

void TCloudServerSession::Disconnect()
{
    m_Socket->disconnectFromHost();
}

void TCloudServerSession::OnReadyRead()
{
    // A refused append aborts the connection and ends the session directly.
    if (!m_Splitter.Append(m_Socket->readAll())) {
        m_Socket->abort();
        Q_EMIT Ended();
        return;
    }
    QByteArray body;
    for (;;) {
        // Bodies are handled one after another until the splitter has no more; results other than
        // a body are skipped.
        const TCloudFrameSplitter::TNext next = m_Splitter.Next(body);
        if (next == TCloudFrameSplitter::nxNone)
            break;
        if (next == TCloudFrameSplitter::nxBody)
            OnBody(body);
        // Stops once a reply has closed the connection (CloseAfterReplies), so later bodies are
        // not answered.
        if (m_Socket->state() != QAbstractSocket::ConnectedState)
            break;
    }
}

void TCloudServerSession::OnBody(const QByteArray& _body)
{
    if (_body.startsWith("SR"))
        OnService(_body);
    else if (_body.startsWith("CM") && m_StreamOpen)
        OnModuleRequest(_body.mid(2));
    // The second stream carries nothing the simulated module answers.
}

void TCloudServerSession::OnService(const QByteArray& _body)
{
    const TCloudServerFaults& faults = m_Server.Faults();
    if (_body.startsWith("SRID=")) {
        if (faults.SilentLogin)
            return;
        // The tool presents the session it had, or zeros for a new one.
        const QByteArray presented = _body.mid(5).split(',').value(1);
        m_Sid = presented.size() == 8 && presented != "00000000" ? presented : RandomDigits(8);
        Send(QByteArrayLiteral("SRSID=") + m_Sid);
    } else if (_body.startsWith("SRDEVID=")) {
        const QString device = QString::fromUtf8(_body.mid(8));
        // With no device identifier configured, any name is accepted.
        if (faults.UnknownDevice || (!m_Server.DeviceId().isEmpty() && device != m_Server.DeviceId())) {
            Send(Status(CloudLogin::c_StatusUnknownDevice));
            return;
        }
        m_Seed1 = RandomDigits(8);
        m_Seed2 = RandomDigits(8);
        // Remembered so that SRCAUTH= can succeed only after the device was named and seeds were
        // sent.
        m_DeviceNamed = true;
        Send(QByteArrayLiteral("SRDEVSEED=") + m_Seed1 + ',' + m_Seed2);
    } else if (_body.startsWith("SRCAUTH=")) {
        // m_DeviceNamed makes an answer sent before SRDEVID= fail, whatever it holds.
        const QByteArray expected = CloudLogin::ChallengeAnswer(m_Server.AuthText(), { m_Seed1, m_Seed2 });
        m_Authenticated = m_DeviceNamed && !faults.RefuseLogin && _body.mid(8) == expected;
        // 0 means success. A refused answer leaves m_Authenticated false, so both opens are
        // refused until a right answer comes.
        Send(Status(m_Authenticated ? 0 : CloudLogin::c_StatusRefused));
    } else if (_body == "SROPENECHO=CM") {
        // Only this open checks the module faults; it opens no stream.
        if (!m_Authenticated)
            Send(Status(CloudLogin::c_StatusRefused));
        else if (faults.ModuleOffline)
            Send(QByteArrayLiteral("SROPENECHO=FAILED"));
        else if (faults.ModuleBusy)
            Send(Status(CloudLogin::c_StatusBusy));
        else if (faults.AlreadyConnected)
            Send(Status(CloudLogin::c_StatusAlreadyConnected));
        else
            Send(Status(0));
    } else if (_body == "SROPEN=ST") {
        if (!m_Authenticated) {
            Send(Status(CloudLogin::c_StatusRefused));
            return;
        }
        // Only this open lets CM requests through, and it makes this session the server's peer,
        // closing any earlier peer's connection.
        m_StreamOpen = true;
        Send(Status(0));
        m_Server.LoggedIn(this);
    } else if (_body.startsWith("SRPING=")) {
        if (!faults.SilentPings)
            Send(_body);
    } else if (_body.startsWith("SRCLOSE=")) {
        // After closing, CM requests are ignored until SROPEN=ST is sent again.
        m_StreamOpen = false;
    }
}

void TCloudServerSession::OnModuleRequest(const QByteArray& _text)
{
    // The acknowledgement goes out even when the module is silent, before any reply.
    if (!m_Server.Faults().NoAcknowledgement)
        Send(QByteArrayLiteral("CMOK"));
    // A silent module leaves the request unanswered and uncounted for the reply faults.
    if (m_Server.ModuleSilent())
        return;
    const QByteArray reply = m_Server.Answer(_text);
    bool closeAfter = false;
    // When TakeReply swallows the reply, closeAfter stays false and nothing is sent.
    if (m_Server.TakeReply(closeAfter))
        Send(QByteArrayLiteral("CM") + reply);
    if (closeAfter) {
        // Whatever is still queued leaves first.
        m_Socket->flush();
        m_Socket->disconnectFromHost();
    }
}

void TCloudServerSession::Send(const QByteArray& _body)
{
    const QByteArray frame = CloudFrame::Build(_body);
    // Nothing is sent for a body that Build turns into no frame, or on a connection that is no
    // longer up.
    if (frame.isEmpty() || m_Socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (m_Server.Faults().SplitRecords) {
        SendPieces(frame);
        return;
    }
    m_Socket->write(frame);
}

void TCloudServerSession::SendPieces(const QByteArray& _frame)
{
    // Frames queue behind each other, so pieces of two frames never interleave.
    m_Pending.append(_frame);
    // A timer is already draining the queue and will pick this frame up.
    if (m_Draining)
        return;
    m_Draining = true;
    // One piece per turn of the event loop, each flushed on its own, so the
    // tool reads the message in several parts.
    auto* timer = new QTimer(this);
    timer->setInterval(1);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // The timer stops and deletes itself once the queue is empty or the connection is gone;
        // the next SendPieces starts a new one.
        if (m_Pending.isEmpty() || m_Socket->state() != QAbstractSocket::ConnectedState) {
            m_Draining = false;
            timer->deleteLater();
            return;
        }
        m_Socket->write(m_Pending.left(c_PieceSize));
        m_Socket->flush();
        m_Pending.remove(0, c_PieceSize);
    });
    timer->start();
}
