#include "core/systemclock.h"

QDateTime TSystemClock::WallNow() const
{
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
