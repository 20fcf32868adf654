// The central-server client's protocol: the handshake, test reports, the
// module query, and the records of the messages both ways.
#include "core/logger.h"
#include "core/packetrecognizer.h"
#include "transports/central/qorclient.h"
#include "transports/central/qorrecord.h"

#include "common/crc.h"

#include <QRandomGenerator>

#include <optional>

using namespace QorRecord;

namespace {

// These are the channel and texts of the query ConnectToModule sends. An answer is recognised by
// c_ModuleAnswer appearing in the packet text, not by its channel.
constexpr uint16_t c_ModuleQueryChannel = 6;
const QByteArray c_ModuleQuery = QByteArrayLiteral("PROP => Version:HW_Description?\r\n");
const QByteArray c_ModuleAnswer = QByteArrayLiteral("Version:HW_Description=");

// Truncates toward zero, so 2.9 s is logged as 2.
qint64 WholeSeconds(std::chrono::steady_clock::duration _elapsed)
{
    return std::chrono::duration_cast<std::chrono::seconds>(_elapsed).count();
}

// The text the whole packets of a message carry; nullopt when a packet's CRC
// fails (the message is then not to be trusted).
std::optional<QByteArray> PacketText(const QByteArray& _message)
{
    QByteArray text;
    const auto* m = reinterpret_cast<const uint8_t*>(_message.constData());
    const qsizetype size = _message.size();
    qsizetype i = 0;
    // A trailing fragment shorter than c_PacketSize is never examined.
    while (size - i >= TPacketRecognizer::c_PacketSize) {
        // A packet must start with the two fixed lead bytes and have a length byte at offset 3 no
        // larger than c_MaxPayload. Anything else advances by one byte, so bytes between packets
        // are skipped.
        if (m[i] != 0x55 || m[i + 1] != 0xAA || m[i + 3] > TPacketRecognizer::c_MaxPayload) {
            ++i;
            continue;
        }
        // The CRC covers the first 22 bytes and is compared with the little-endian value at
        // offsets 22 and 23.
        const uint16_t crc = Crc16Xmodem(m + i, 22, 0);
        if (crc != uint16_t(m[i + 22] | (m[i + 23] << 8)))
            return std::nullopt;
        // The payload is the length byte's count of bytes starting at offset 6.
        text.append(reinterpret_cast<const char*>(m + i + 6), m[i + 3]);
        i += TPacketRecognizer::c_PacketSize;
    }
    return text;
}

bool IsModuleAnswer(const QByteArray& _message)
{
    const std::optional<QByteArray> text = PacketText(_message);
    // A CRC failure anywhere in the message means it is not taken as the answer.
    return text && text->contains(c_ModuleAnswer);
}

} // namespace

uint8_t TQorClient::NextPackageCounter()
{
    // One counter serves every record this client sends: authentication, test reports, challenge
    // answers and data records.
    return NextRecordCounter(m_PackageCounter);
}

// Restarts the handshake for a fresh socket. Authentication and the module query are due at once
// because their times are unset, and the first test report comes one period later. The reader and
// assembler drop partial input left from any earlier socket. Clearing m_GenerationError withdraws
// an earlier link error.
void TQorClient::OnConnected()
{
    Log(ltInfo, QStringLiteral("GetIsConnected (QOR.Client)"),
        QStringLiteral("%1 new socket state = wsConnected")
            .arg(m_OwnIdentifier, 6, 16, QLatin1Char('0'))
            .toUpper());
    m_GenerationError.clear();
    m_NextTryAuthenticate.reset();
    m_NextTryConnectServerModule.reset();
    m_NextTrySendTestMessage = TSteadyClock::now() + m_Options.TestReportPeriod;
    m_LinkAuthenticated = false;
    m_LinkConnected = false;
    m_ModuleQueriesSent = 0;
    m_StrayQueryAnswers = 0;
    m_Reader.Reset();
    m_Assembler.Reset();
}

void TQorClient::Supervise(TSteadyClock::time_point _now)
{
    // Nothing is sent while blocked or without a socket. Until authenticated, only authentication
    // is retried; after that, test reports follow their period and the module query repeats until
    // the module answers.
    if (!m_SocketConnected || m_LinkBlocked)
        return;
    if (!m_LinkAuthenticated) {
        if (!m_NextTryAuthenticate || _now >= *m_NextTryAuthenticate)
            SendAuthentication(_now);
        return;
    }
    SendTestMessage(_now, false);
    if (!m_LinkConnected)
        ConnectToModule(_now);
}

