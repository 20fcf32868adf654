#pragma once

#include <chrono>

// Periods of the central-server link. The defaults are the server's; tests
// shorten them.
struct TQorClientOptions
{
    // A closed socket is connected again after this pause.
    std::chrono::milliseconds ConnectRetry { 1000 };
    // A connect the server has not completed by then is given up and tried again.
    std::chrono::milliseconds ConnectTimeout { 10000 };
    // One handshake (authentication request and test report) per period.
    std::chrono::milliseconds AuthenticationRetry { 3000 };
    // A test report goes out after this long without any record sent.
    std::chrono::milliseconds TestReportPeriod { 30000 };
    // The module is asked again after this long while it has not answered.
    std::chrono::milliseconds ModuleQueryRetry { 3000 };
    // The link has failed when a test report has waited this long for its
    // answer (more than 13 whole seconds) ...
    std::chrono::milliseconds TestReportTimeout { 14000 };
    // ... or a data record this long for any message (more than 30 whole seconds).
    std::chrono::milliseconds DataTimeout { 31000 };
    // After a fault in the loop the socket is dropped and connected again
    // after this pause, doubled for each further fault up to the maximum.
    std::chrono::milliseconds ErrorBackoffFirst { 200 };
    std::chrono::milliseconds ErrorBackoffMax { 5000 };
};
