#include "engine/connectionnotifier.h"

#include "common/detachedcopy.h"
#include "core/guicall.h"

TConnectionNotifier::TConnectionNotifier(QObject* _parent)
    : QObject(_parent)
{
    qRegisterMetaType<TConnectionState>();
}

void TConnectionNotifier::PostReady()
{
    std::lock_guard lock(TGuiCall::PostLock());
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Ordered after the post for the sanitizer (see PostLock).
            {
                std::lock_guard order(TGuiCall::PostLock());
            }
            Q_EMIT ready();
        },
        Qt::QueuedConnection);
}

void TConnectionNotifier::PostConnectFailed(const QString& _text)
{
    std::lock_guard lock(TGuiCall::PostLock());
    QMetaObject::invokeMethod(
        this,
        [this, text = DetachedCopy(_text)] {
            // Ordered after the post for the sanitizer (see PostLock).
            {
                std::lock_guard order(TGuiCall::PostLock());
            }
            Q_EMIT connectFailed(text);
        },
        Qt::QueuedConnection);
}

void TConnectionNotifier::Post(TConnectionState _state)
{
    // Queued even on the notifier's own thread: a receiver must not run inside
    // the manager's transition. A notifier deleted first takes the pending
    // calls with it.
    std::lock_guard lock(TGuiCall::PostLock());
    QMetaObject::invokeMethod(
        this,
        [this, _state] {
            // Ordered after the post for the sanitizer (see PostLock).
            {
                std::lock_guard order(TGuiCall::PostLock());
            }
            Q_EMIT stateChanged(_state);
        },
        Qt::QueuedConnection);
}