void TQorClient::SendAuthentication(TSteadyClock::time_point _now)
{
    Log(ltDebug, QStringLiteral("SendAuthentication (QOR.Client)"),
        QStringLiteral("Handshaking with Server.."));
    // The retry time is set before building and sending, so a throw still spaces out the next
    // attempt.
    m_NextTryAuthenticate = _now + m_Options.AuthenticationRetry;
    const QByteArray plain = BuildAuthentication(
        NextPackageCounter(), m_OwnIdentifier, m_RemoteIdentifier, m_Keys->AuthValue, m_Keys->CheckMask);
    SendOnSocket('{' + m_SystemEncipher->Run(plain) + '}');
    // A forced test report follows every authentication, which also starts the test-report timeout
    // from this moment.
    SendTestMessage(_now, true);
}

void TQorClient::SendTestMessage(TSteadyClock::time_point _now, bool _forced)
{
    if (!_forced && _now < m_NextTrySendTestMessage)
        return;
    m_NextTrySendTestMessage = _now + m_Options.TestReportPeriod;
    Log(ltDebug, QStringLiteral("SendTestMessage (QOR.Client)"),
        QStringLiteral("Sending test report message type $%1..")
            .arg(int(rtTestReport), 2, 16, QLatin1Char('0')));
    // Three bytes of one 32-bit random value fill the report.
    const quint32 random = QRandomGenerator::global()->generate();
    const std::array<uint8_t, 3> bytes = { uint8_t(random), uint8_t(random >> 8), uint8_t(random >> 16) };
    SendOnSocket(
        '{' + m_UserEncipher->Run(BuildTestReport(NextPackageCounter(), m_OwnIdentifier, bytes)) + '}');
    // The oldest unanswered report sets the time.
    if (!m_LastTestReportSent)
        m_LastTestReportSent = _now;
}

void TQorClient::ConnectToModule(TSteadyClock::time_point _now)
{
    if (m_NextTryConnectServerModule && _now < *m_NextTryConnectServerModule)
        return;
    Log(ltDebug, QStringLiteral("ConnectToModule (QOR.Client)"),
        QStringLiteral("Sending get UID request.. "));
    m_NextTryConnectServerModule = _now + m_Options.ModuleQueryRetry;
    // Every query is counted, so when the first answer arrives ReceiveMessage knows how many later
    // answers still belong to the client. For example, three queries before the first answer leave
    // two stray answers to swallow.
    ++m_ModuleQueriesSent;
    SendData(c_ModuleQueryChannel, c_ModuleQuery);
}

void TQorClient::SendData(uint16_t _index, const QByteArray& _text)
{
    Log(ltDebug, QStringLiteral("Write (QOR.Client)"), QStringLiteral("Write ") + QString::fromUtf8(_text));
    // Packets use m_WriteCounter and records use m_PackageCounter; the two advance independently.
    // Every record is sent as data and can start the data timeout.
    const QByteArray packets
        = BuildPackets(_index, _text, [this] { return NextPacketCounter(m_WriteCounter); });
    const QList<QByteArray> records
        = BuildMessage(packets, m_OwnIdentifier, m_RemoteIdentifier, [this] { return NextPackageCounter(); });
    for (const QByteArray& record : records)
        SendRecord(record, true);
}

void TQorClient::SendRecord(const QByteArray& _plain, bool _isData)
{
    const TSteadyClock::time_point now = TSteadyClock::now();
    // Each record goes on the wire as an opening brace, the ciphertext, and a closing brace.
    SendOnSocket('{' + m_UserEncipher->Run(_plain) + '}');
    // Data traffic postpones the test report.
    m_NextTrySendTestMessage = now + m_Options.TestReportPeriod;
    // The oldest unanswered record sets the time: later ones must not hide
    // that it has waited too long.
    if (_isData && !m_LastDataSent)
        m_LastDataSent = now;
}

// Returns false when the deciphered block is not framed, leaving the caller to decide what to do
// with it; only framed records reach ReceiveAES.
bool TQorClient::OfferBlock(const QByteArray& _block)
{
    const QByteArray plain = m_UserDecipher->Run(_block);
    if (!IsFramed(plain))
        return false;
    ReceiveAES(plain);
    return true;
}

