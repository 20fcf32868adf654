/*
 * Simulates the central server: it accepts tool connections over TCP and keeps one session per
 * socket, which must authenticate before its data is taken. Bytes read from a socket go to the
 * session's record reader, whose blocks OfferBlock deciphers with the session's own key or, for an
 * authentication request, with the system key. Authenticate sets up the session's ciphers and
 * answers with a challenge or a refusal. TakeRecord completes the challenge, acknowledges test
 * reports and joins data records into messages. TakeMessage cuts messages into request lines per
 * channel and hands each to the handler; SendMessage and SendRecord pack, encipher, optionally
 * drop and write the replies.
 */
#include "sim/centralserver.h"

#include "common/aesecbcipher.h"
#include "common/centralkeys.h"
#include "core/packetrecognizer.h"
#include "transports/central/qormessageassembler.h"
#include "transports/central/qorrecord.h"
#include "transports/central/qorrecordreader.h"

#include <QMap>
#include <QNetworkProxy>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

using namespace QorRecord;

namespace {
// Channel index on which SendInformation pushes frames to tools.
constexpr uint16_t c_InformationChannel = 10;
// Bytes per write when SplitRecords is set: a 23-byte record leaves as pieces of 5, 5, 5, 5 and 3.
constexpr int c_SplitPiece = 5;
} // namespace

// Per-connection state, owned by m_Sessions. The socket's readyRead and disconnected lambdas hold
// a raw pointer to it, so it must stay in m_Sessions until the disconnected handler erases it.
struct TCentralServerSession
{
    QTcpSocket* Socket = nullptr;
    TQorRecordReader Reader;
    bool Identified = false; // an authentication request was accepted
    bool Authenticated = false; // the challenge was answered
    uint32_t Tool = 0;
    uint32_t Module = 0;
    // Created together in Authenticate from the tool's user key. Decipher being set is what lets
    // OfferBlock try the session's own key first.
    std::unique_ptr<TAesEcbCipher> Encipher;
    std::unique_ptr<TAesEcbCipher> Decipher;
    // Random bytes sent in the challenge; a correct answer returns them in reverse order.
    std::array<uint8_t, 6> Challenge {};
    TQorMessageAssembler Assembler;
    TPacketRecognizer Recognizer;
    // Unfinished request text per channel index, kept until a CR LF completes a line.
    QMap<uint16_t, QByteArray> Lines;
    // Advanced through NextRecordCounter and NextPacketCounter for each outgoing record and packet
    // of this session.
    uint8_t RecordCounter = 0;
    uint8_t PacketCounter = 1;
    // Set while the current long message is the one whose last record SendRecord must swallow.
    bool LosingLastRecord = false;
};

TCentralServer::TCentralServer(const QHostAddress& _address, quint16 _port, QObject* _parent)
    : QObject(_parent)
    , m_Address(_address)
    , m_Port(_port)
{ }

TCentralServer::~TCentralServer()
{
    // Detaches the socket signals from this server, so that a socket closing while the server is
    // destroyed does not reach the lambdas that use m_Sessions.
    for (const auto& session : m_Sessions)
        session->Socket->disconnect(this);
}

bool TCentralServer::Start(QString* _error)
{
    // No proxy, so the listen goes straight to the given address; with port 0 the system picks the
    // port, which Port() reads back.
    m_Server = new QTcpServer(this);
    m_Server->setProxy(QNetworkProxy::NoProxy);
    if (!m_Server->listen(m_Address, m_Port)) {
        if (_error)
            *_error = m_Server->errorString();
        return false;
    }
    connect(m_Server, &QTcpServer::newConnection, this, &TCentralServer::OnNewConnection);
    return true;
}

quint16 TCentralServer::Port() const
{
    // Zero before Start has created the listener.
    return m_Server ? m_Server->serverPort() : 0;
}

void TCentralServer::SetHandler(THandler _handler)
{
    m_Handler = std::move(_handler);
}

void TCentralServer::SetFaults(const TCentralServerFaults& _faults)
{
    // New faults restart the counts that DropEveryNth and LoseLastRecordOfNth are measured
    // against.
    m_Faults = _faults;
    m_RecordsToTools = 0;
    m_LongMessagesToTools = 0;
}

void TCentralServer::SendInformation(const QByteArray& _frame)
{
    // Sessions that have not answered their challenge get nothing.
    for (const auto& session : m_Sessions)
        if (session->Authenticated)
            SendMessage(*session, c_InformationChannel, _frame);
}

void TCentralServer::DropConnections()
{
    // abort, not disconnectFromHost: unsent bytes are discarded and the connection closes at once.
    for (const auto& session : m_Sessions)
        session->Socket->abort();
}

