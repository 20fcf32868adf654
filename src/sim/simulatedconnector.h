#pragma once

#include "core/connector.h"
#include "sim/simulatedmodule.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>

// Faults of the link to an in-process module, as the direct IP endpoint shows them.
struct TSimulatedLinkFaults
{
    int DropEveryNth = 0; // the Nth, 2Nth, ... request goes unanswered (0: none)
    int ReplyDelayMs = 0; // every reply, the link's coming up included, comes this late
};

// A transport whose far end is a module interpreter in the same process, for
// tests and demonstrations that need a module but not the network. What the
// tool writes is handed to the module on the connector's own thread, and the
// reply comes back through the channels as a transport's would: never from
// within the writer's call.
//
// The link comes up on Open while the module is reachable (not silent, not
// away after a failure or for a restart), and a module that becomes reachable
// again brings an open link up by itself, as the transports retry.
class TSimulatedConnector : public TConnector
{
public:
    using TClock = std::chrono::steady_clock;

    explicit TSimulatedConnector(std::shared_ptr<TSimulatedModule> _module, TConnectorKind _kind = ckOther);

    QString Name() const override { return QStringLiteral("Simulated"); }
    TConnectorKind Kind() const override { return m_Kind; }
    bool GetIsConnected() override { return m_Connected.load(); }
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    // Replies go back on the channel the request was written on.
    void Write(uint16_t _index, const QByteArray& _data) override;

    void SetFaults(const TSimulatedLinkFaults& _faults);
    // Bytes the module sends unasked (information frames) on channel _index; nothing while the
    // link is down or the module silent.
    void SendUnasked(uint16_t _index, const QByteArray& _data);
    // The module ignores everything for _time: requests go unanswered and a
    // closed link does not come up.
    void GoSilent(std::chrono::milliseconds _time);
    // The same for a period to come.
    void GoSilentBetween(TClock::time_point _from, TClock::time_point _until);
    // The established link breaks, as a transport reports it; the module
    // stays out of reach for _downFor before the link may come up again.
    void FailLink(std::chrono::milliseconds _downFor = std::chrono::milliseconds(0));

    const std::shared_ptr<TSimulatedModule>& Module() const { return m_Module; }
    TConnectorConfig LastConfig() const;
    int OpenCount() const { return m_OpenCount.load(); }
    // Requests the module has taken (silenced and dropped ones included).
    int RequestCount() const { return m_RequestCount.load(); }

protected:
    void ReadDataFromUnderLayer() override;
    void MaintainConnection() override;
    // Rests until the next reply or change of the module is due.
    int PassIntervalMs() const override;

private:
    struct TRequest
    {
        uint64_t Link;
        uint16_t Index;
        QByteArray Data;
    };
    struct TReply
    {
        TClock::time_point When;
        uint16_t Index;
        QByteArray Data;
    };

    void SetConnected(bool _value);
    bool Silent(TClock::time_point _now) const;

    const std::shared_ptr<TSimulatedModule> m_Module;
    const TConnectorKind m_Kind;
    std::atomic<bool> m_Connected { false };
    std::atomic<int> m_OpenCount { 0 };
    std::atomic<int> m_RequestCount { 0 };

    mutable std::mutex m_Lock; // everything below
    TConnectorConfig m_LastConfig;
    TSimulatedLinkFaults m_Faults;
    TClock::time_point m_SilentFrom {};
    TClock::time_point m_SilentUntil {};
    TClock::time_point m_DownUntil {};
    // A delayed module answers the handshake late too.
    TClock::time_point m_UpAt {};
    int m_DataCount = 0;
    // Counts the links: a reply the module worked out for an earlier link is
    // not delivered on a later one.
    uint64_t m_Link = 0;
    std::deque<TRequest> m_Requests;
    std::deque<TReply> m_Replies;
};
