#pragma once

#include "core/logstartfacts.h"
#include "protocol/informationframe.h"
#include "protocol/jobhandle.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TDataSlot;
class TInformationQueue;
class TLogger;
class TdmMain;

// What the tool does with the module's live information, for the window and
// the command line alike: dispatches the information frames by their tag to
// the status list, the debug messages and the event-log hook, and starts the
// status query, the stored debug-log download and the modems' AT-log switch.
//
// Lives on the GUI thread beside the main data module. Frames come from the
// connection's information queue in batches (Attach); everything a caller
// starts returns the job's handle at once, and its outcome arrives as the
// handle's signals.
class TInformationCenter : public QObject
{
    Q_OBJECT
public:
    using TEventHandler = std::function<void(const QString& _tag, const QString& _information)>;

    explicit TInformationCenter(TdmMain& _dmMain, QObject* _parent = nullptr);
    ~TInformationCenter() override;

    // Frames of this queue are dispatched from now on (the connection
    // manager's InformationQueue()); nullptr detaches.
    void Attach(TInformationQueue* _queue);
    // One batch, as the queue delivers it.
    void Dispatch(const TInformationFrames& _frames);
    // Event-log notices ("DBEV") go here; without a handler they are dropped.
    void SetEventHandler(TEventHandler _handler) { m_EventHandler = std::move(_handler); }

    // The module log file "YYYYMMDD_module.log" in _logPath; the debug frames
    // are copied into it from now on.
    void StartModuleLogger(
        const QString& _logPath, const QString& _configurationFileName, const TLogStartFacts& _facts);
    void StopModuleLogger();
    TLogger* ModuleLogger() const { return m_ModuleLogger.get(); }

    // The status query: the list is rebuilt empty, the answer fills it.
    // _slot: the worker to use (g_DataSlot when none). Nullptr when there is
    // no worker.
    TJobHandle::TPtr GetStatus(TDataSlot* _slot = nullptr);
    // Downloads the module's stored debug log: _count "10", "20", "50", "100"
    // or "all". The table empties at once and fills page by page.
    TJobHandle::TPtr GetDebugLog(const QString& _count, TDataSlot* _slot = nullptr);
    // Switches the AT log of modem 1 or 2.
    TJobHandle::TPtr SetATLog(int _modemIndex, bool _activation, TDataSlot* _slot = nullptr);
    // The channel list the module is to stream ("SLOG:ENABLED="), also kept in
    // the settings' SLOG_CHANNELS.
    QString GetEnabledSlogTags();

    // Values the last status answer held (0: none stored).
    int LastStatusValueCount() const { return m_LastStatusValueCount; }

Q_SIGNALS:
    // Every batch, whatever its tags (the command line's monitor).
    void framesArrived(const TInformationFrames& _frames);
    // Status values were stored (a batch of frames or an answer).
    void statusUpdated();
    // Rows were added to the debug messages.
    void debugMessagesAdded(int _count);
    // Event-log notices, for event following.
    void eventFramesArrived(const TInformationFrames& _frames);
    // The identifier's text changed: its QR code is to be renewed.
    void tidChanged(const QString& _tid);
    // A relay or the expansion board changed: captions to refresh.
    void captionsChanged();
    void expansionIndicatorChanged(bool _present);
    // A page of the stored debug log was added (rows in it).
    void debugLogPageAdded(int _rows);

private:
    TDataSlot* SlotOr(TDataSlot* _slot) const;

    TdmMain& m_DmMain;
    QPointer<TInformationQueue> m_Queue;
    QMetaObject::Connection m_QueueConnection;
    TEventHandler m_EventHandler;
    std::unique_ptr<TLogger> m_ModuleLogger;
    int m_LastStatusValueCount = 0;
};