int TCentralServer::AuthenticatedTools() const
{
    int count = 0;
    for (const auto& session : m_Sessions)
        count += session->Authenticated ? 1 : 0;
    return count;
}

void TCentralServer::OnNewConnection()
{
    // Loops until the queue is empty, since one newConnection signal can stand for several pending
    // sockets.
    while (QTcpSocket* socket = m_Server->nextPendingConnection()) {
        // Turns off send coalescing, so that small records leave without delay.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto session = std::make_unique<TCentralServerSession>();
        session->Socket = socket;
        // The lambdas capture this raw pointer, while the unique_ptr in m_Sessions keeps
        // ownership.
        TCentralServerSession* raw = session.get();
        m_Sessions.push_back(std::move(session));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { OnReadyRead(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            // Finds the session by address; if it is already gone, nothing is done and no signal
            // is emitted.
            for (auto it = m_Sessions.begin(); it != m_Sessions.end(); ++it) {
                if (it->get() != raw)
                    continue;
                // deleteLater, not delete: the socket is still emitting the signal being handled.
                raw->Socket->deleteLater();
                m_Sessions.erase(it);
                Q_EMIT PeerDisconnected();
                return;
            }
        });
        Q_EMIT PeerConnected();
    }
}

void TCentralServer::OnReadyRead(TCentralServerSession* _session)
{
    const QByteArray bytes = _session->Socket->readAll();
    // Each block the reader finds goes to OfferBlock, and OfferBlock's bool result goes back to
    // the reader.
    _session->Reader.Feed(bytes.constData(), bytes.size(),
        [this, _session](const QByteArray& _block) { return OfferBlock(*_session, _block); });
}

bool TCentralServer::OfferBlock(TCentralServerSession& _session, const QByteArray& _block)
{
    // A tool's authentication request is enciphered with the system key,
    // everything else with its own key.
    if (_session.Decipher) {
        // The session key is tried first. A block that does not decipher to a framed record falls
        // through to the system key, so a tool can authenticate again on the same connection.
        const QByteArray plain = _session.Decipher->Run(_block);
        if (IsFramed(plain)) {
            TakeRecord(_session, plain);
            return true;
        }
    }
    const std::optional<TCentralKeyValues> keys = TCentralKeys::Values();
    // Without the central keys no authentication request can be read, so the block is refused.
    if (!keys)
        return false;
    TAesEcbCipher systemDecipher(keys->SystemKey, false);
    const QByteArray plain = systemDecipher.Run(_block);
    // Under the system key, only an authentication request is taken; any other record is refused.
    if (!IsFramed(plain) || Type(plain) != rtAuthentication)
        return false;
    Authenticate(_session, plain);
    return true;
}

void TCentralServer::Authenticate(TCentralServerSession& _session, const QByteArray& _plain)
{
    // Reached only from OfferBlock after Values() returned keys, so keys holds a value here.
    const std::optional<TCentralKeyValues> keys = TCentralKeys::Values();
    // Tool identifier at offset 3 and module identifier at offset 6 of the plain record; the user
    // key is derived from the tool's identifier.
    _session.Tool = Identifier(_plain, 3);
    _session.Module = Identifier(_plain, 6);
    const QByteArray userKey = UserKey(keys->SystemKey, _session.Tool);
    _session.Encipher = std::make_unique<TAesEcbCipher>(userKey, true);
    _session.Decipher = std::make_unique<TAesEcbCipher>(userKey, false);
    _session.Identified = true;
    // A fresh authentication cancels an earlier one: the tool must answer the new challenge before
    // its data is taken again.
    _session.Authenticated = false;
    _session.Assembler.SetIdentifiers(_session.Tool, _session.Module);
    _session.Assembler.Reset();
    // Bytes 9 to 13 must equal the agreed value, and byte 14 must be its check byte under the
    // check mask.
    const bool valid = _plain.mid(9, 5) == keys->AuthValue
        && uint8_t(_plain.at(14)) == CheckByte(keys->AuthValue, keys->CheckMask);
    // The refusal is enciphered with the user key set just above; Block makes it carry the block
    // mark.
    if (!valid || m_Faults.Refuse || m_Faults.Block) {
        SendRecord(_session, BuildRefusal(m_Faults.Block), false);
        return;
    }
    // The six challenge bytes are the low six bytes of a 64-bit random value, least significant
    // first: for 0x0000A1B2C3D4E5F6 the challenge is F6 E5 D4 C3 B2 A1.
    const quint64 random = QRandomGenerator::global()->generate64();
    for (size_t i = 0; i < _session.Challenge.size(); ++i)
        _session.Challenge[i] = uint8_t(random >> (8 * i));
    SendRecord(_session, BuildChallenge(_session.Challenge), false);
}

