/*
 * Moves received bytes through three buffers, each under its own mutex. Transport threads append
 * to the input buffer and notify waiters. The reader's Read moves those bytes into the work
 * buffer, where SplitFrames cuts complete frames out into the out queue, and then pops the oldest
 * frame. Whenever the work lock is held together with another lock, it is taken first. m_OutCount
 * mirrors the out queue's size so that WaitForInput can see queued frames while holding only the
 * input lock.
 */
#include "core/channel.h"

#include "core/connector.h"
#include "core/logger.h"

namespace {
QString Prefix(uint16_t _index)
{
    return QStringLiteral("Index = %1").arg(_index);
}
// Bytes kept from the end of a full work buffer that holds no terminator: enough for the longest
// partial marker, eight bytes of the nine-byte error marker.
constexpr int c_KeepOnOverflow = 8;
} // namespace

TChannel::TChannel(uint16_t _index, TSplitMode _splitMode, std::shared_ptr<TConnector> _connector)
    : m_Index(_index)
    , m_SplitMode(_splitMode)
    , m_Connector(std::move(_connector))
{
    // Reserving up front saves reallocations while the buffers stay within capacity.
    m_InBuffer.reserve(c_BufferCapacity);
    m_Buffer.reserve(c_BufferCapacity);
}

TChannel::~TChannel()
{
    Terminate();
}

void TChannel::Terminate()
{
    // The exchange makes Terminate run once; the destructor's call after an explicit Terminate
    // returns here.
    if (m_OnTerminate.exchange(true))
        return;
    Log(ltDebug, QStringLiteral("Destroy (Channel)"), Prefix(m_Index) + QStringLiteral(".."));
    // Wake ends any WaitForInput in progress, whose predicate also checks m_OnTerminate.
    Wake();
    // Taking each lock once lets an operation running on another thread finish.
    {
        std::lock_guard lock(m_InBufferCriticalSection);
    }
    {
        std::lock_guard lock(m_BufferCriticalSection);
    }
    {
        std::lock_guard lock(m_OutBufferCriticalSection);
    }
    Log(ltDebug, QStringLiteral("Destroy (Channel)"), Prefix(m_Index) + QStringLiteral(" Done."));
}

void TChannel::GetDataFromConnector(uint16_t _index, const QByteArray& _data)
{
    // Data tagged with another index, empty data and anything arriving after termination are
    // ignored without notifying waiters.
    if (_index != m_Index || m_OnTerminate.load() || _data.isEmpty())
        return;
    qsizetype dropped = 0;
    {
        std::lock_guard lock(m_InBufferCriticalSection);
        const qsizetype total = m_InBuffer.size() + _data.size();
        // Example: the buffer holds 60000 bytes and 10000 arrive, so total = 70000 and the 4464
        // oldest bytes go, leaving 65536. If the data alone is 65536 bytes or more, only its last
        // 65536 are kept, and the count includes the whole old buffer.
        if (total > c_BufferCapacity) {
            dropped = total - c_BufferCapacity;
            if (_data.size() >= c_BufferCapacity) {
                m_InBuffer = _data.right(c_BufferCapacity);
            } else {
                m_InBuffer.remove(0, dropped);
                m_InBuffer.append(_data);
            }
        } else {
            m_InBuffer.append(_data);
        }
    }
    // Notified after the lock is released, so a woken waiter can take it at once.
    m_InputArrived.notify_all();
    if (dropped > 0)
        Log(ltWarning, QStringLiteral("GetDataFromConnector (Channel)"),
            Prefix(m_Index) + QStringLiteral(", input overflow, %1 bytes dropped").arg(dropped));
}

void TChannel::Split()
{
    // The work lock is held through the whole split, so a ClearOutBuffer cannot run between the
    // move and the split. The input lock is held only for the move, so transport appends wait just
    // briefly.
    std::lock_guard workLock(m_BufferCriticalSection);
    {
        std::lock_guard lock(m_InBufferCriticalSection);
        if (!m_InBuffer.isEmpty()) {
            m_Buffer.append(m_InBuffer);
            m_InBuffer.resize(0);
        }
    }
    if (m_Buffer.isEmpty())
        return;
    TSplitResult result = SplitFrames(m_SplitMode, m_Buffer, m_Index);
    const QString sender = m_SplitMode == smInformation
        ? QStringLiteral("RefreshOutBufferSplitAsInformation (Channel)")
        : QStringLiteral("RefreshOutBufferSplitAsData (Channel)");
    for (const QString& line : result.LogLines)
        Log(ltDebug, sender, line);
    // What is left after splitting holds no complete frame. Example: 65536 bytes without a
    // terminator lose 65528 and keep the last 8.
    if (m_Buffer.size() >= c_BufferCapacity) {
        const qsizetype dropped = m_Buffer.size() - c_KeepOnOverflow;
        m_Buffer.remove(0, dropped);
        Log(ltWarning, QStringLiteral("Read (Channel)"),
            Prefix(m_Index) + QStringLiteral(", no frame end in %1 bytes, dropped").arg(dropped));
    }
    if (!result.Frames.isEmpty()) {
        std::lock_guard lock(m_OutBufferCriticalSection);
        for (QString& frame : result.Frames)
            m_OutBuffer.push_back(std::move(frame));
        // Stored under the out lock, so WaitForInput's count never runs ahead of the queue.
        m_OutCount.store(m_OutBuffer.size());
    }
}

