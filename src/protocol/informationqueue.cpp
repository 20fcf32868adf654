/*
 * Carries frames from the reading thread to the queue's own thread under one mutex. Push appends
 * and, unless a delivery is already outstanding, posts one queued Deliver. Deliver clears that
 * flag and hands out everything pending through TakeAll as one framesArrived batch. When full,
 * Push drops the oldest frame and counts it twice: in a per-burst count that TakeAll logs and
 * resets, and in a lifetime total.
 */
#include "protocol/informationqueue.h"

#include "core/guicall.h"
#include "core/logger.h"

#include <QMetaObject>

#include <utility>

TInformationQueue::TInformationQueue(size_t _capacity, QObject* _parent)
    : QObject(_parent)
    , m_Capacity(_capacity < 1 ? 1 : _capacity)
{
    // Registration lets the frame types travel through queued signal connections.
    qRegisterMetaType<TInformationFrame>();
    qRegisterMetaType<TInformationFrames>();
}

TInformationQueue::~TInformationQueue() = default;

void TInformationQueue::Push(TInformationFrame _frame)
{
    bool post = false;
    {
        std::lock_guard lock(m_Lock);
        if (m_Frames.size() >= m_Capacity) {
            m_Frames.pop_front();
            ++m_DroppedInBurst;
            ++m_Dropped;
        }
        m_Frames.push_back(std::move(_frame));
        // Only the first push since the last delivery posts; later pushes rely on that pending
        // Deliver to pick them up.
        post = !m_DeliveryPosted;
        m_DeliveryPosted = true;
    }
    if (!post)
        return;
    std::lock_guard postLock(TGuiCall::PostLock());
    QMetaObject::invokeMethod(this, &TInformationQueue::Deliver, Qt::QueuedConnection);
}

void TInformationQueue::Clear()
{
    std::lock_guard lock(m_Lock);
    // The dropped counters and the posted flag are left as they are; a Deliver already posted then
    // finds nothing and emits nothing.
    m_Frames.clear();
}

size_t TInformationQueue::PendingCount() const
{
    std::lock_guard lock(m_Lock);
    return m_Frames.size();
}

size_t TInformationQueue::DroppedCount() const
{
    std::lock_guard lock(m_Lock);
    return m_Dropped;
}

TInformationFrames TInformationQueue::TakeAll()
{
    std::deque<TInformationFrame> taken;
    size_t dropped = 0;
    {
        std::lock_guard lock(m_Lock);
        // The swap empties the queue at once under the lock. Logging and building the list happen
        // after the lock is released, so Push is not held up.
        taken.swap(m_Frames);
        dropped = std::exchange(m_DroppedInBurst, 0);
    }
    if (dropped > 0)
        Log(ltWarning, QStringLiteral("Deliver (InformationQueue)"),
            QStringLiteral("%1 information frames dropped, the oldest first: they came faster than "
                           "they were handled")
                .arg(dropped));
    TInformationFrames frames;
    frames.reserve(qsizetype(taken.size()));
    for (TInformationFrame& frame : taken)
        frames.append(std::move(frame));
    return frames;
}

void TInformationQueue::Deliver()
{
    {
        // Frames pushed from now on post a delivery of their own.
        std::lock_guard lock(m_Lock);
        // The flag is cleared before taking, so a frame pushed during the take posts a fresh
        // Deliver instead of waiting unseen.
        m_DeliveryPosted = false;
    }
    const TInformationFrames frames = TakeAll();
    if (!frames.isEmpty())
        Q_EMIT framesArrived(frames);
}
