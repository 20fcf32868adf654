#pragma once

#include <atomic>
#include <functional>
#include <mutex>

// The one way a worker thread runs something on the GUI thread (the thread of
// the QCoreApplication) and waits for it: job callbacks and frame dispatch go
// through here, so the tables are only ever touched by the GUI thread.
//
// The call never deadlocks a shutdown: the wait ends, with false, when _abort
// becomes true or BeginShutdown() has been called while the function has not
// started yet (it then never runs). A function already running is awaited.
// Called on the GUI thread itself, the function runs at once.
class TGuiCall
{
public:
    static bool Synchronize(
        const std::function<void()>& _function, const std::atomic<bool>* _abort = nullptr);

    // Every post from another thread to an object of the GUI thread (a queued
    // call, a deferred delete) is made under this one lock. Qt orders the
    // posts under its own mutex, which ThreadSanitizer cannot see in Debian's
    // uninstrumented Qt; the lock makes that order visible. Never held while
    // anything but the post itself runs.
    static std::mutex& PostLock();

    // From now on pending and new calls are dropped (program end).
    static void BeginShutdown();
    static void EndShutdown(); // for tests that start over
    static bool IsShuttingDown();
    static bool IsGuiThread();
};
