#pragma once

#include "core/framesplitter.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class TConnector;

// The receiving end of one logical stream between the tool and the module.
// Transport threads append bytes; the owning worker reads frames. Channels are
// shared-owned: a dispatch in flight keeps a replaced channel alive.
//
// Capacity policy (both buffers hold 64 KiB):
// - input the reader has not taken yet: when an append would pass the limit,
//   the oldest bytes are dropped (the newest bytes belong to the request now
//   outstanding) and a warning names the count;
// - the splitter's work buffer: when it holds 64 KiB without a terminator, all
//   but its last 8 bytes (a possibly partial marker) are dropped with a warning.
// A partly received error marker stays buffered until its nine bytes are in.
class TChannel
{
public:
    static constexpr int c_BufferCapacity = 65536;

    TChannel(uint16_t _index, TSplitMode _splitMode, std::shared_ptr<TConnector> _connector);
    ~TChannel();
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;

    uint16_t Index() const { return m_Index; }
    TSplitMode SplitMode() const { return m_SplitMode; }
    std::shared_ptr<TConnector> Connector() const { return m_Connector.lock(); }

    // Transport side, any thread.
    void GetDataFromConnector(uint16_t _index, const QByteArray& _data);

    // Reader side: the oldest complete frame, if any.
    bool Read(QString& _data);
    // Sends a request on this channel; everything pending is discarded first so
    // that nothing received before the request can be taken for its reply.
    void Write(const QString& _data);
    void ClearOutBuffer();

    // Blocks until bytes or frames are pending, Wake() is called, the channel
    // terminates or the deadline passes. Returns true when something is pending.
    bool WaitForInput(std::chrono::steady_clock::time_point _deadline);
    // Ends a WaitForInput early (cancel, a waiting request, stop).
    void Wake();

    void Terminate();
    bool IsTerminating() const { return m_OnTerminate.load(); }

private:
    bool HasPendingLocked() const;
    void Split();

    std::mutex m_InBufferCriticalSection; // m_InBuffer, m_WakeCount
    QByteArray m_InBuffer;
    std::condition_variable m_InputArrived;
    uint64_t m_WakeCount = 0;

    std::mutex m_BufferCriticalSection; // the splitter's m_Buffer
    QByteArray m_Buffer;

    std::mutex m_OutBufferCriticalSection; // m_OutBuffer
    std::deque<QString> m_OutBuffer;
    std::atomic<size_t> m_OutCount { 0 };

    const uint16_t m_Index;
    const TSplitMode m_SplitMode;
    std::atomic<bool> m_OnTerminate { false };
    // Weak: only the connection manager owns a connector.
    const std::weak_ptr<TConnector> m_Connector;
};
