#pragma once

#include "protocol/informationframe.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <mutex>

// Hands the information frames from the worker that reads them to the thread
// the queue lives on (the GUI thread). The reader never waits for that
// thread: Push takes a short lock and, when the queue was empty, posts one
// delivery; the delivery takes everything pending, so the consumers hear of a
// burst as one batch instead of frame by frame.
//
// The queue is bounded. When the consumer falls behind, the oldest frames go
// (status and debug frames are superseded by newer ones); the delivery after
// the burst logs how many, once.
class TInformationQueue : public QObject
{
    Q_OBJECT
public:
    static constexpr size_t c_DefaultCapacity = 4096;

    explicit TInformationQueue(size_t _capacity = c_DefaultCapacity, QObject* _parent = nullptr);
    ~TInformationQueue() override;

    // Any thread.
    void Push(TInformationFrame _frame);
    // Drops what is pending (a new connection).
    void Clear();
    size_t Capacity() const { return m_Capacity; }
    size_t PendingCount() const;
    // Frames dropped since the queue was made.
    size_t DroppedCount() const;

    // The queue's thread: takes everything pending at once (what a delivery
    // does; for consumers that do not want the signal).
    TInformationFrames TakeAll();

Q_SIGNALS:
    // One batch, oldest frame first.
    void framesArrived(const TInformationFrames& _frames);

private:
    void Deliver();

    const size_t m_Capacity;
    mutable std::mutex m_Lock; // everything below
    std::deque<TInformationFrame> m_Frames;
    bool m_DeliveryPosted = false;
    size_t m_DroppedInBurst = 0;
    size_t m_Dropped = 0;
};
