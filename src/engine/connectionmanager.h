#pragma once

#include "core/connectioncontext.h"
#include "core/connectionmode.h"
#include "core/connectorconfig.h"
#include "core/moduletype.h"
#include "engine/connectionnotifier.h"
#include "engine/connectionstate.h"
#include "engine/connectorfactory.h"
#include "protocol/job.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TConnector;
class TDataSlot;
class TInformationQueue;
class TInformationSlot;
class TLocalizedText;
class TModuleIdentity;
class TRemoterEvents;

// Runs the connection's life on its own thread: owns the transport of the
// current mode, opens it when the user wants to be connected, notices the link
// coming up or breaking, runs the connect sequence that identifies the module
// and checks the user's rights, reconnects after a failure (a queued job
// pauses and resumes) and says goodbye to the module before closing.
//
// The life is one state (TConnectionState), changed only by Transition, which
// logs each change and tells the creating (GUI) thread through Notifier().
// The GUI thread asks (Connect, Disconnect, RequestFinalize); the manager's
// thread does the work, so the transport is only ever replaced on that thread.
// The loop sleeps until a request, a change of the link (the transport's state
// observer) or a stop wakes it; c_PassInterval only bounds that sleep. The
// thread creates the data worker (g_DataSlot) on its first pass and stops it
// at the end; the information worker will join it.
class TConnectionManager : public TConnectionContext
{
public:
    static constexpr std::chrono::milliseconds c_PassInterval { 50 };
    // How long the connect sequence waits for the identification callback
    // once its job has ended.
    static constexpr std::chrono::milliseconds c_IdentificationWait { 2000 };
    // How long a goodbye waits for the queued job to go and for each job it queues.
    static constexpr std::chrono::milliseconds c_GoodbyeJobWait { 2000 };
    // How long finalization waits for the thread (goodbye included).
    static constexpr std::chrono::milliseconds c_FinalizeWait { 5000 };

    // _moduleIdentity and _remoterEvents live on the GUI thread and outlive the
    // manager. Without a factory the build's transports are used. The notifier
    // lives on the creating thread.
    TConnectionManager(TModuleIdentity* _moduleIdentity, TRemoterEvents* _remoterEvents,
        TConnectorFactory _connectorFactory = {});
    ~TConnectionManager() override;
    TConnectionManager(const TConnectionManager&) = delete;
    TConnectionManager& operator=(const TConnectionManager&) = delete;

    // Starts the thread; its first pass creates the connector of the start-up
    // mode (USB unless SetConnectionMode named another) and the workers.
    void Start();
    // True once the first mode is applied and g_DataSlot exists.
    bool Ready() const { return m_Ready.load(); }

    // GUI thread. Each returns at once; the loop does the work.
    // The start-up mode, or a mode chosen while nothing connects; a connection
    // of another mode ends first. Connect brings its own mode.
    void SetConnectionMode(TConnectionMode _mode);
    // _adminPassword is the password's digest (empty: no password check). The
    // transport of _connectorConfig.Mode (the current one for cmNone) opens.
    // Asked while a disconnect is under way, the connect follows it; asked
    // while connecting or connected, it is refused (false).
    bool Connect(const QString& _adminPassword, const TConnectorConfig& _connectorConfig);
    void Disconnect();
    // Program end without waiting: cancels what runs; the thread says goodbye
    // to a connected module, stops the workers, releases the transport and
    // ends with csFinalized (see Notifier()).
    void RequestFinalize();
    // RequestFinalize, then waits for the thread at most c_FinalizeWait without
    // serving the GUI thread (job callbacks the thread waits for on it are
    // dropped once TGuiCall shuts down, or the wait ends at its bound). Returns
    // false when the thread did not end in time; the owner must then not
    // destroy the manager (the process is ending anyway).
    bool DoBeforeDestroy();

    // Job callback of the identification (GUI thread).
    void GetModuleTypeSuccess();
    void LogRemoterEvent(const QString& _event);

    // State changes, emitted on the creating thread.
    TConnectionNotifier* Notifier() const { return m_Notifier.get(); }
    // The module's information frames, delivered in batches on the creating thread.
    TInformationQueue* InformationQueue() const { return m_InformationQueue.get(); }
    TConnectionState State() const { return m_State.load(); }

    // TConnectionContext
    std::shared_ptr<TConnector> CurrentConnector() const override;
    TConnectionMode ConnectionMode() const override { return m_ConnectionMode.load(); }
    bool IsConnected() const override { return Connected(); }
    bool IsDisconnecting() const override { return Disconnecting(); }

    bool DoTerminateThread() const { return m_DoTerminate.load(); }
    bool IsTerminated() const { return State() == csFinalized; }
    // From opening the transport until the connect sequence has ended.
    bool Connecting() const;
    // The manager's view of the link: up and identifying, or connected.
    bool Connected() const;
    bool Disconnecting() const { return State() == csDisconnecting; }
    // The user wants to be connected.
    bool ConnectRequested() const;
    // The user gave up (or the program ends): whatever runs stops.
    bool Cancel() const;
    bool Follow() const { return m_Follow.load(); }
    void SetFollow(bool _value) { m_Follow.store(_value); }
    bool RemoterEventLogEnabled() const { return m_RemoterEventLogEnabled.load(); }
    void SetRemoterEventLogEnabled(bool _value) { m_RemoterEventLogEnabled.store(_value); }
    TModuleIdentification IsIdentifiedModuleType() const { return m_IsIdentifiedModuleType.load(); }
    QString ConnectedModuleType() const;
    // Without a module (the offline configurator): the type the configuration is built for.
    void SetConnectedModuleType(const QString& _moduleType);
    // Why the last connect attempt failed or the link was lost, as the user
    // reads it ("Connecting failed: ...", "The connection was lost: ..."); the
    // same text goes to the event list. Empty until then; Connect clears it.
    // A connect that fails at once also reports it through
    // Notifier()->connectFailed, after the change to csDisconnected.
    QString LastError() const;
    // Connect sequences that ran to their end since the start.
    uint32_t CompletedConnects() const { return m_CompletedConnects.load(); }

