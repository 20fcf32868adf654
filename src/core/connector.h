#pragma once

#include "core/connectorconfig.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum TConnectorKind : uint8_t { ckUSB = 0, ckOther = 1 };

// The abstract transport. Its thread pulls what the lower layer received and
// dispatches it, tagged with a channel index, to the workers' channels.
//
// Connectors are created with Make<T>(), which starts the thread only once the
// object is complete, and are released through the shared pointer it returns,
// whose deleter stops the thread (DoBeforeDestroy) before the object goes. So a
// loop can never call into a half-destroyed transport.
class TConnector
{
public:
    template<class T, class... Args> static std::shared_ptr<T> Make(Args&&... _args)
    {
        std::shared_ptr<T> connector(new T(std::forward<Args>(_args)...), [](T* _p) {
            static_cast<TConnector*>(_p)->DoBeforeDestroy();
            delete _p;
        });
        connector->Start();
        return connector;
    }

    virtual ~TConnector();
    TConnector(const TConnector&) = delete;
    TConnector& operator=(const TConnector&) = delete;

    virtual QString Name() const = 0;
    virtual TConnectorKind Kind() const { return ckOther; }

    virtual bool GetIsConnected() { return false; }
    // Reports an established link's failure once.
    virtual bool GetConnectionFailed() { return m_ConnectionFailed.exchange(false); }
    // Whether the established link has failed, leaving the report to GetConnectionFailed: a request
    // of the connection manager's own sequence gives up on it instead of waiting out its time-out.
    virtual bool LinkFailed() { return m_ConnectionFailed.load(); }
    void SetConnectionFailed(bool _value);
    // A server refused the tool; the connection manager gives up.
    virtual bool GetBlocked() { return false; }
    // Why the link cannot be opened or was lost (a host that cannot be found,
    // a port nobody listens on, a network that cannot be reached), as the user
    // reads it; empty while nothing says so. Open and Close clear it. It lets
    // the connection manager give up at once instead of waiting out a time-out.
    virtual QString GetLinkError() { return QString(); }

    // Start connecting without blocking.
    virtual void Open(const TConnectorConfig& _connectorConfig);
    // Drop the link without blocking.
    virtual void Close();
    // Sends the bytes on the given channel; logs failures, never throws.
    virtual void Write(uint16_t _index, const QByteArray& _data) = 0;

    bool IsActive() const { return m_Active.load(); }
    bool DoTerminate() const { return m_DoTerminate.load(); }
    bool Terminated() const { return m_Terminated.load(); }
    QUuid Identifier() const { return m_Identifier; }
    // Name of a localized text to show while connecting; read-and-cleared.
    QString CustomProgressbarTextConst();
    void SetCustomProgressbarTextConst(const QString& _name);

    // The connection manager's wake-up: called (on any thread) when the link
    // comes up, goes down or fails, so the manager need not wait for its next
    // pass. Cleared before the connector is released.
    void SetStateObserver(std::function<void()> _observer);
    void NotifyStateChanged();

    // Hands received bytes to the workers' channels (each keeps its own index).
    // Dropped while the connector reports itself not connected.
    void DispatchOnReceiveEvent(uint16_t _index, const QByteArray& _data);

    // Stops the loop and waits for it; transports stop their own threads too.
    // The owner may call it before letting the object go, so that no thread
    // of the transport outlives it; calling it again does nothing.
    virtual void DoBeforeDestroy();

protected:
    TConnector();

    // Called on the connector thread while active and connected.
    virtual void ReadDataFromUnderLayer() { }
    // Housekeeping on the connector thread while active.
    virtual void MaintainConnection() { }
    // How long the loop rests between passes while active. Transports that
    // deliver from their own threads keep it long and call WakeLoop().
    virtual int PassIntervalMs() const { return 50; }
    void WakeLoop();

    std::mutex m_CriticalSection;

private:
    void Start();
    void Execute();

    std::atomic<bool> m_DoTerminate { false };
    std::atomic<bool> m_Terminated { false };
    const QUuid m_Identifier;
    std::atomic<bool> m_Active { false };
    std::atomic<bool> m_ConnectionFailed { false };
    std::mutex m_TextLock;
    QString m_CustomProgressbarTextConst;
    std::mutex m_ObserverLock;
    std::function<void()> m_StateObserver;

    std::mutex m_LoopLock;
    std::condition_variable m_LoopWake;
    bool m_LoopWakeRequested = false;
    std::thread m_Thread;
};
