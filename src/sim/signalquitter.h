#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a clean quit of the event loop: the signal
// handler only writes a byte to a socket pair, the event loop reads it.
class TSignalQuitter : public QObject
{
    Q_OBJECT
public:
    explicit TSignalQuitter(QObject* _parent = nullptr);
    ~TSignalQuitter() override;

    bool Install(QString* _error = nullptr);

Q_SIGNALS:
    void QuitRequested(int _signal);

private:
    void OnActivated();

    QSocketNotifier* m_Notifier = nullptr;
};
