#pragma once

#include "engine/connectionstate.h"

#include <QObject>

// Tells the thread that created the connection manager (the GUI thread) of
// every change of the connection's state. Post may be called on any thread;
// the signal is always emitted on the notifier's own thread, in the order of
// the changes, so a receiver never needs a lock.
class TConnectionNotifier : public QObject
{
    Q_OBJECT
public:
    explicit TConnectionNotifier(QObject* _parent = nullptr);
    void Post(TConnectionState _state);
    // The manager's thread has created its transport and workers.
    void PostReady();
    void PostConnectFailed(const QString& _text);

Q_SIGNALS:
    void stateChanged(TConnectionState _state);
    void ready();
    // A connect attempt ended at once without a connection; _text says why.
    void connectFailed(const QString& _text);
};