bool TChannel::Read(QString& _data)
{
    // Cleared first, so a false return always leaves _data empty.
    _data.clear();
    if (m_OnTerminate.load())
        return false;
    // Frames are cut only here, on the reader's thread. WaitForInput returns true for raw input
    // bytes too, and a Read after it may still find no complete frame.
    Split();
    {
        std::lock_guard lock(m_OutBufferCriticalSection);
        if (m_OutBuffer.empty())
            return false;
        _data = std::move(m_OutBuffer.front());
        m_OutBuffer.pop_front();
        m_OutCount.store(m_OutBuffer.size());
    }
    // Logged by the split as it arrived, and by the reader with its request.
    return true;
}

void TChannel::Write(const QString& _data)
{
    // The payload itself is the caller's to log, with its request.
    Log(ltDebug, QStringLiteral("Write (Channel)"),
        Prefix(m_Index) + QStringLiteral(", Write %1 characters").arg(_data.size()));
    ClearOutBuffer();
    // The connector is held weakly and may already be released; locking keeps it alive for the
    // write.
    if (const std::shared_ptr<TConnector> connector = m_Connector.lock())
        connector->Write(m_Index, _data.toUtf8());
    else
        Log(ltDebug, QStringLiteral("Write (Channel)"),
            Prefix(m_Index) + QStringLiteral(", Connector is not assigned"));
}

void TChannel::ClearOutBuffer()
{
    if (m_OnTerminate.load())
        return;
    qsizetype bytes = 0;
    size_t frames = 0;
    {
        // The work buffer lock also keeps a split on the reader's thread out.
        std::lock_guard workLock(m_BufferCriticalSection);
        {
            std::lock_guard lock(m_InBufferCriticalSection);
            // Counts bytes from both byte buffers before they are emptied. Frames are counted
            // separately, and both counts are logged with the same text.
            bytes = m_InBuffer.size() + m_Buffer.size();
            m_InBuffer.resize(0);
        }
        m_Buffer.resize(0);
    }
    {
        std::lock_guard lock(m_OutBufferCriticalSection);
        frames = m_OutBuffer.size();
        m_OutBuffer.clear();
        m_OutCount.store(0);
    }
    const QString sender = QStringLiteral("ClearOutBuffer (Channel)");
    if (bytes > 0)
        Log(ltDebug, sender, Prefix(m_Index) + QStringLiteral(", Data count = %1").arg(bytes));
    if (frames > 0)
        Log(ltDebug, sender, Prefix(m_Index) + QStringLiteral(", Data count = %1").arg(frames));
}

bool TChannel::HasPendingLocked() const
{
    // The caller must hold m_InBufferCriticalSection. m_OutCount is atomic, so the out lock is not
    // needed.
    return !m_InBuffer.isEmpty() || m_OutCount.load() > 0;
}

bool TChannel::WaitForInput(std::chrono::steady_clock::time_point _deadline)
{
    std::unique_lock lock(m_InBufferCriticalSection);
    // Only a Wake after this snapshot changes m_WakeCount and ends the wait. The predicate is
    // tested before sleeping, so pending data returns at once.
    const uint64_t wakeCount = m_WakeCount;
    m_InputArrived.wait_until(lock, _deadline,
        [&] { return HasPendingLocked() || m_WakeCount != wakeCount || m_OnTerminate.load(); });
    // Reports what is pending, not why the wait ended: a Wake, termination or a timeout with
    // nothing pending all give false.
    return HasPendingLocked();
}

void TChannel::Wake()
{
    {
        std::lock_guard lock(m_InBufferCriticalSection);
        // Incremented under the input lock, so a waiter between its predicate test and its sleep
        // cannot miss the wake.
        ++m_WakeCount;
    }
    m_InputArrived.notify_all();
}
