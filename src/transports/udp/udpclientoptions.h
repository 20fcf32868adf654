#pragma once

#include <chrono>
#include <cstdint>

// Timing and local port of the direct IP link. The defaults are the module's;
// tests shorten the periods.
struct TUDPClientOptions
{
    // One handshake attempt per period; the first goes out at once.
    std::chrono::milliseconds AuthenticationRetry { 30000 };
    // A keep-alive goes out after this long without any datagram sent.
    std::chrono::milliseconds KeepAliveIdle { 15000 };
    // The link has failed when a keep-alive or a data request has waited this
    // long for any answer (more than 20 whole seconds).
    std::chrono::milliseconds FailureAfter { 21000 };
    // The local port is drawn from this range.
    uint16_t LocalPortFirst = 15000;
    uint16_t LocalPortCount = 1000;
};
