#include "core/guicall.h"

#include "core/logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <chrono>
#include <condition_variable>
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
};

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
    const bool posted = QMetaObject::invokeMethod(
        app,
        [shared, _function] {
            {
                std::lock_guard lock(shared->Lock);
                if (shared->State == csAbandoned)
                    return;
                shared->State = csRunning;
            }
            RunGuarded(_function);
            {
                std::lock_guard lock(shared->Lock);
                shared->State = csDone;
            }
            shared->Changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted)
        return false;

    std::unique_lock lock(shared->Lock);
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
