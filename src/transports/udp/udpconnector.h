#pragma once

#include "core/connector.h"
#include "transports/udp/udpclient.h"
#include "transports/udp/udpclientoptions.h"

#include <memory>

// The connector of the direct IP mode. Its client thread owns the link; this
// connector's thread only hands what the client received to the data channel,
// woken by the client for each payload.
class TUDPConnector : public TConnector
{
public:
    // Every reply of the module goes to the data worker's channel.
    static constexpr uint16_t c_ReplyChannelIndex = 6;

    explicit TUDPConnector(const TUDPClientOptions& _options = {});
    ~TUDPConnector() override;

    QString Name() const override { return QStringLiteral("UDP"); }
    bool GetIsConnected() override;
    // The client's judgement, reported on every evaluation while it holds.
    bool GetConnectionFailed() override;
    bool LinkFailed() override;
    bool GetBlocked() override;
    QString GetLinkError() override;
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    // The channel index is not transmitted.
    void Write(uint16_t _index, const QByteArray& _data) override;

protected:
    void ReadDataFromUnderLayer() override;
    void DoBeforeDestroy() override;
    // Received payloads wake the loop; the rest is only a safety net.
    int PassIntervalMs() const override { return 1000; }

private:
    std::unique_ptr<TUDPClient> m_UDPClient;
};