void TCentralServer::TakeRecord(TCentralServerSession& _session, const QByteArray& _plain)
{
    switch (Type(_plain)) {
    // An authentication request under the session key is ignored; only the system-key path in
    // OfferBlock handles one.
    case rtAuthentication:
        return;
    case rtChallengeAnswer: {
        // The answer must repeat the tool identifier and hold the challenge reversed: answer byte
        // 9 is challenge byte 5, and answer byte 14 is challenge byte 0.
        bool right = Identifier(_plain, 3) == _session.Tool;
        for (int i = 0; i < 6; ++i)
            right = right && uint8_t(_plain.at(9 + i)) == _session.Challenge[size_t(5 - i)];
        if (!right) {
            // A wrong answer leaves Authenticated false, so data records from this tool keep being
            // dropped.
            SendRecord(_session, BuildRefusal(false), false);
            return;
        }
        _session.Authenticated = true;
        return;
    }
    case rtTestReport:
        // Counted even before authentication; only the acknowledgement needs it.
        ++m_TestReports;
        if (_session.Authenticated && !m_Faults.NoAcknowledgement)
            SendRecord(_session, BuildAcknowledgement(), false);
        return;
    default:
        break;
    }
    // Every other record type is data, taken only from an authenticated tool.
    if (!_session.Authenticated)
        return;
    QByteArray message;
    // The assembler joins records into a message; TakeMessage runs only once a message is
    // complete.
    if (_session.Assembler.Take(_plain, message).Message)
        TakeMessage(_session, message);
}

void TCentralServer::TakeMessage(TCentralServerSession& _session, const QByteArray& _message)
{
    // Requests are discarded unread, so no reply is sent.
    if (m_Faults.ModuleOffline)
        return;
    for (const char byte : _message) {
        uint16_t index = 0;
        QByteArray piece;
        // Fed one byte at a time; once a packet is complete, the recognizer gives its channel
        // index and payload.
        if (!_session.Recognizer.CheckIncomingData(uint8_t(byte), index, piece))
            continue;
        QByteArray& line = _session.Lines[index];
        line += piece;
        // One piece may complete several lines, and each is answered in order. A trailing partial
        // line stays in Lines for the next piece.
        for (qsizetype end = line.indexOf("\r\n"); end >= 0; end = line.indexOf("\r\n")) {
            const QByteArray request = line.left(end + 2);
            line.remove(0, end + 2);
            // With no handler, or an empty reply, nothing goes back.
            const QByteArray reply = m_Handler ? m_Handler(request) : QByteArray();
            if (!reply.isEmpty())
                SendMessage(_session, index, reply);
        }
    }
}

void TCentralServer::SendMessage(TCentralServerSession& _session, uint16_t _index, const QByteArray& _data)
{
    // The data is packed into packets for the channel, and those into records addressed from
    // module to tool. Each packet and each record advances its own session counter.
    const QByteArray packets
        = BuildPackets(_index, _data, [&_session] { return NextPacketCounter(_session.PacketCounter); });
    const QList<QByteArray> records = BuildMessage(packets, _session.Module, _session.Tool,
        [&_session] { return NextRecordCounter(_session.RecordCounter); });
    for (const QByteArray& record : records)
        SendRecord(_session, record, true);
}

void TCentralServer::SendRecord(TCentralServerSession& _session, const QByteArray& _plain, bool _isData)
{
    if (_isData) {
        const uint8_t type = Type(_plain);
        // Counted across all sessions: the Nth long message sent to any tool is marked, so that
        // its last record is dropped.
        if (type == rtLongFirst) {
            ++m_LongMessagesToTools;
            _session.LosingLastRecord = m_LongMessagesToTools == m_Faults.LoseLastRecordOfNth;
        }
        if (type == rtLongLast && _session.LosingLastRecord) {
            _session.LosingLastRecord = false;
            return;
        }
        // Counts, across all sessions, only the records that reach this point: with DropEveryNth
        // 3, the 3rd, 6th and 9th are dropped.
        ++m_RecordsToTools;
        if (m_Faults.DropEveryNth > 0 && m_RecordsToTools % m_Faults.DropEveryNth == 0)
            return;
    }
    // Each enciphered record is framed in braces.
    const QByteArray record = '{' + _session.Encipher->Run(_plain) + '}';
    if (!m_Faults.SplitRecords) {
        _session.Socket->write(record);
        return;
    }
    // Each piece is written and flushed on its own, so the tool sees the record arrive in parts.
    for (qsizetype at = 0; at < record.size(); at += c_SplitPiece) {
        _session.Socket->write(record.mid(at, c_SplitPiece));
        _session.Socket->flush();
    }
}
