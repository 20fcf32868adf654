#include "core/systemclock.h"

#include <mutex>

QDateTime TSystemClock::WallNow() const
{
    // Local time goes through the C library's shared time-zone state. The C
    // library guards it with a lock of its own that ThreadSanitizer cannot
    // see; one lock of ours keeps its reports to real races.
    static std::mutex localTimeLock;
    const std::lock_guard lock(localTimeLock);
    return QDateTime::currentDateTime();
}

std::chrono::steady_clock::time_point TSystemClock::SteadyNow() const
{
    return std::chrono::steady_clock::now();
}

const TSystemClock& TSystemClock::Instance()
{
    static const TSystemClock instance;
    return instance;
}
