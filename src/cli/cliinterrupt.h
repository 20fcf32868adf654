#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM as a signal on the event loop, so that a command that
// runs until interrupted (monitor) ends as it would by itself: the module
// gets its goodbye and the output is complete. One per process; the default
// handling comes back when it goes.
class TCliInterrupt : public QObject
{
    Q_OBJECT
public:
    explicit TCliInterrupt(QObject* _parent = nullptr);
    ~TCliInterrupt() override;

    bool Install(QString* _error = nullptr);

Q_SIGNALS:
    void Interrupted(int _signal);

private:
    void OnActivated();

    QSocketNotifier* m_Notifier = nullptr;
};
