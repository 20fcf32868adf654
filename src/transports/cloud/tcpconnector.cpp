/*
 * Adapts the cloud TTCPClient to the TConnector interface. Open and Close forward to the client.
 * Write tags data with a two-letter prefix and routes it by channel index, and
 * ReadDataFromUnderLayer drains the client's two receive queues into channel dispatch. Connection
 * state and link errors are read straight from the client. m_ConnectingToModule makes sure the
 * progress text is set only once per Open.
 */
#include "transports/cloud/tcpconnector.h"

#include "common/cloudauthtext.h"
#include "core/logger.h"

#include <exception>

// The first callback wakes the connector's loop, so received data is dispatched without waiting
// for the 1000 ms pass interval.
TTCPConnector::TTCPConnector(const TTCPClientOptions& _options)
{
    // A link that comes up or fails tells the connection manager at once.
    m_TCPClient = std::make_unique<TTCPClient>(
        _options, [this] { WakeLoop(); }, [this] { NotifyStateChanged(); });
}

// The client went with DoBeforeDestroy's stop; it is freed only here, after the
// connector's own thread has ended and can no longer read from it.
TTCPConnector::~TTCPConnector() = default;

// exchange(true) returns false only the first time after Open or Close cleared the flag, so the
// progress text is set once when authentication is first seen.
bool TTCPConnector::GetIsConnected()
{
    const bool connected = m_TCPClient->IsAuthenticated();
    if (connected && !m_ConnectingToModule.exchange(true))
        SetCustomProgressbarTextConst(QStringLiteral("ConnectingToModule"));
    return connected;
}

bool TTCPConnector::GetConnectionFailed()
{
    return m_TCPClient->ConnectionFailed();
}

// Reports the same client state as GetConnectionFailed.
bool TTCPConnector::LinkFailed()
{
    return m_TCPClient->ConnectionFailed();
}

QString TTCPConnector::GetLinkError()
{
    return m_TCPClient->LinkError();
}

// The client is reopened only when the connector is not active; on an active connector the config
// only reaches the base class. The port is cut to 16 bits, so 70000 would become 4464.
void TTCPConnector::Open(const TConnectorConfig& _connectorConfig)
{
    const QString sender = QStringLiteral("Open (TCPConnector)");
    Log(ltDebug, sender, QStringLiteral("Open.."));
    if (!IsActive()) {
        m_ConnectingToModule.store(false);
        m_TCPClient->Open(_connectorConfig.ServerAddress,
            static_cast<uint16_t>(_connectorConfig.ServerPort & 0xFFFF), _connectorConfig.SimIdentifier, true,
            TCloudAuthText::Value());
    }
    TConnector::Open(_connectorConfig);
    Log(ltDebug, sender, QStringLiteral("Opened."));
}

void TTCPConnector::Close()
{
    const QString sender = QStringLiteral("Close (TCPConnector)");
    Log(ltDebug, sender, QStringLiteral("Close.."));
    // The client is closed before the base class, and the flag is cleared so the next Open shows
    // the progress text again.
    m_TCPClient->Close();
    m_ConnectingToModule.store(false);
    TConnector::Close();
    Log(ltDebug, sender, QStringLiteral("Closed."));
}

// Channel 6 data go out with a "CM" prefix through WriteToCM, and channel 4 data with "ST" through
// WriteToST. Any other index is dropped with no failure logged. The result is only logged and is
// not returned to the caller.
void TTCPConnector::Write(uint16_t _index, const QByteArray& _data)
{
    const QString sender = QStringLiteral("Write (TCPConnector)");
    // The text itself is logged by the channel that writes it.
    Log(ltDebug, sender, QStringLiteral(" Index = %1, Size = %2").arg(_index).arg(_data.size()));
    bool sent = false;
    if (_index == c_CommandChannelIndex)
        sent = m_TCPClient->WriteToCM(QByteArrayLiteral("CM") + _data);
    else if (_index == c_SecondChannelIndex)
        sent = m_TCPClient->WriteToST(QByteArrayLiteral("ST") + _data);
    else
        return;
    Log(sent ? ltDebug : ltError, sender, sent ? QStringLiteral("Success.") : QStringLiteral("Failed."));
}

// Each queue is read until empty, the command channel first. An exception from a channel handler
// is logged with #1 or #2, and delivery goes on with the next message.
void TTCPConnector::ReadDataFromUnderLayer()
{
    const QString sender = QStringLiteral("ReadDataFromUnderLayer (TCPConnector)");
    QByteArray data;
    while (m_TCPClient->ReadFromCM(data)) {
        try {
            DispatchOnReceiveEvent(c_CommandChannelIndex, data);
        } catch (const std::exception& e) {
            Log(ltError, sender, QStringLiteral("#1 ") + QString::fromUtf8(e.what()));
        }
    }
    while (m_TCPClient->ReadFromST(data)) {
        try {
            DispatchOnReceiveEvent(c_SecondChannelIndex, data);
        } catch (const std::exception& e) {
            Log(ltError, sender, QStringLiteral("#2 ") + QString::fromUtf8(e.what()));
        }
    }
}

void TTCPConnector::DoBeforeDestroy()
{
    Log(ltDebug, QStringLiteral("Destroy (DoBeforeDestroy)"), QStringLiteral("Dispose.."));
    // The client is stopped before the base class is torn down.
    m_TCPClient->DoBeforeDestroy();
    TConnector::DoBeforeDestroy();
    Log(ltDebug, QStringLiteral("Destroy (DoBeforeDestroy)"), QStringLiteral("Disposed."));
}
