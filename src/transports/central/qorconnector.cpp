#include "transports/central/qorconnector.h"

#include "core/logger.h"

#include <exception>

TQorConnector::TQorConnector(const TQorClientOptions& _options)
{
    Log(ltDebug, QStringLiteral("Create (QorConnector)"), QStringLiteral("Create.."));
    m_QorClient = std::make_unique<TQorClient>(
        _options, [this] { WakeLoop(); }, [this] { NotifyStateChanged(); });
    Log(ltDebug, QStringLiteral("Create (QorConnector)"), QStringLiteral("Done."));
}

// The client went with DoBeforeDestroy's stop; it is freed only here, after the
// connector's own thread has ended and can no longer read from it.
TQorConnector::~TQorConnector() = default;

bool TQorConnector::GetIsConnected()
{
    if (m_QorClient->IsAuthenticated() && !m_QorClientIsAuthenticated.exchange(true))
        SetCustomProgressbarTextConst(QStringLiteral("ConnectingToModule"));
    return m_QorClient->IsConnected();
}

bool TQorConnector::GetConnectionFailed()
{
    return m_QorClient->ConnectionFailed();
}

bool TQorConnector::LinkFailed()
{
    return m_QorClient->ConnectionFailed();
}

bool TQorConnector::GetBlocked()
{
    return m_QorClient->Blocked();
}

QString TQorConnector::GetLinkError()
{
    return m_QorClient->LinkError();
}

void TQorConnector::Open(const TConnectorConfig& _connectorConfig)
{
    if (!IsActive())
        m_QorClient->Open(_connectorConfig);
    TConnector::Open(_connectorConfig);
}

void TQorConnector::Close()
{
    const bool wasActive = IsActive();
    TConnector::Close();
    if (!wasActive)
        return;
    const QString sender = QStringLiteral("Close (QorConnector)");
    Log(ltDebug, sender, QStringLiteral("Connection closing.."));
    m_QorClient->Close();
    m_QorClientIsAuthenticated.store(false);
    Log(ltDebug, sender, QStringLiteral("Connection closed"));
}

void TQorConnector::Write(uint16_t _index, const QByteArray& _data)
{
    if (GetIsConnected() && m_QorClient->Write(_index, _data))
        return;
    Log(ltError, QStringLiteral("Write (QorConnector)"), QStringLiteral("ErrorCode=0"));
    // The link is gone under the writer: closing makes the connection
    // manager run its reconnect at once.
    Close();
    NotifyStateChanged();
}

void TQorConnector::ReadDataFromUnderLayer()
{
    const QString sender = QStringLiteral("ReadDataFromUnderLayer (QOR.Connector)");
    QByteArray bytes;
    uint64_t generation = 0;
    while (m_QorClient->Read(bytes, generation)) {
        // A new link's packets owe nothing to a packet cut off on the old one.
        if (generation != m_ReadGeneration) {
            m_Recognizer = TPacketRecognizer();
            m_ReadGeneration = generation;
        }
        for (const char byte : bytes) {
            uint16_t index = 0;
            QByteArray payload;
            if (!m_Recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                continue;
            try {
                DispatchOnReceiveEvent(index, payload);
            } catch (const std::exception& e) {
                Log(ltError, sender, QString::fromUtf8(e.what()));
            }
        }
    }
}

void TQorConnector::DoBeforeDestroy()
{
    m_QorClient->DoBeforeDestroy();
    TConnector::DoBeforeDestroy();
}
