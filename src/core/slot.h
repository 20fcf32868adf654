#pragma once

#include "core/channel.h"

#include <QUuid>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class TConnectionContext;

// Base of the worker threads. Each worker owns one channel and rebinds it
// whenever the connection's connector changes. Every live worker is reachable
// from the connectors' dispatch, which holds a channel only through a shared
// pointer: a replaced channel lives on until no dispatch can reach it.
//
// The owner calls Start() once the object is complete and Stop() before
// deleting it (derived destructors call Stop() first as well).
class TSlot
{
public:
    TSlot(uint16_t _index, TSplitMode _splitMode, const TConnectionContext* _context);
    virtual ~TSlot();
    TSlot(const TSlot&) = delete;
    TSlot& operator=(const TSlot&) = delete;

    void Start();
    // Asks the loop to end, wakes every wait of the worker and joins it.
    void Stop();

    bool DoTerminateThread() const { return m_DoTerminateThread.load(); }
    bool IsTerminated() const { return m_Terminated.load(); }
    std::shared_ptr<TChannel> Channel() const;
    uint16_t Index() const { return m_Index; }

    static void DispatchToChannels(uint16_t _index, const QByteArray& _data);
    // Wakes every worker waiting on its channel, to look at the link again.
    static void WakeChannels();

protected:
    // True when a new channel was created in this call.
    bool BindChannel();
    virtual void Execute() = 0;
    // Wakes the worker out of whatever wait it is in (stop, cancel, ...).
    virtual void WakeAll();

    const TConnectionContext* Context() const { return m_Context; }

    std::atomic<bool> m_DoTerminateThread { false };
    std::atomic<bool> m_Terminated { false };
    mutable std::mutex m_CriticalSection; // m_Channel, m_ConnectorIdentifier
    const uint16_t m_Index;
    const TSplitMode m_SplitMode;

private:
    std::shared_ptr<TChannel> m_Channel;
    QUuid m_ConnectorIdentifier;
    const TConnectionContext* m_Context;
    std::thread m_Thread;
};
