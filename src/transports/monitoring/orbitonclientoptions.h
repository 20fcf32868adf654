#pragma once

#include <QString>

#include <chrono>
#include <cstdint>

// Timing and identity of the monitoring-server link. The periods' defaults
// are the server's; tests shorten them.
struct TOrbitonClientOptions
{
    // Connect attempts are at least this far apart.
    std::chrono::milliseconds ConnectRetry { 10000 };
    // After a fault in the loop the next attempt waits twice as long as the
    // last, up to this.
    std::chrono::milliseconds ConnectRetryMax { 80000 };
    // A test report goes out after this long without any packet sent.
    std::chrono::milliseconds TestMessageIdle { 30000 };
    // The module is pinged after this long without a write.
    std::chrono::milliseconds PingIdle { 30000 };
    // How long the server may take to answer the login or a link request
    // before the socket is dropped and the login starts over.
    std::chrono::milliseconds ServerAnswerWait { 30000 };
    // How long a ping's answer is waited for before writes go out again.
    std::chrono::milliseconds PingAnswerWait { 10000 };
    // A write waits this long for the first piece of its answer; until then
    // the module is not pinged.
    std::chrono::milliseconds ReplyWait { 60000 };
    // A module that is offline, busy or linked to another tool is asked for
    // again this often, this many times in all, before the attempt ends.
    std::chrono::milliseconds LinkRetry { 5000 };
    int LinkAttempts = 3;
    // Received text not yet making a packet; beyond it the stream is dropped.
    qsizetype ProcessBufferCapacity = 64 * 1024;
    // The computer's MAC address (HID of the login) and the program's major
    // version (FW of the login).
    QString HostMacAddress = QStringLiteral("00:00:00:00:00:00");
    QString RemoterVersion = QStringLiteral("1");
};
