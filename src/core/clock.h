#pragma once

#include <QDateTime>

#include <chrono>

// Two readings of time, kept apart on purpose: the wall clock names days and
// stamps lines, and may jump (daylight saving, manual changes); the steady
// clock only measures periods. Tests substitute their own clock.
class TClock
{
public:
    virtual ~TClock() = default;
    virtual QDateTime WallNow() const = 0;
    virtual std::chrono::steady_clock::time_point SteadyNow() const = 0;
};
