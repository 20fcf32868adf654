#pragma once

#include "common/aesecbcipher.h"
#include "common/centralkeys.h"
#include "core/connectorconfig.h"
#include "transports/central/qorclientoptions.h"
#include "transports/central/qormessageassembler.h"
#include "transports/central/qorrecordreader.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The tool's side of the central server's relay: a TCP connection to the
// server, authentication, test reports, the query that proves the module
// answers, and the enciphered records that carry the module protocol's
// packets both ways.
//
// One thread owns the socket, the counters, the keys and every time stamp.
// Other threads only request (Open, Close, Write: a guarded queue and a wake)
// and read what the thread has published (authenticated, connected, failed,
// blocked, received bytes). Every Open or Close starts a new generation of the
// link: whatever the thread learns about an older generation is never
// published, and data queued for it is discarded.
//
// The thread sleeps in poll() until the socket has something, a request wakes
// it or the next deadline (connect, handshake, test report, module query,
// failure) is due. A fault in a pass is logged and costs the socket, which is
// connected again after a pause that grows with repeated faults; the loop
// itself ends only when the client is destroyed.
class TQorClient
{
public:
    using TNotify = std::function<void()>;
    using TSteadyClock = std::chrono::steady_clock;

    // Received bytes waiting for the connector are capped: more means the
    // connector no longer reads, and the link is dropped rather than grow.
    static constexpr qsizetype c_ProcessBufferLimit = 65536;

    // _onReceived runs on the client's thread after bytes were buffered;
    // _onStateChanged there too, whenever the published state changes.
    explicit TQorClient(
        const TQorClientOptions& _options = {}, TNotify _onReceived = {}, TNotify _onStateChanged = {});
    ~TQorClient();
    TQorClient(const TQorClient&) = delete;
    TQorClient& operator=(const TQorClient&) = delete;

    void Open(const TConnectorConfig& _connectorConfig);
    void Close();
    // Queues the text for the module on the channel _index. False while the
    // module is not reachable through the server.
    bool Write(uint16_t _index, const QByteArray& _data);
    // All received packet bytes; false when there are none. _generation tells
    // the reader when a new link began (its packets start afresh).
    bool Read(QByteArray& _data, uint64_t& _generation);
    // Closes the link and ends the thread; it does not wait for anything else.
    void DoBeforeDestroy();

    bool IsTerminated() const { return m_Terminated.load(); }
    bool IsAuthenticated() const;
    // Authenticated, and the module has answered through the server.
    bool IsConnected() const;
    bool Blocked() const;
    // A test report or a data record has waited too long for its answer.
    bool ConnectionFailed() const;
    // Why the link cannot be opened (a malformed setting, an unknown host, a
    // server that refuses or cannot be reached at the first connect); empty
    // while nothing says so.
    QString LinkError() const;

private:
    struct TQueued
    {
        uint16_t Index = 0;
        QByteArray Data;
    };

    void Execute();
    void Pass();
    void Wake();
    void ApplyGeneration(uint64_t _generation, const TConnectorConfig& _config, bool _opened);
    int PollTimeoutMs(TSteadyClock::time_point _now) const;
    void Publish();
    void SetLinkError(const QString& _reason);
    void Fault(const QString& _message);

    // Socket (qorclient_socket.cpp).
    void StartConnect(TSteadyClock::time_point _now);
    void FinishConnect();
    void SocketLost(const QString& _reason);
    void DropSocket();
    void ReceiveAll();
    void SendOnSocket(const QByteArray& _bytes);
    void FlushOutgoing();
    void SocketError(int _error, bool _connecting);

    // Protocol (qorclient_protocol.cpp).
    void OnConnected();
    void Supervise(TSteadyClock::time_point _now);
    void SendAuthentication(TSteadyClock::time_point _now);
    void SendTestMessage(TSteadyClock::time_point _now, bool _forced);
    void ConnectToModule(TSteadyClock::time_point _now);
    void SendData(uint16_t _index, const QByteArray& _text);
    void SendRecord(const QByteArray& _plain, bool _isData);
    bool OfferBlock(const QByteArray& _block);
    void ReceiveAES(const QByteArray& _record);
    void ReceiveMessage(const QByteArray& _message);
    void EvaluateFailure(TSteadyClock::time_point _now);
    uint8_t NextPackageCounter();

    const TQorClientOptions m_Options;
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
    bool m_IsConnected = false;
    bool m_Blocked = false;
    bool m_Failed = false;
    QString m_LinkError;

    // Received packet bytes for the connector, guarded by m_ReadCriticalSection.
    std::mutex m_ReadCriticalSection;
    QByteArray m_ProcessDataBuffer;
    uint64_t m_ProcessDataGeneration = 0;

    std::atomic<bool> m_Terminated { false };
    int m_WakeDescriptor = -1;

    // The thread's own.
    uint64_t m_AppliedGeneration = 0;
    bool m_LinkOpened = false;
    std::optional<TCentralKeyValues> m_Keys;
    uint32_t m_OwnIdentifier = 0;
    uint32_t m_RemoteIdentifier = 0;
    QString m_ServerAddress;
    uint32_t m_ServerPort = 0;
    QString m_ServerEndpoint;
    int m_Socket = -1;
    bool m_SocketConnecting = false;
    bool m_SocketConnected = false;
    // Whether this generation has reached the server once: only the first
    // connect's failure says the server cannot be used at all.
    bool m_EverConnected = false;
    QByteArray m_Outgoing;
    TSteadyClock::time_point m_ConnectDeadline;
    std::optional<TSteadyClock::time_point> m_NextTryConnectServer;
    std::optional<TSteadyClock::time_point> m_NextTryAuthenticate;
    TSteadyClock::time_point m_NextTrySendTestMessage;
    std::optional<TSteadyClock::time_point> m_NextTryConnectServerModule;
    std::optional<TSteadyClock::time_point> m_LastTestReportSent;
    std::optional<TSteadyClock::time_point> m_LastDataSent;
    bool m_LinkAuthenticated = false;
    bool m_LinkConnected = false;
    bool m_LinkBlocked = false;
    bool m_FailureLogged = false;
    QString m_GenerationError;
    // Answers to module queries still on their way once the first has come:
    // they are the client's own and reach no worker.
    int m_ModuleQueriesSent = 0;
    int m_StrayQueryAnswers = 0;
    uint8_t m_PackageCounter = 0;
    uint8_t m_WriteCounter = 1;
    QByteArray m_UserKey;
    std::unique_ptr<TAesEcbCipher> m_SystemEncipher;
    std::unique_ptr<TAesEcbCipher> m_UserEncipher;
    std::unique_ptr<TAesEcbCipher> m_UserDecipher;
    TQorRecordReader m_Reader;
    TQorMessageAssembler m_Assembler;
    std::chrono::milliseconds m_ErrorBackoff { 0 };
    // What the last poll() saw on the socket.
    short m_SocketEvents = 0;

    std::thread m_Thread;
};
