#include "engine/connectionnotifier.h"

TConnectionNotifier::TConnectionNotifier(QObject* _parent)
    : QObject(_parent)
{
    qRegisterMetaType<TConnectionState>();
}

void TConnectionNotifier::Post(TConnectionState _state)
{
    // Queued even on the notifier's own thread: a receiver must not run inside
    // the manager's transition. A notifier deleted first takes the pending
    // calls with it.
    QMetaObject::invokeMethod(
        this, [this, _state] { Q_EMIT stateChanged(_state); }, Qt::QueuedConnection);
}