void TQorClient::ReceiveAES(const QByteArray& _record)
{
    const QString sender = QStringLiteral("ReceiveAES (QOR.Client)");
    switch (Type(_record)) {
    case rtChallenge: {
        // A challenge counts as authentication at once, clears the test-report stamp and resets
        // the fault backoff before the answer is sent.
        m_LinkAuthenticated = true;
        m_LastTestReportSent.reset();
        m_ErrorBackoff = std::chrono::milliseconds(0);
        Log(ltDebug, sender, QStringLiteral("Challenge received."));
        SendOnSocket('{'
            + m_UserEncipher->Run(BuildChallengeAnswer(NextPackageCounter(), m_OwnIdentifier, _record))
            + '}');
        return;
    }
    case rtAcknowledgement:
        m_LastTestReportSent.reset();
        Log(ltInfo, sender,
            m_LinkAuthenticated ? QStringLiteral("Test report answer received.")
                                : QStringLiteral("Successfully authenticated."));
        m_LinkAuthenticated = true;
        m_ErrorBackoff = std::chrono::milliseconds(0);
        return;
    case rtRefusal:
        m_LastTestReportSent.reset();
        // Byte 9 tells a block from a plain refusal. Either way the link is marked blocked, and
        // Supervise then stops sending.
        Log(ltInfo, sender,
            uint8_t(_record.at(9)) == c_BlockMark ? QStringLiteral("Blocked.") : QStringLiteral("Refused."));
        m_LinkBlocked = true;
        return;
    case rtShort:
    case rtLongFirst:
    case rtLongMiddle:
    case rtLongLast:
        break;
    default:
        return;
    }
    // Message records count only after authentication; earlier ones neither reach the assembler
    // nor clear the data timeout.
    if (!m_LinkAuthenticated) {
        Log(ltDebug, sender, QStringLiteral("Message record before authentication ignored."));
        return;
    }
    QByteArray message;
    const TQorMessageAssembler::TResult result = m_Assembler.Take(_record, message);
    if (result.DroppedUnfinished)
        Log(ltWarning, sender, QStringLiteral("A message whose last record never came was dropped."));
    if (result.DroppedShort)
        Log(ltWarning, sender, QStringLiteral("A message shorter than announced was dropped."));
    if (result.Foreign) {
        Log(ltDebug, sender, QStringLiteral("A record of another peer ignored."));
        return;
    }
    // Foreign and stray records leave m_LastDataSent set; only a record the assembler accepts from
    // the module clears it.
    if (result.Stray)
        return;
    // Any record of the module's answers the data waiting for it.
    m_LastDataSent.reset();
    if (result.Message)
        ReceiveMessage(message);
}

void TQorClient::ReceiveMessage(const QByteArray& _message)
{
    const QString sender = QStringLiteral("ReceiveMessage (QOR.Client)");
    if (!m_LinkConnected) {
        // Waiting for the module's first answer: nothing reaches a worker, and
        // the answer itself is the client's own.
        if (!IsModuleAnswer(_message))
            return;
        m_LinkConnected = true;
        m_FailureLogged = false;
        // Queries sent before this answer, less the one it answers, are still on their way and
        // must not reach the connector.
        m_StrayQueryAnswers = m_ModuleQueriesSent - 1;
        Log(ltInfo, sender, QStringLiteral("The module answered."));
        return;
    }
    // Stray answers are swallowed only while the count is positive; after that, an answer text
    // passes to the connector like any other message.
    if (m_StrayQueryAnswers > 0 && IsModuleAnswer(_message)) {
        --m_StrayQueryAnswers;
        return;
    }
    Log(ltDebug, sender, QStringLiteral(">> m_ProcessDataBuffer: %1 bytes").arg(_message.size()));
    bool overflow = false;
    {
        std::lock_guard lock(m_ReadCriticalSection);
        // The cap applies to buffered plus incoming bytes. With 65000 bytes unread, a 600-byte
        // message exceeds 65536 and drops the link instead of being appended in part.
        overflow = m_ProcessDataBuffer.size() + _message.size() > c_ProcessBufferLimit;
        if (!overflow)
            m_ProcessDataBuffer += _message;
    }
    if (overflow) {
        Log(ltError, sender, QStringLiteral("Received data is not read; the link is dropped."));
        SocketLost(QStringLiteral("receive buffer full"));
        return;
    }
    // The callback runs outside the read lock, so it may call Read directly.
    if (m_OnReceived)
        m_OnReceived();
}

void TQorClient::EvaluateFailure(TSteadyClock::time_point _now)
{
    // A link whose module has not answered never counts as failed.
    if (!m_LinkConnected) {
        m_FailureLogged = false;
        return;
    }
    const auto elapsed = [_now](const std::optional<TSteadyClock::time_point>& _stamp) {
        // An unset stamp means nothing is waiting and counts as zero elapsed.
        return _stamp ? _now - *_stamp : TSteadyClock::duration::zero();
    };
    const TSteadyClock::duration test = elapsed(m_LastTestReportSent);
    const TSteadyClock::duration data = elapsed(m_LastDataSent);
    // For example, with TestReportTimeout at 30 s, a report unanswered for 31 s is a failure. It
    // is logged once, since m_FailureLogged stays true until neither stamp is overdue.
    const bool failed = test >= m_Options.TestReportTimeout || data >= m_Options.DataTimeout;
    if (failed && !m_FailureLogged)
        Log(ltWarning, QStringLiteral("GetConnectionFailed (QOR.Client)"),
            QStringLiteral("Connection failed, elasped time is %1sec (data), %2sec (test).")
                .arg(WholeSeconds(data))
                .arg(WholeSeconds(test)));
    m_FailureLogged = failed;
}
