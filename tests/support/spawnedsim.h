#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

// The simulator program run as a child for end-to-end tests. Started with
// posix_spawn rather than QProcess: ThreadSanitizer follows posix_spawn, while
// QProcess's own way of starting a child hides the parent's later
// synchronization from it.
class TSpawnedSim
{
public:
    ~TSpawnedSim();

    // Starts the simulator program (_program: its path, usually
    // VERIDAN_BIN_DIR "/veridan-sim") and waits for its "listening" line.
    bool Start(const QString& _program, const QStringList& _arguments, int _waitMs, QString* _error);
    // SIGTERM and wait; true when it ended by itself with status 0.
    bool Stop(int _waitMs);
    quint16 Port() const { return m_Port; }

private:
    pid_t m_Pid = -1;
    int m_Output = -1;
    quint16 m_Port = 0;
};
