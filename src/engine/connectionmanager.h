#pragma once

#include "core/connectioncontext.h"
#include "core/connectionmode.h"
#include "core/connectorconfig.h"
#include "core/moduletype.h"
#include "engine/connectorfactory.h"
#include "protocol/job.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TConnector;
class TDataSlot;
class TLocalizedText;
class TModuleIdentity;
class TRemoterEvents;

// Runs the connection's life on its own thread: owns the transport of the
// current mode, opens it when the user wants to be connected, notices the link
// coming up or breaking, runs the connect sequence that identifies the module
// and checks the user's rights, reconnects after a failure (a queued job
// pauses and resumes) and says goodbye to the module before closing.
//
// The GUI thread asks (Connect, Disconnect, SetConnectionMode); the manager's
// thread does the work, so the transport is only ever replaced on that thread.
// The loop wakes at once on a request or a change of the link and otherwise
// passes every 50 ms. The thread creates the data worker (g_DataSlot) on its
// first pass and stops it at the end; the information worker will join it.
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
    // manager. Without a factory the build's transports are used.
    TConnectionManager(TModuleIdentity* _moduleIdentity, TRemoterEvents* _remoterEvents,
        TConnectorFactory _connectorFactory = {});
    ~TConnectionManager() override;
    TConnectionManager(const TConnectionManager&) = delete;
    TConnectionManager& operator=(const TConnectionManager&) = delete;

    // Starts the thread; its first pass applies the requested mode (USB when
    // none was requested) and creates the workers.
    void Start();
    // True once the first mode is applied and g_DataSlot exists.
    bool Ready() const { return m_Ready.load(); }

    // GUI thread. Each returns at once; the loop does the work.
    void SetConnectionMode(TConnectionMode _mode);
    // _adminPassword is the password's digest (empty: no password check).
    void Connect(const QString& _adminPassword, const TConnectorConfig& _connectorConfig);
    void Disconnect();
    // Program end: cancels what runs, lets the thread say goodbye to a
    // connected module, stop the workers and release the transport. Returns
    // false when the thread did not end within c_FinalizeWait; the owner must
    // then not destroy the manager (the process is ending anyway).
    bool DoBeforeDestroy();

    // Job callback of the identification (GUI thread).
    void GetModuleTypeSuccess();
    void LogRemoterEvent(const QString& _event);

    // TConnectionContext
    std::shared_ptr<TConnector> CurrentConnector() const override;
    TConnectionMode ConnectionMode() const override { return m_ConnectionMode.load(); }
    bool IsConnected() const override { return m_Connected.load(); }
    bool IsDisconnecting() const override { return m_Disconnecting.load(); }

    bool DoTerminateThread() const { return m_DoTerminate.load(); }
    bool IsTerminated() const { return m_Terminated.load(); }
    bool Connecting() const { return m_Connecting.load(); }
    bool Connected() const { return m_Connected.load(); }
    bool Disconnecting() const { return m_Disconnecting.load(); }
    // The user wants to be connected.
    bool ConnectRequested() const { return m_Connect.load(); }
    bool Cancel() const { return m_Cancel.load(); }
    bool Follow() const { return m_Follow.load(); }
    void SetFollow(bool _value) { m_Follow.store(_value); }
    bool RemoterEventLogEnabeld() const { return m_RemoterEventLogEnabeld.load(); }
    void SetRemoterEventLogEnabeld(bool _value) { m_RemoterEventLogEnabeld.store(_value); }
    TModuleIdentification IsIdentifiedModuleType() const { return m_IsIdentifiedModuleType.load(); }
    QString ConnectedModuleType() const;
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
    void Execute();
    void Pass(bool& _previousConnect);
    void WaitForWake(std::chrono::milliseconds _timeout);
    void Wake();
    void Finish();

    void ApplyModeRequest();
    void SetConnectionModeNow(TConnectionMode _mode);
    void ReleaseConnector();
    void CreateWorkers();
    void StopWorkers();

    void SetConnected(bool _value);
    void SetConnecting(bool _value);
    void SetDisconnecting(bool _value);
    void SetProgress(TTransferMode _mode, const QString& _text);
    void ShowStep(const TLocalizedText& _step);
    void RefreshProgress();

    // Sequences (manager's thread).
    void DoAfterConnected();
    void RunConnectSteps();
    bool Identify();
    void InitSlog();
    void DoBeforeDisconnect();
    void DoAfterDisconnect();
    TJobOutcome RunStep(const TJob& _job);
    // Queues a job and waits for it to go, at most _bound.
    bool QueueAndAwait(const TJob& _job, std::chrono::milliseconds _bound);
    bool WaitNoJob(std::chrono::milliseconds _bound);
    void ReleaseQueuedJob();
    // Runs on the GUI thread and waits; false when it could not run (stopping).
    bool OnGuiThread(const std::function<void()>& _function);

    TModuleIdentity* const m_ModuleIdentity;
    TRemoterEvents* const m_RemoterEvents;
    const TConnectorFactory m_ConnectorFactory;

    mutable std::mutex m_CriticalSection; // the texts and the parameters below
    QString m_ProgressbarText;
    QString m_AdminPassword;
    TConnectorConfig m_ConnectorConfig;
    QString m_ConnectedModuleType;
    TDeviceDisplayName m_DeviceDisplayName;

    std::atomic<bool> m_DoTerminate { false };
    std::atomic<bool> m_Terminated { false };
    std::atomic<bool> m_Connecting { false };
    std::atomic<bool> m_Disconnecting { false };
    std::atomic<bool> m_Connected { false };
    std::atomic<TConnectionMode> m_ConnectionMode { cmNone };
    std::atomic<bool> m_Connect { false };
    std::atomic<bool> m_RemoterEventLogEnabeld { true };
    std::atomic<bool> m_Follow { false };
    std::atomic<TModuleIdentification> m_IsIdentifiedModuleType { miNone };
    std::atomic<TTransferMode> m_ProgressbarTransferMode { tmNone };
    std::atomic<int> m_ProgressbarMax { 0 };
    std::atomic<int> m_ProgressbarPosition { 0 };
    std::atomic<bool> m_ProgressbarCancelButtonIsEnabled { true };
    std::atomic<bool> m_Cancel { false };
    std::atomic<bool> m_Ready { false };
    std::atomic<uint32_t> m_CompletedConnects { 0 };

    mutable std::mutex m_ConnectorLock; // m_Connector
    std::shared_ptr<TConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_DataSlot;

    // Mode requests, wake-ups and the end of the thread.
    std::mutex m_WakeLock;
    std::condition_variable m_WakeCondition;
    bool m_WakeRequested = false;
    std::optional<TConnectionMode> m_RequestedMode;
    // Wakes the identification wait.
    std::mutex m_IdentificationLock;
    std::condition_variable m_IdentificationChanged;

    std::thread m_Thread;
    bool m_Finalized = false;
    bool m_FinalizedInTime = true;
};

extern TConnectionManager* g_ConnectionManager;
