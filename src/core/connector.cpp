/*
 * Runs the transport's own thread. Execute loops until m_DoTerminate is set, pulling lower-layer
 * data while active and connected, then housekeeping, then resting PassIntervalMs unless WakeLoop
 * cuts the rest short. Received bytes reach the channels through DispatchOnReceiveEvent, and link
 * changes reach the manager through the state observer. Shutdown sets m_DoTerminate, wakes the
 * loop and joins the thread, or detaches it when called on that thread itself.
 */
#include "core/connector.h"

#include "core/logger.h"
#include "core/slot.h"

#include <exception>

TConnector::TConnector()
    : m_Identifier(QUuid::createUuid())
{
    Log(ltDebug, QStringLiteral("Create (Connector)"), QStringLiteral("Create.."));
    Log(ltDebug, QStringLiteral("Create (Connector)"), QStringLiteral("Created."));
}

TConnector::~TConnector()
{
    // Make<T>() stops the thread before the object goes; this covers a
    // connector whose construction failed after Start.
    if (m_Thread.joinable()) {
        m_DoTerminate.store(true);
        WakeLoop();
        // A thread cannot join itself (std::thread::join would throw), so on the loop's own thread
        // it is detached instead.
        if (m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach();
        else
            m_Thread.join();
    }
}

void TConnector::Start()
{
    // The lambda captures this; Make calls Start only after the derived object is fully
    // constructed.
    m_Thread = std::thread([this] { Execute(); });
}

void TConnector::SetConnectionFailed(bool _value)
{
    m_ConnectionFailed.store(_value);
    // Only a failure closes the link and notifies; passing false just stores the flag.
    if (_value) {
        Close();
        NotifyStateChanged();
    }
}

void TConnector::SetStateObserver(std::function<void()> _observer)
{
    std::lock_guard lock(m_ObserverLock);
    m_StateObserver = std::move(_observer);
}

void TConnector::NotifyStateChanged()
{
    // Called under the lock so that clearing the observer waits for a call in
    // flight: the observer's owner may go away right after.
    {
        std::lock_guard lock(m_ObserverLock);
        if (m_StateObserver)
            m_StateObserver();
    }
    // A worker waiting for an answer on a link that has just failed hears of it now.
    TSlot::WakeChannels();
}

void TConnector::Open(const TConnectorConfig& /*_connectorConfig*/)
{
    m_Active.store(true);
    WakeLoop();
}

void TConnector::Close()
{
    m_Active.store(false);
}

QString TConnector::CustomProgressbarTextConst()
{
    std::lock_guard lock(m_TextLock);
    // Read and cleared in one step under the lock, so each text is handed out once.
    return std::exchange(m_CustomProgressbarTextConst, QString());
}

void TConnector::SetCustomProgressbarTextConst(const QString& _name)
{
    std::lock_guard lock(m_TextLock);
    m_CustomProgressbarTextConst = _name;
}

void TConnector::DispatchOnReceiveEvent(uint16_t _index, const QByteArray& _data)
{
    try {
        // Bytes arriving while not connected are dropped. Exceptions from the dispatch are logged
        // instead of escaping into the calling transport thread.
        if (!GetIsConnected())
            return;
        TSlot::DispatchToChannels(_index, _data);
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("DispatchOnReceiveEvent (Connector)"), QString::fromUtf8(e.what()));
    }
}

void TConnector::WakeLoop()
{
    {
        std::lock_guard lock(m_LoopLock);
        // Set under the loop lock, so a wake between the loop's predicate test and its sleep is
        // not lost.
        m_LoopWakeRequested = true;
    }
    m_LoopWake.notify_all();
}

void TConnector::DoBeforeDestroy()
{
    m_DoTerminate.store(true);
    WakeLoop();
    if (m_Thread.joinable()) {
        if (m_Thread.get_id() == std::this_thread::get_id())
            m_Thread.detach();
        else
            m_Thread.join();
    }
}

void TConnector::Execute()
{
    const QString sender = QStringLiteral("Execute (Connector)");
    Log(ltDebug, sender, QStringLiteral("Execute.."));
    while (!m_DoTerminate.load()) {
        // The rest used while inactive, or when a pass throws before PassIntervalMs is reached.
        int restMs = 100;
        try {
            if (m_Active.load()) {
                if (GetIsConnected())
                    ReadDataFromUnderLayer();
                MaintainConnection();
                restMs = PassIntervalMs();
            }
        } catch (const std::exception& e) {
            Log(ltError, sender, QString::fromUtf8(e.what()) + QStringLiteral("\r\n"));
        }
        std::unique_lock lock(m_LoopLock);
        m_LoopWake.wait_for(lock, std::chrono::milliseconds(restMs),
            [this] { return m_LoopWakeRequested || m_DoTerminate.load(); });
        // Reset after each wait; a WakeLoop during a pass leaves the flag set, so the next wait
        // returns at once.
        m_LoopWakeRequested = false;
    }
    Log(ltDebug, sender, QStringLiteral("Terminated."));
    // Set only after the loop has left, once its last pass is over.
    m_Terminated.store(true);
}
