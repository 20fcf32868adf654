#pragma once

#include "core/connectorconfig.h"
#include "transports/monitoring/orbitonclientoptions.h"
#include "transports/monitoring/orbitonkeys.h"
#include "transports/monitoring/orbitonpacket.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The link to a module through the monitoring server: one TCP connection on
// which the tool logs in, asks for the module, keeps the link alive and
// carries the module's command text in REM items.
//
// The client's thread alone touches the socket, the session, the counter and
// the time stamps. Other threads only request (Open, Close, Write: a guarded
// queue and a wake) and read what the thread has published. Every Open or
// Close starts a new generation; what the thread learns about an older one is
// never published and writes queued for it are dropped.
//
// The thread sleeps in poll() until the socket has something, a request wakes
// it or the next deadline (connect, test report, ping, server answer) falls due.
class TOrbitonClient
{
public:
    using TNotify = std::function<void()>;
    using TSteadyClock = std::chrono::steady_clock;

    // The names appear in log lines.
    enum TConnectionStatus : uint8_t {
        csDisconnceted = 0,
        csConnectingToServer = 1,
        csWaitingForHandshake = 2,
        csConnectedToServer = 3,
        csConnectingToModule = 4,
        csWaitingForModule = 5,
        csConnectedToModule = 6,
        csDisconnecting = 7,
    };
    static QString StatusName(TConnectionStatus _status);

    // Decoded module data waiting for the connector.
    static constexpr qsizetype c_ProcessDataBufferSize = 10004;

    // _onReceived runs on the client's thread after module data was buffered;
    // _onStateChanged there too, whenever the published state changes.
    explicit TOrbitonClient(
        const TOrbitonClientOptions& _options = {}, TNotify _onReceived = {}, TNotify _onStateChanged = {});
    ~TOrbitonClient();
    TOrbitonClient(const TOrbitonClient&) = delete;
    TOrbitonClient& operator=(const TOrbitonClient&) = delete;

    // Uses ServerAddress, ServerPort, PartnerIdentifier, GroupIdentifier and ModuleMacAddress.
    void Open(const TConnectorConfig& _connectorConfig);
    void Close();
    // Queues one whole message of command text for the module. False when the
    // module is not linked.
    bool Write(const QByteArray& _data);
    // Hands out and empties the module data received so far; false when there is none.
    bool Read(QByteArray& _data);
    void DoBeforeDestroy();

    bool IsTerminated() const { return m_Terminated.load(); }
    TConnectionStatus ConnectionStatus() const;
    // The server refused the tool or the module.
    bool Blocked() const;
    // The module is offline or busy (the server said so at the last link request).
    bool ConnectionFailed() const;
    // Why the link cannot be made, as the user reads it; empty while nothing says so.
    QString LinkError() const;

private:
    void Execute();
    void Pass();
    void Wake();
    void ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened);
    // Socket (orbitonclient_socket.cpp).
    void Connect(TSteadyClock::time_point _now);
    void FinishConnect();
    void Disconnect();
    void ReceiveAll();
    void FlushSendBuffer();
    void SocketError(int _error);
    int PollTimeoutMs(TSteadyClock::time_point _now) const;
    // Packets.
    void SendPacket(const QString& _payload);
    void SendAuthentication();
    void SendLinkRequest(TSteadyClock::time_point _now);
    void SendTestMessage(TSteadyClock::time_point _now);
    void SendPing(TSteadyClock::time_point _now);
    void SendData(const QByteArray& _bytes);
    void ProcessPackets();
    void ReceiveData(const QString& _packet);
    void ReceiveStatus(const QString& _status, const OrbitonPacket::TTag& _tag);
    void ReceiveOrbitonPackage(const QString& _base64);
    void LinkRefused(const QString& _status);
    void Reconnect(const QString& _reason);
    void RunDeadlines(TSteadyClock::time_point _now);
    uint16_t NextPackageCounter();
    void SetConnectionStatus(TConnectionStatus _status);
    void SetLinkError(const QString& _reason);
    void Publish();

    const TOrbitonClientOptions m_Options;
    const TNotify m_OnReceived;
    const TNotify m_OnStateChanged;

    // Requests and published state, guarded by m_StateCriticalSection.
    mutable std::mutex m_StateCriticalSection;
    bool m_DoTerminate = false;
    bool m_Opened = false;
    uint64_t m_Generation = 0;
    TConnectorConfig m_ConnectorConfig;
    std::deque<QByteArray> m_WriteQueue;
    TConnectionStatus m_PublishedStatus = csDisconnceted;
    bool m_PublishedBlocked = false;
    bool m_PublishedFailed = false;
    QString m_PublishedLinkError;

    std::mutex m_ReadCriticalSection; // m_ProcessDataBuffer
    QByteArray m_ProcessDataBuffer;

    std::atomic<bool> m_Terminated { false };
    int m_WakeDescriptor = -1;

    // The thread's own.
    uint64_t m_AppliedGeneration = 0;
    bool m_LinkOpened = false;
    TConnectorConfig m_Config;
    std::optional<TOrbitonKeys> m_Keys;
    int m_Socket = -1;
    bool m_SocketConnecting = false;
    QByteArray m_SendBuffer;
    OrbitonPacket::TSplitter m_ProcessBuffer;
    TConnectionStatus m_ConnectionStatus = csDisconnceted;
    QString m_SessionIdentifier = QString::fromLatin1(OrbitonPacket::c_NoSession);
    uint16_t m_PackageCounter = 0;
    bool m_Blocked = false;
    bool m_ConnectionFailed = false;
    QString m_LinkError;
    TSteadyClock::time_point m_NextTryConnectSocket;
    std::chrono::milliseconds m_ConnectDelay { 0 };
    TSteadyClock::time_point m_NextTrySendTestMessage;
    TSteadyClock::time_point m_NextTrySendPing;
    // The server's answer to the login or the link request is due by then.
    std::optional<TSteadyClock::time_point> m_ServerAnswerDue;
    // A refused link request is repeated then.
    std::optional<TSteadyClock::time_point> m_NextTryLink;
    int m_LinkAttempts = 0;
    // Whole messages waiting for the module's link and for a ping's answer.
    std::deque<QByteArray> m_PendingWrites;
    std::optional<TSteadyClock::time_point> m_ReplyAwaitedSince;
    std::optional<TSteadyClock::time_point> m_PingSentAt;
    QByteArray m_PingAnswer;

    std::thread m_Thread;
};
