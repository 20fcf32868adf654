#include "core/guicall.h"

#include "core/logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace {

std::atomic<bool> g_ShuttingDown { false };

enum TCallState : uint8_t { csPending, csRunning, csDone, csAbandoned };

struct TCallShared
{
    std::mutex Lock;
    std::condition_variable Changed;
    TCallState State = csPending;
    std::function<void()> Function;
};

// Calls waiting for the GUI thread. The event posted for each call carries no
// state of its own: Qt may free it on the posting thread, and a sanitizer
// cannot see the ordering of Qt's own reference count.
std::mutex g_PendingLock;
std::deque<std::shared_ptr<TCallShared>> g_Pending;

void RunGuarded(const std::function<void()>& _function);

// Runs the oldest waiting call on the GUI thread (one per posted event).
void RunNextPending()
{
    // Abandoned calls are passed over; every live call has an event of its
    // own, so none is left waiting when an event runs another's call.
    std::shared_ptr<TCallShared> shared;
    for (;;) {
        {
            std::lock_guard lock(g_PendingLock);
            if (g_Pending.empty())
                return;
            shared = std::move(g_Pending.front());
            g_Pending.pop_front();
        }
        std::lock_guard lock(shared->Lock);
        if (shared->State != csAbandoned) {
            shared->State = csRunning;
            break;
        }
    }
    RunGuarded(shared->Function);
    {
        std::lock_guard lock(shared->Lock);
        shared->State = csDone;
    }
    shared->Changed.notify_all();
}

void RunGuarded(const std::function<void()>& _function)
{
    try {
        _function();
    } catch (const std::exception& e) {
        Log(ltError, QStringLiteral("Synchronize (GuiCall)"),
            QString::fromUtf8(e.what()) + QStringLiteral("\r\n"));
    } catch (...) {
        Log(ltError, QStringLiteral("Synchronize (GuiCall)"), QStringLiteral("unknown exception\r\n"));
    }
}

} // namespace

bool TGuiCall::IsGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool TGuiCall::Synchronize(const std::function<void()>& _function, const std::atomic<bool>* _abort)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || g_ShuttingDown.load())
        return false;
    if (IsGuiThread()) {
        RunGuarded(_function);
        return true;
    }
    auto shared = std::make_shared<TCallShared>();
    shared->Function = _function;
    bool posted = false;
    {
        // Posted under the lock the GUI thread takes first when the event runs.
        // Qt hands the event over under its own mutex, which ThreadSanitizer
        // cannot see (it is built on bare atomics), so without this the GUI
        // thread's freeing of the event and of its slot object looks unordered
        // with their allocation here whenever the dispatcher was already awake.
        std::lock_guard lock(g_PendingLock);
        g_Pending.push_back(shared);
        posted = QMetaObject::invokeMethod(
            app, [] { RunNextPending(); }, Qt::QueuedConnection);
    }
    std::unique_lock lock(shared->Lock);
    if (!posted) {
        shared->State = csAbandoned;
        return false;
    }
    for (;;) {
        if (shared->State == csDone)
            return true;
        const bool giveUp = g_ShuttingDown.load() || (_abort && _abort->load());
        if (giveUp && shared->State == csPending) {
            shared->State = csAbandoned;
            return false;
        }
        // The slice bounds how late an abort is noticed; a finished call wakes
        // the wait at once.
        shared->Changed.wait_for(lock, std::chrono::milliseconds(20));
    }
}

std::mutex& TGuiCall::PostLock()
{
    return g_PendingLock;
}

void TGuiCall::BeginShutdown()
{
    g_ShuttingDown.store(true);
}
void TGuiCall::EndShutdown()
{
    g_ShuttingDown.store(false);
}
bool TGuiCall::IsShuttingDown()
{
    return g_ShuttingDown.load();
}
