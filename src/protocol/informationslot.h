#pragma once

#include "core/slot.h"
#include "protocol/informationframe.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class TInformationQueue;

// The information worker: reads the frames the module sends unasked on
// channel 10 while the link is up and hands them to the queue, which delivers
// them to the GUI thread in batches. It never waits for the GUI thread, so a
// burst of frames neither blocks the transport nor the reader.
class TInformationSlot : public TSlot
{
public:
    static constexpr uint16_t c_ChannelIndex = 10;
    // How long the loop sleeps between two looks at the link.
    static constexpr std::chrono::milliseconds c_IdlePass { 100 };

    TInformationSlot(const TConnectionContext* _context, TInformationQueue* _queue);
    ~TInformationSlot() override;

    const QStringList& StatusTags() const { return KnownStatusTags(); }
    const QStringList& LogTags() const { return KnownLogTags(); }
    const QStringList& DebugTags() const { return KnownDebugTags(); }
    const QStringList& EventTags() const { return KnownEventTags(); }

    // Frames read since the start.
    uint64_t FramesRead() const { return m_FramesRead.load(); }

protected:
    void Execute() override;
    void WakeAll() override;

private:
    void ReadFrames();
    void Sleep(std::chrono::milliseconds _duration);

    TInformationQueue* const m_Queue;
    std::atomic<uint64_t> m_FramesRead { 0 };
    std::mutex m_WakeLock;
    std::condition_variable m_Wake;
    bool m_WakeRequested = false;
};

extern TInformationSlot* g_InformationSlot;
