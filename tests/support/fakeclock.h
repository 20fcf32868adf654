/*
 * A clock that moves only by hand. Wall and steady readings stay fixed until Advance moves both by
 * the same step under one lock, so a reader on another thread never sees one moved without the
 * other.
 */
#pragma once

#include "core/clock.h"

#include <chrono>
#include <mutex>

// A clock that moves only when told; safe to read from any thread.
class TFakeClock : public TClock
{
public:
    explicit TFakeClock(const QDateTime& _wall)
        : m_Wall(_wall)
    { }
    QDateTime WallNow() const override
    {
        const std::lock_guard lock(m_Lock);
        return m_Wall;
    }
    std::chrono::steady_clock::time_point SteadyNow() const override
    {
        const std::lock_guard lock(m_Lock);
        return m_Steady;
    }
    void Advance(std::chrono::milliseconds _step)
    {
        const std::lock_guard lock(m_Lock);
        m_Wall = m_Wall.addMSecs(_step.count());
        m_Steady += _step;
    }

private:
    mutable std::mutex m_Lock;
    QDateTime m_Wall;
    // Value-initialised, so the steady reading starts at the clock's epoch, not at the current
    // time.
    std::chrono::steady_clock::time_point m_Steady;
};
