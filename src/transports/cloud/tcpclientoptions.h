#pragma once

#include <chrono>
#include <cstdint>

// Timing and bounds of the cloud link. The defaults are the service's; tests
// shorten the periods.
struct TTCPClientOptions
{
    // A connect that has not completed by then has failed.
    std::chrono::milliseconds ConnectTimeout { 3000 };
    // A new connect attempt follows the previous one after this long.
    std::chrono::milliseconds ReconnectDelay { 5000 };
    // Each login step waits this long for the service's reply.
    std::chrono::milliseconds ReplyTimeout { 30000 };
    // An idle link is pinged after this long without traffic either way.
    std::chrono::milliseconds PingIdle { 60000 };
    // After a ping, the link has failed when nothing at all arrives for this long.
    std::chrono::milliseconds PingAnswerTimeout { 30000 };
    // Received bytes held without a frame's end beyond this are dropped and
    // the link is opened afresh.
    int64_t ReceiveCap = 1024 * 1024;
};
