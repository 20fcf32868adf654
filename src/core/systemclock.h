#pragma once

#include "core/clock.h"

// The machine's local wall time and its monotonic clock.
class TSystemClock : public TClock
{
public:
    QDateTime WallNow() const override;
    std::chrono::steady_clock::time_point SteadyNow() const override;

    // One shared instance: the clock has no state.
    static const TSystemClock& Instance();
};
