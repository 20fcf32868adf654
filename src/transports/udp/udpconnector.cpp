/*
 * Puts a TUDPClient behind the TConnector interface. The status queries pass straight through to
 * the client. Open and Close start and stop the client only when the connector's active state
 * changes, and Write sends only while the client reports itself authenticated. The client's two
 * callbacks wake this connector's loop and report state changes. Each loop pass then drains every
 * payload the client has queued and dispatches it to the reply channel.
 */
#include "transports/udp/udpconnector.h"

#include "core/logger.h"

#include <exception>

TUDPConnector::TUDPConnector(const TUDPClientOptions& _options)
{
    Log(ltDebug, QStringLiteral("Create (UDP.Connector)"), QStringLiteral("Create.."));
    // A link that comes up or fails tells the connection manager at once.
    m_UDPClient = std::make_unique<TUDPClient>(
        _options, [this] { WakeLoop(); }, [this] { NotifyStateChanged(); });
    Log(ltDebug, QStringLiteral("Create (UDP.Connector)"), QStringLiteral("Created."));
}

// The client went with DoBeforeDestroy's stop; it is freed only here, after the
// connector's own thread has ended and can no longer read from it.
TUDPConnector::~TUDPConnector() = default;

bool TUDPConnector::GetIsConnected()
{
    return m_UDPClient->IsAuthenticated();
}

// Same answer as GetConnectionFailed; both overrides read the client's judgement.
bool TUDPConnector::LinkFailed()
{
    return m_UDPClient->ConnectionFailed();
}

bool TUDPConnector::GetConnectionFailed()
{
    return m_UDPClient->ConnectionFailed();
}

bool TUDPConnector::GetBlocked()
{
    return m_UDPClient->Blocked();
}

QString TUDPConnector::GetLinkError()
{
    return m_UDPClient->LinkError();
}

void TUDPConnector::Open(const TConnectorConfig& _connectorConfig)
{
    // The client is opened only on the step from inactive, so a repeated Open leaves a running
    // link untouched.
    if (!IsActive())
        m_UDPClient->Open(_connectorConfig);
    TConnector::Open(_connectorConfig);
}

void TUDPConnector::Close()
{
    // Read before TConnector::Close so that closing an already inactive connector skips closing
    // the client.
    const bool wasActive = IsActive();
    TConnector::Close();
    if (!wasActive)
        return;
    const QString sender = QStringLiteral("Close (UDP.Connector)");
    Log(ltDebug, sender, QStringLiteral("Connection closing.."));
    m_UDPClient->Close();
    Log(ltDebug, sender, QStringLiteral("Connection closed"));
}

void TUDPConnector::Write(uint16_t /*_index*/, const QByteArray& _data)
{
    // Short-circuits: while not authenticated the client's Write is not called at all, and the
    // loss is logged with the client's reason when it has one.
    if (GetIsConnected() && m_UDPClient->Write(_data, true))
        return;
    const QString reason = m_UDPClient->LinkError();
    Log(ltError, QStringLiteral("Write (UDP.Connector)"),
        QStringLiteral("Not sent: the link to the module is lost")
            + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason));
}

void TUDPConnector::ReadDataFromUnderLayer()
{
    const QString sender = QStringLiteral("ReadDataFromUnderLayer (UDP.Connector)");
    QByteArray payload;
    // Drains the client until Read returns false; a handler that throws is logged per payload, so
    // the payloads after it are still dispatched.
    while (m_UDPClient->Read(payload)) {
        try {
            DispatchOnReceiveEvent(c_ReplyChannelIndex, payload);
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()));
        }
    }
}

void TUDPConnector::DoBeforeDestroy()
{
    // The client stops first, so no callback can wake a loop that the base class is tearing down.
    m_UDPClient->DoBeforeDestroy();
    TConnector::DoBeforeDestroy();
}
