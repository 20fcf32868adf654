/*
 * Fits TOrbitonClient to the TConnector interface. The client is built with two callbacks that run
 * on its own thread: one wakes this connector's loop when module data has been buffered, the other
 * reports a change of published state. Status queries only read what the client thread has
 * published. Open and Close reach the client only when IsActive changes, and
 * ReadDataFromUnderLayer drains the client's buffer into the reply channel. DoBeforeDestroy stops
 * the client before the base connector, but the client object lives on until the destructor.
 */
#include "transports/monitoring/orbitonconnector.h"

#include "core/logger.h"

#include <exception>

// Both lambdas capture this and are called from the client's thread, so the connector must outlive
// every callback; the member unique_ptr makes the client die with it.
TOrbitonConnector::TOrbitonConnector(const TOrbitonClientOptions& _options)
{
    Log(ltDebug, QStringLiteral("Create (Orbiton.Connector)"), QStringLiteral("Create.."));
    m_OrbitonClient = std::make_unique<TOrbitonClient>(
        _options, [this] { WakeLoop(); }, [this] { NotifyStateChanged(); });
    Log(ltDebug, QStringLiteral("Create (Orbiton.Connector)"), QStringLiteral("Done."));
}

// The client went with DoBeforeDestroy's stop; it is freed only here, after the
// connector's own thread has ended and can no longer read from it.
TOrbitonConnector::~TOrbitonConnector() = default;

// Besides answering, this sets the progress text once per opening, the first time the module is
// seen being asked for. exchange(true) makes that one-shot until Close stores false again.
bool TOrbitonConnector::GetIsConnected()
{
    const TOrbitonClient::TConnectionStatus status = m_OrbitonClient->ConnectionStatus();
    if ((status == TOrbitonClient::csConnectingToModule || status == TOrbitonClient::csWaitingForModule)
        && !m_OrbitonClientIsAuthenticated.exchange(true))
        SetCustomProgressbarTextConst(QStringLiteral("ConnectingToModule"));
    return status == TOrbitonClient::csConnectedToModule;
}

bool TOrbitonConnector::GetConnectionFailed()
{
    return m_OrbitonClient->ConnectionFailed();
}

bool TOrbitonConnector::LinkFailed()
{
    return m_OrbitonClient->ConnectionFailed();
}

bool TOrbitonConnector::GetBlocked()
{
    return m_OrbitonClient->Blocked();
}

QString TOrbitonConnector::GetLinkError()
{
    return m_OrbitonClient->LinkError();
}

// A repeated Open on an active connector does not reach the client, so it starts no new generation
// and the live link is not dropped.
void TOrbitonConnector::Open(const TConnectorConfig& _connectorConfig)
{
    if (!IsActive())
        m_OrbitonClient->Open(_connectorConfig);
    TConnector::Open(_connectorConfig);
}

void TOrbitonConnector::Close()
{
    // IsActive is read before TConnector::Close changes it. Closing an inactive connector leaves
    // the client and the progress flag untouched.
    const bool wasActive = IsActive();
    TConnector::Close();
    if (!wasActive)
        return;
    const QString sender = QStringLiteral("Close (Orbiton.Connector)");
    Log(ltDebug, sender, QStringLiteral("Connection closing.."));
    m_OrbitonClient->Close();
    m_OrbitonClientIsAuthenticated.store(false);
    Log(ltInfo, sender, QStringLiteral("Connection closed"));
}

void TOrbitonConnector::Write(uint16_t /*_index*/, const QByteArray& _data)
{
    // In the log line, ErrorCode -1 means the module was not linked and 0 means it was linked but
    // the client refused the message.
    const bool connected = GetIsConnected();
    if (connected && m_OrbitonClient->Write(_data))
        return;
    Log(ltError, QStringLiteral("Write (Orbiton.Connector)"),
        QStringLiteral("ErrorCode=") + QString::number(connected ? 0 : -1));
}

// Each Read empties the client's buffer, so the loop ends once nothing new has arrived. A
// receiver's exception is logged and the remaining data is still dispatched.
void TOrbitonConnector::ReadDataFromUnderLayer()
{
    QByteArray data;
    while (m_OrbitonClient->Read(data)) {
        try {
            DispatchOnReceiveEvent(c_ReplyChannelIndex, data);
        } catch (const std::exception& e) {
            Log(ltError, QStringLiteral("ReadDataFromUnderLayer (Orbiton.Connector)"),
                QString::fromUtf8(e.what()));
        }
    }
}

void TOrbitonConnector::DoBeforeDestroy()
{
    // The client thread stops first, so it cannot wake the connector's loop while the base class
    // shuts that loop down.
    m_OrbitonClient->DoBeforeDestroy();
    TConnector::DoBeforeDestroy();
}
