#pragma once

#include "cli/clioptions.h"
#include "core/moduletype.h"
#include "engine/connectorfactory.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "model/settings/settingsmodule.h"
#include "protocol/job.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class TConnectionManager;
class TInformationQueue;
class TJobHandle;

// How a job of the session ended.
struct TCliJobResult
{
    TCliExitCode Code = ecSuccess;
    QString Result;
    QString Error;
    // The items of a property job the module carried out before it ended.
    int ItemsDone = 0;
};

// One connection to a module for the command-line tool: the connection
// manager with its own identity and event list, driven from the thread of the
// QCoreApplication, which serves as the library's GUI thread (job callbacks
// land there). Nothing here waits: each step reports through its callback,
// on that thread, when the connection or the job says it has ended, or when
// its time-out runs out.
class TCliSession : public QObject
{
    Q_OBJECT
public:
    using TOpened = std::function<void(TCliExitCode _code, const QString& _error)>;
    using TJobDone = std::function<void(const TCliJobResult& _result)>;
    using TProgress = std::function<void(int _position, int _max, const QString& _text)>;

    TCliSession(const TCliOptions& _options, TConnectorFactory _connectorFactory,
        std::shared_ptr<TSettingsModule> _settings);
    ~TCliSession() override;
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    // Connects; _done follows once the connect sequence has identified the
    // module (ecSuccess), the module was refused, or the time-out ran out.
    void Open(const QString& _passwordDigest, TOpened _done);
    // Queues a job; _done follows with its result text when it has ended, or
    // when the time-out has passed without a reply (the job is then
    // cancelled): every step the job reports starts the time-out anew. A job
    // that fails while the link is down ends with ecNoConnection, as a
    // time-out does, whatever the time-out is.
    void RunJob(const TJob& _job, TJobDone _done);
    // The same for a job someone else queued (the configuration driver's).
    void WatchJob(const std::shared_ptr<TJobHandle>& _handle, TJobDone _done);
    // Told of every step of a job (for the progress display).
    void SetProgressHandler(TProgress _progress) { m_Progress = std::move(_progress); }
    // A step of a job watched by the command itself.
    void ShowProgress(int _position, int _max, const QString& _text)
    {
        if (m_Progress)
            m_Progress(_position, _max, _text);
    }
    // After the module went away to restart: _done(true) once the connection
    // is back and the module identified again, _done(false) when _timeout
    // passes first.
    void WaitReconnected(std::chrono::seconds _timeout, std::function<void(bool _back)> _done);
    // Disconnects (the module gets its goodbye) and stops the threads;
    // _done follows.
    void Close(std::function<void()> _done);

    const TModuleIdentity& Identity() const { return m_Identity; }
    // The module's information frames, as the connection receives them.
    TInformationQueue* InformationQueue() const;
    // The settings the command runs with (LoadCliSettings).
    const std::shared_ptr<TSettingsModule>& SettingsModule() const { return m_Settings; }
    QString ModuleType() const;
    // The module answered the identification: miYes or miNo.
    TModuleIdentification Identification() const;
    // What the program told the user since Connect, without the routine
    // connecting and disconnecting lines.
    QStringList Explanations() const;
    QStringList Warnings() const { return m_Warnings; }

private:
    // Re-examines what the pending step waits for; runs on every change the
    // connection reports and when the step's time-out runs out.
    void Reevaluate();
    void EndOpen(TCliExitCode _code, const QString& _error);
    void FinishClose();
    bool Identified() const;
    bool LinkDown() const;

    const TCliOptions m_Options;
    const std::shared_ptr<TSettingsModule> m_Settings;
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
    qsizetype m_FirstEventOfConnect = 0;
    QStringList m_Warnings;

    enum TStep : uint8_t { stIdle, stStarting, stConnecting, stReconnecting, stClosing, stClosed };
    TStep m_Step = stIdle;
    QString m_PasswordDigest;
    TOpened m_Opened;
    std::function<void()> m_Closed;
    std::function<void(bool)> m_Reconnected;
    QTimer m_StepTimer;
    TProgress m_Progress;
    // Counts the link failures the connection reported, so that a job can
    // tell whether one happened while it ran.
    int m_LinkFailures = 0;
    // How far the connect has come (1: link up, 2: identified): only a step further than before is
    // progress, so a link that keeps failing does not keep the time-out from running out.
    int m_ConnectProgress = 0;
};
