#pragma once

#include "transports/cloud/cloudframesplitter.h"
#include "transports/cloud/cloudlogin.h"
#include "transports/cloud/tcpclientoptions.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The cloud link: one TCP connection to the service, which carries service
// messages ("SR"), the module's command stream ("CM") and its second stream
// ("ST"). The client connects, logs in (identification, the module's name, a
// challenge answer over MD5, opening both streams), pings an idle link and
// sorts what arrives into a CM and an ST queue.
//
// One thread owns the socket: every read, write, time stamp and login step
// happens there. Other threads only request (Open, Close, WriteToCM,
// WriteToST: a guarded queue and a wake) and read what the thread has
// published (authenticated, failed, link error, the two queues). Each Open or
// Close starts a new generation of the link; nothing learnt about an older one
// is published.
//
// The thread sleeps in poll() until bytes arrive, the socket can take more, a
// request wakes it or the next deadline (connect, reply, ping) is reached.
class TTCPClient
{
public:
    using TNotify = std::function<void()>;
    using TSteadyClock = std::chrono::steady_clock;

    // _onReceived runs on the client's thread after a queue has grown;
    // _onStateChanged there too, whenever the published state changes.
    explicit TTCPClient(
        const TTCPClientOptions& _options = {}, TNotify _onReceived = {}, TNotify _onStateChanged = {});
    ~TTCPClient();
    TTCPClient(const TTCPClient&) = delete;
    TTCPClient& operator=(const TTCPClient&) = delete;

    // _authText: the text agreed with the service; checked here, so that a
    // malformed setting is the link's error at once.
    void Open(const QString& _address, uint16_t _port, const QString& _deviceId, bool _fullAuthentication,
        const QString& _authText);
    void Close();
    // Queue one message body ("CM..." / "ST...") for the logged-in link. False
    // (and nothing queued) while the link is not logged in: a worker's write
    // can never get between the login's requests and their replies.
    bool WriteToCM(const QByteArray& _data);
    bool WriteToST(const QByteArray& _data);
    // The oldest module data of each stream; false when there is none.
    bool ReadFromCM(QByteArray& _data);
    bool ReadFromST(QByteArray& _data);
    // Closes the link and ends the thread; waits for it.
    void DoBeforeDestroy();

    bool IsTerminated() const { return m_Terminated.load(); }
    bool IsAuthenticated() const;
    // The logged-in link of this generation was lost (closed by the service,
    // a failure message, no answer to a ping, too much data without a frame).
    // Cleared by Open and Close.
    bool ConnectionFailed() const;
    // Why the link cannot be opened or was lost, as the user reads it: the
    // host cannot be found, nothing listens, the connect timed out, the
    // service refused the login, the module is offline or busy, the agreed
    // text is malformed. Empty while nothing says so and after Open or Close.
    QString LinkError() const;
    // The session identifier the service gave (for tests and logs).
    QByteArray Sid() const;

private:
    enum TStage : uint8_t { stIdle, stWaiting, stConnecting, stLoggingIn, stAuthenticated };
    enum TLoginStep : uint8_t { lsIdentify, lsDevice, lsAnswer, lsOpenCM, lsOpenST };

    struct TConfig
    {
        QString Address;
        uint16_t Port = 0;
        QString DeviceId;
        bool FullAuthentication = true;
        QString AuthText;
    };

    void Execute();
    void Pass();
    void Wake();
    bool Queue(const QByteArray& _data, const char* _sender);
    void ApplyGeneration(uint64_t _generation, const TConfig& _config, bool _opened);
    // Socket (tcpclient_socket.cpp).
    void StartConnect(TSteadyClock::time_point _now);
    void CheckConnect(TSteadyClock::time_point _now);
    void ReceiveAll();
    void FlushOut();
    void SendFrame(const QByteArray& _body);
    void ResetSocket(const QString& _why);
    void SocketError(int _error, bool _connecting);
    // Login and messages (tcpclient_login.cpp).
    void StartLogin(TSteadyClock::time_point _now);
    void SendLoginStep();
    void OnLoginReply(const QByteArray& _reply);
    void Refused(const QByteArray& _reply);
    void OnBody(const QByteArray& _body);
    void Ping(TSteadyClock::time_point _now);
    void ResetPingAt();
    void CheckDeadlines(TSteadyClock::time_point _now);
    int PollTimeoutMs(TSteadyClock::time_point _now) const;
    void SetLinkError(const QString& _reason);
    void LinkLost(const QString& _why);
    void Publish();

    const TTCPClientOptions m_Options;
    const TNotify m_OnReceived;
    const TNotify m_OnStateChanged;
    const QString m_ApplicationVersion;

    // Requests and published state, guarded by m_StateCriticalSection.
    mutable std::mutex m_StateCriticalSection;
    bool m_DoTerminate = false;
    bool m_Opened = false;
    uint64_t m_Generation = 0;
    TConfig m_Config;
    std::deque<QByteArray> m_WriteQueue;
    bool m_Authenticated = false;
    bool m_Failed = false;
    QString m_LinkError;
    QByteArray m_PublishedSid;

    std::mutex m_CMCriticalSection; // m_CMReadBuffer
    std::deque<QByteArray> m_CMReadBuffer;
    std::mutex m_STCriticalSection; // m_STReadBuffer
    std::deque<QByteArray> m_STReadBuffer;

    std::atomic<bool> m_Terminated { false };
    int m_WakeDescriptor = -1;

    // The thread's own.
    uint64_t m_AppliedGeneration = 0;
    TConfig m_Link;
    TStage m_Stage = stIdle;
    int m_Socket = -1;
    QByteArray m_OutBuffer;
    TCloudFrameSplitter m_Splitter;
    QByteArray m_SID;
    TLoginStep m_LoginStep = lsIdentify;
    QByteArray m_LoginRequest;
    CloudLogin::TSeeds m_Seeds;
    bool m_LinkAuthenticated = false;
    bool m_LinkFailed = false;
    QString m_GenerationError;
    // "host:port" of the service, for the reasons.
    QString m_Endpoint;
    TSteadyClock::time_point m_TryToConnectAt;
    TSteadyClock::time_point m_ConnectionTimeoutAt;
    TSteadyClock::time_point m_ReplyTimeoutAt;
    TSteadyClock::time_point m_PingAt;
    std::optional<TSteadyClock::time_point> m_PingSentAt;
    bool m_RestAfterError = false;

    std::thread m_Thread;
};
