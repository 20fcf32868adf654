#pragma once

#include "cli/clioptions.h"
#include "engine/connectorfactory.h"
#include "core/moduletype.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/job.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class TConnectionManager;

// One connection to a module for the command-line tool: the connection
// manager with its own identity and event list, driven from the thread of the
// QCoreApplication, which serves as the library's GUI thread (job callbacks
// land there while the session waits).
class TCliSession
{
public:
    TCliSession(const TCliOptions& _options, TConnectorFactory _connectorFactory);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    // Connects and waits, at most the time-out, for the connect sequence.
    // ecSuccess once the module is identified; otherwise _error says why.
    TCliExitCode Open(const QString& _passwordDigest, QString& _error);
    // Queues a job and waits for it, at most the time-out. _result is the
    // job's result text.
    TCliExitCode RunJob(TJob _job, QString& _result, QString& _error);
    // Disconnects (the module gets its goodbye) and stops the threads.
    void Close();

    const TModuleIdentity& Identity() const { return m_Identity; }
    QString ModuleType() const;
    // The module answered the identification: miYes or miNo.
    TModuleIdentification Identification() const;
    // What the program told the user since Connect, without the routine
    // connecting and disconnecting lines.
    QStringList Explanations() const;
    QStringList Warnings() const { return m_Warnings; }

    // Runs the GUI thread's events until _done or the deadline.
    static bool WaitUntil(
        const std::function<bool()>& _done, std::chrono::steady_clock::time_point _deadline);

private:
    std::chrono::steady_clock::time_point Deadline() const;

    const TCliOptions m_Options;
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
    qsizetype m_FirstEventOfConnect = 0;
    QStringList m_Warnings;
    bool m_Closed = false;
};