    TTransferMode ProgressbarTransferMode() const { return m_ProgressbarTransferMode.load(); }
    bool ProgressbarCancelButtonIsEnabled() const { return m_ProgressbarCancelButtonIsEnabled.load(); }
    int ProgressbarPosition() const { return m_ProgressbarPosition.load(); }
    int ProgressbarMax() const { return m_ProgressbarMax.load(); }
    QString ProgressbarText() const;

    // Display names of the maker's other devices (tests give their own).
    void SetDeviceDisplayName(TDeviceDisplayName _displayName);

private:
    // The one place the state changes: false (and nothing changes) when the
    // table does not allow the step.
    bool Transition(TConnectionState _to);
    void Execute();
    void Pass();
    void WaitForWake(std::chrono::milliseconds _timeout);
    void Wake();
    void Finish();

    // Loop steps (manager's thread).
    void OpenOrIdentify();
    // The transport says its link cannot work: a connect gives up at once, a
    // reconnection says why and goes on trying.
    void LinkUnusable(const std::shared_ptr<TConnector>& _connector, const QString& _reason);
    // The connect attempt ends without a connection; _text tells the user why.
    void ConnectFailed(const std::shared_ptr<TConnector>& _connector, const QString& _text);
    void SetLastError(const QString& _text);
    void CheckLink();
    // The link is gone while in use: close, and open again at once.
    void Reconnect();
    void EndConnection();
    void ApplyModeRequest();
    void SetConnectionModeNow(TConnectionMode _mode);
    void ReleaseConnector();
    void CreateWorkers();
    void StopWorkers();

    void SetProgress(TTransferMode _mode, const QString& _text);
    void ShowStep(const TLocalizedText& _step);
    void RefreshProgress(TConnectionState _state);

    // Sequences (manager's thread).
    void DoAfterConnected();
    // False when the sequence stopped early.
    bool RunConnectSteps();
    bool Identify();
    void InitSlog();
    void DoBeforeDisconnect();
    void DoAfterDisconnect();
    bool SequenceCancelled() const;
    TJobOutcome RunStep(const TJob& _job);
    // Queues a job and waits for it to go, at most _bound.
    bool QueueAndAwait(const TJob& _job, std::chrono::milliseconds _bound);
    // Waits until the data worker has no job, at most _bound (false then).
    bool WaitNoJob(std::chrono::milliseconds _bound);
    void ReleaseQueuedJob();
    // Runs on the GUI thread and waits; false when it could not run (stopping).
    bool OnGuiThread(const std::function<void()>& _function);

    TModuleIdentity* const m_ModuleIdentity;
    TRemoterEvents* const m_RemoterEvents;
    const TConnectorFactory m_ConnectorFactory;
    std::unique_ptr<TConnectionNotifier> m_Notifier;

    mutable std::mutex m_CriticalSection; // the texts and the parameters below
    QString m_ProgressbarText;
    QString m_AdminPassword;
    TConnectorConfig m_ConnectorConfig;
    QString m_ConnectedModuleType;
    TDeviceDisplayName m_DeviceDisplayName;
    QString m_LastError;
    // The manager's thread: the transport's reason last told while reconnecting.
    QString m_ReportedLinkError;

    std::atomic<TConnectionState> m_State { csDisconnected };
    std::atomic<bool> m_DoTerminate { false };
    std::atomic<TConnectionMode> m_ConnectionMode { cmNone };
    std::atomic<bool> m_RemoterEventLogEnabled { true };
    std::atomic<bool> m_Follow { false };
    std::atomic<TModuleIdentification> m_IsIdentifiedModuleType { miNone };
    std::atomic<TTransferMode> m_ProgressbarTransferMode { tmNone };
    std::atomic<int> m_ProgressbarMax { 0 };
    std::atomic<int> m_ProgressbarPosition { 0 };
    std::atomic<bool> m_ProgressbarCancelButtonIsEnabled { true };
    std::atomic<bool> m_Ready { false };
    std::atomic<uint32_t> m_CompletedConnects { 0 };

    mutable std::mutex m_ConnectorLock; // m_Connector
    std::shared_ptr<TConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_DataSlot;
    std::unique_ptr<TInformationQueue> m_InformationQueue;
    std::unique_ptr<TInformationSlot> m_InformationSlot;

    // The state's changes, requests, wake-ups and the identification: one
    // lock and one condition, so every wait of the thread wakes on all of them.
    mutable std::mutex m_StateLock;
    std::condition_variable m_StateChanged;
    bool m_WakeRequested = false;
    bool m_ConnectAfterDisconnect = false;
    std::optional<TConnectionMode> m_RequestedMode;

    std::thread m_Thread;
    bool m_Finalized = false;
    bool m_FinalizedInTime = true;
};

extern TConnectionManager* g_ConnectionManager;
