#pragma once

#include "core/connectorconfig.h"
#include "transports/udp/udpclientoptions.h"

#include <QByteArray>
#include <QString>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The direct IP link to one module: authenticates, enciphers and deciphers
// every datagram, keeps the link alive and judges when it has failed.
//
// The client's thread alone touches the socket, the keys and the time stamps.
// Other threads only request (Open, Close, Write: a guarded queue and a wake)
// and read what the thread has published (authenticated, failed, received
// payloads). Every Open or Close starts a new generation of the link: whatever
// the thread learns about an older generation is never published, and data
// queued for it is discarded.
//
// The thread sleeps in poll() until a datagram arrives, a request wakes it or
// the next deadline (handshake, keep-alive, failure) is reached.
class TUDPClient
{
public:
    using TNotify = std::function<void()>;
    using TSteadyClock = std::chrono::steady_clock;

    // _onReceived runs on the client's thread after a payload was buffered;
    // _onStateChanged there too, whenever the published state (authenticated,
    // failed) changes, so the owner learns of the link at once.
    explicit TUDPClient(
        const TUDPClientOptions& _options = {}, TNotify _onReceived = {}, TNotify _onStateChanged = {});
    ~TUDPClient();
    TUDPClient(const TUDPClient&) = delete;
    TUDPClient& operator=(const TUDPClient&) = delete;

    void Open(const TConnectorConfig& _connectorConfig);
    void Close();
    // Queues one data datagram for the authenticated link. _isValidData: a
    // request that expects an answer (keep-alives are not). False when there
    // is no authenticated link or the payload is too large.
    bool Write(const QByteArray& _data, bool _isValidData);
    // The oldest received payload; false when there is none.
    bool Read(QByteArray& _data);
    // Closes the link (the module is told) and ends the thread.
    void DoBeforeDestroy();

    bool IsTerminated() const { return m_Terminated.load(); }
    bool IsAuthenticated() const;
    // True while a keep-alive or the oldest unanswered request has waited
    // FailureAfter for any answer; false again once an answer arrives or the
    // link is closed or reopened.
    bool ConnectionFailed() const;
    // Why the link cannot be opened or was lost, as the user reads it: the
    // module's host cannot be found, or the socket reports that nothing
    // listens at the module's port or that its network cannot be reached.
    // Empty while nothing says so and after Open or Close. While authenticated
    // such an error also fails the link at once.
    QString LinkError() const;
    bool Blocked() const { return false; }
    // The bound local port; 0 while no socket is open.
    uint16_t LocalPort() const { return m_LocalPort.load(); }

private:
    struct TQueued
    {
        QByteArray Data;
        bool IsValidData = false;
    };

    void Execute();
    void Pass();
    void Wake();
    void ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened);
    bool OpenSocket();
    void Disconnect();
    void CloseSocket();
    void Authenticate(TSteadyClock::time_point _now);
    void SendTestMessage(TSteadyClock::time_point _now);
    void SendData(const QByteArray& _data, bool _isValidData);
    void SendOnSocket(const QByteArray& _datagram);
    void ReceiveAll();
    void OnUdpRead(const QByteArray& _datagram);
    void EvaluateFailure(TSteadyClock::time_point _now);
    int PollTimeoutMs(TSteadyClock::time_point _now) const;
    bool FromModule(const sockaddr_storage& _from, socklen_t _length) const;
    // A socket error: one that says the module cannot be reached becomes the
    // link's error; the others are only logged.
    void SocketError(int _error);
    void SetLinkError(const QString& _reason);
    void Publish(bool _authenticated, bool _failed);

    const TUDPClientOptions m_Options;
    const TNotify m_OnReceived;
    const TNotify m_OnStateChanged;

    // Requests and published state, guarded by m_StateCriticalSection.
    mutable std::mutex m_StateCriticalSection;
    bool m_DoTerminate = false;
    bool m_Opened = false;
    uint64_t m_Generation = 0;
    TConnectorConfig m_ConnectorConfig;
    std::deque<TQueued> m_WriteQueue;
    bool m_Authenticated = false;
    bool m_Failed = false;
    QString m_LinkError;

    std::mutex m_PacketCriticalSection; // m_PacketBuffer
    std::deque<QByteArray> m_PacketBuffer;

    std::atomic<bool> m_Terminated { false };
    std::atomic<uint16_t> m_LocalPort { 0 };
    int m_WakeDescriptor = -1;

    // The thread's own.
    uint64_t m_AppliedGeneration = 0;
    bool m_LinkOpened = false;
    std::optional<sockaddr_storage> m_ModuleAddress;
    socklen_t m_ModuleAddressLength = 0;
    int m_Socket = -1;
    uint16_t m_PreferredLocalPort = 0;
    bool m_LinkAuthenticated = false;
    bool m_AuthenticationExpected = false;
    bool m_FailureLogged = false;
    // The first reason this generation's link cannot work; published with the state.
    QString m_GenerationError;
    // "host:port" of the module, for the reasons.
    QString m_ModuleEndpoint;
    QByteArray m_AuthenticationKey;
    std::optional<TSteadyClock::time_point> m_NextTryAuthenticate;
    TSteadyClock::time_point m_NextTrySendTestMessage;
    std::optional<TSteadyClock::time_point> m_LastTestReportSent;
    std::optional<TSteadyClock::time_point> m_LastDataSent;
    bool m_RestAfterError = false;

    std::thread m_Thread;
};
