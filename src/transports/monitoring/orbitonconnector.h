#pragma once

#include "core/connector.h"
#include "transports/monitoring/orbitonclient.h"
#include "transports/monitoring/orbitonclientoptions.h"

#include <atomic>
#include <memory>

// The connector of the monitoring-server mode. Its client thread owns the
// link; this connector's thread only hands the module's data, woken by the
// client, to the command channel.
class TOrbitonConnector : public TConnector
{
public:
    // Everything the module sends is a command reply.
    static constexpr uint16_t c_ReplyChannelIndex = 6;

    explicit TOrbitonConnector(const TOrbitonClientOptions& _options = {});
    ~TOrbitonConnector() override;

    QString Name() const override { return QStringLiteral("Orbiton"); }
    bool GetIsConnected() override;
    // The module is offline or busy, as long as the server says so.
    bool GetConnectionFailed() override;
    bool LinkFailed() override;
    bool GetBlocked() override;
    QString GetLinkError() override;
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    // The channel index is not transmitted.
    void Write(uint16_t _index, const QByteArray& _data) override;

    TOrbitonClient& Client() { return *m_OrbitonClient; }

protected:
    void ReadDataFromUnderLayer() override;
    void DoBeforeDestroy() override;
    // Received data wakes the loop; the rest is only a safety net.
    int PassIntervalMs() const override { return 1000; }

private:
    std::unique_ptr<TOrbitonClient> m_OrbitonClient;
    std::atomic<bool> m_OrbitonClientIsAuthenticated { false };
};
