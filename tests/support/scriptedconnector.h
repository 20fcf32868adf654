#pragma once

#include "core/connectioncontext.h"
#include "core/connector.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A piece of a scripted reply: bytes delivered on a channel after a delay.
struct TScriptedChunk
{
    QByteArray Bytes;
    std::chrono::milliseconds Delay { 0 };
    uint16_t Index = 6;
};

// An in-process transport that plays a module from a script: every request
// line written to it is handed to a responder, whose chunks are delivered from
// the transport's own thread, as a real link would.
class TScriptedConnector : public TConnector
{
public:
    using TResponder = std::function<std::vector<TScriptedChunk>(const QString& _request)>;

    explicit TScriptedConnector(TConnectorKind _kind = ckOther);
    ~TScriptedConnector() override;

    QString Name() const override { return QStringLiteral("Scripted"); }
    TConnectorKind Kind() const override { return m_Kind; }
    bool GetIsConnected() override { return m_Connected.load(); }
    void SetConnected(bool _value);
    void Write(uint16_t _index, const QByteArray& _data) override;

    // Link model for the connection manager's tests. With FollowsOpen the link
    // is down until Open, comes up on Open while the module is reachable, and
    // goes down on Close. Without it the link is up from the start (the
    // workers' tests).
    void SetFollowsOpen(bool _value);
    // An active connector retries by itself, as the transports do: a module
    // that becomes reachable brings the link up.
    void SetReachable(bool _value);
    // An established link breaks, as a transport reports it.
    void FailLink();
    void Open(const TConnectorConfig& _connectorConfig) override;
    void Close() override;
    int OpenCount() const { return m_OpenCount.load(); }
    int CloseCount() const { return m_CloseCount.load(); }
    TConnectorConfig LastConfig() const;

    void SetResponder(TResponder _responder);
    // Delivers bytes as if the module had sent them unasked.
    void Inject(const TScriptedChunk& _chunk);
    QStringList Requests() const;
    int RequestCount() const;
    void ClearRequests();

    // Replies in the module's format.
    static TScriptedChunk Ok(const QString& _text, std::chrono::milliseconds _delay = {});
    static TScriptedChunk Error(std::chrono::milliseconds _delay = {});

protected:
    void DoBeforeDestroy() override;

private:
    void Deliver();

    const TConnectorKind m_Kind;
    std::atomic<bool> m_Connected { true };
    std::atomic<bool> m_FollowsOpen { false };
    std::atomic<bool> m_Reachable { true };
    std::atomic<int> m_OpenCount { 0 };
    std::atomic<int> m_CloseCount { 0 };
    TConnectorConfig m_LastConfig;
    mutable std::mutex m_Lock;
    std::condition_variable m_Pending;
    TResponder m_Responder;
    QStringList m_Requests;
    struct TDue
    {
        std::chrono::steady_clock::time_point When;
        TScriptedChunk Chunk;
    };
    std::deque<TDue> m_Queue;
    bool m_Stop = false;
    std::thread m_Thread;
};

// A connection context a test fully controls.
class TFakeConnectionContext : public TConnectionContext
{
public:
    std::shared_ptr<TConnector> CurrentConnector() const override;
    TConnectionMode ConnectionMode() const override { return m_Mode.load(); }
    bool IsConnected() const override { return m_Connected.load(); }
    bool IsDisconnecting() const override { return m_Disconnecting.load(); }

    void SetConnector(std::shared_ptr<TConnector> _connector);
    void SetMode(TConnectionMode _mode) { m_Mode.store(_mode); }
    void SetDisconnecting(bool _value) { m_Disconnecting.store(_value); }

private:
    mutable std::mutex m_Lock;
    std::shared_ptr<TConnector> m_Connector;
    std::atomic<TConnectionMode> m_Mode { cmUDP };
    std::atomic<bool> m_Connected { true };
    std::atomic<bool> m_Disconnecting { false };
};
