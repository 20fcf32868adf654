#pragma once

#include "core/connector.h"
#include "core/packetrecognizer.h"
#include "transports/central/qorclient.h"
#include "transports/central/qorclientoptions.h"

#include <memory>

// The connector of the central-server mode. Its client thread owns the link;
// this connector's thread only turns what the client received into packets
// and hands them to the channel each names, woken by the client.
class TQorConnector : public TConnector
{
public:
    explicit TQorConnector(const TQorClientOptions& _options = {});
    ~TQorConnector() override;

    QString Name() const override { return QStringLiteral("QOR"); }
    // The module has answered through the server. The first time the server
    // has accepted the tool, the progress names the module stage.
    bool GetIsConnected() override;
    bool GetConnectionFailed() override;
    bool LinkFailed() override;
    bool GetBlocked() override;
    QString GetLinkError() override;
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    void Write(uint16_t _index, const QByteArray& _data) override;

protected:
    void ReadDataFromUnderLayer() override;
    void DoBeforeDestroy() override;
    // Received bytes wake the loop; the rest is only a safety net.
    int PassIntervalMs() const override { return 1000; }

private:
    std::unique_ptr<TQorClient> m_QorClient;
    std::atomic<bool> m_QorClientIsAuthenticated { false };
    // The connector thread's own.
    TPacketRecognizer m_Recognizer;
    uint64_t m_ReadGeneration = 0;
};
