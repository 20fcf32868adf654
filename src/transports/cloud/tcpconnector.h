#pragma once

#include "core/connector.h"
#include "transports/cloud/tcpclient.h"
#include "transports/cloud/tcpclientoptions.h"

#include <atomic>
#include <memory>

// The connector of the cloud mode. Its client thread owns the link; this
// connector's thread only hands what the client received to the channels,
// woken by the client for each message. The data channel (6) is the module's
// command stream, channel 4 its second stream.
class TTCPConnector : public TConnector
{
public:
    static constexpr uint16_t c_CommandChannelIndex = 6;
    static constexpr uint16_t c_SecondChannelIndex = 4;

    explicit TTCPConnector(const TTCPClientOptions& _options = {});
    ~TTCPConnector() override;

    QString Name() const override { return QStringLiteral("TCP"); }
    bool GetIsConnected() override;
    bool GetConnectionFailed() override;
    bool LinkFailed() override;
    QString GetLinkError() override;
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    void Write(uint16_t _index, const QByteArray& _data) override;

    TTCPClient& Client() { return *m_TCPClient; }

protected:
    void ReadDataFromUnderLayer() override;
    void DoBeforeDestroy() override;
    // Received messages wake the loop; the rest is only a safety net.
    int PassIntervalMs() const override { return 1000; }

private:
    std::unique_ptr<TTCPClient> m_TCPClient;
    std::atomic<bool> m_ConnectingToModule { false };
};
