#pragma once

#include "model/tables/tablewriter.h"
#include "protocol/jobhandle.h"

#include <QObject>

#include <QList>
#include <QPair>

#include <functional>
#include <optional>

class TDataSlot;
class TMirroredTable;
class TdmMain;

// Runs a whole read or write of the module's configuration one worker job at a time on the GUI
// thread. Its state is three fields of the settings record: the operation type (-1 none, 0 read,
// 1 write), the status (0 idle; odd n: step n is due; even n: step n-1 runs) and the
// post-operation. Each step advances the status when it submits its job; the job's callbacks
// advance it again or set it to 0, and the job's end (its handle's signal) runs the next step at
// once: nothing waits on a timer. A read fetches the properties and the eight configuration tables
// of TdmMain; a write sends the tables' ADD/MOD/DEL items and the changed properties.
class TOperationDriver : public QObject
{
    Q_OBJECT
public:
    static constexpr int c_TypeNone = -1;
    static constexpr int c_TypeRead = 0;
    static constexpr int c_TypeWrite = 1;

    struct THost
    {
        std::function<void()> SwitchOffBusySensitiveActions;
        std::function<void()> SwitchOnBusySensitiveActions;
        // The operation is over: the window re-evaluates its actions and pages.
        std::function<void()> Refresh;
    };

    TOperationDriver(TdmMain& _dmMain, QObject* _parent = nullptr);

    void SetHost(THost _host) { m_Host = std::move(_host); }
    // The worker the table jobs go to; g_DataSlot when none is set.
    void SetDataSlot(TDataSlot* _slot);

    // The table items a write would send now, in the order it sends them (an event table's
    // operation deletes come before it, the operations' other items after it), or the first refused
    // value ("TABLE, row N (key=value): COLUMN ..."). Nothing is sent or changed.
    struct TWritePreview
    {
        QList<QPair<QString, TTableTodo>> Tables;
        std::optional<QString> Refusal;
    };
    TWritePreview PreviewWrite() const;

    // _followAfter: start event following when the read succeeds.
    void StartRead(bool _followAfter = false);
    void StartWrite();
    // Window creation: runs whatever the settings say is due.
    void Start();
    // Program end: nothing more is submitted.
    void Stop();

    // True while an operation runs (the status is not 0).
    bool OnReadWriteData() const { return m_OnReadWriteData; }
    int Type() const;
    int Status() const;
    // A step is due or its job runs.
    bool Busy() const { return m_Scheduled || m_Waiting != nullptr; }

    // Runs the step that is due (the status), then schedules the next one.
    void Tick();

Q_SIGNALS:
    void OperationEnded();
    // The same, with the operation's type (c_TypeRead, c_TypeWrite) and whether its success step
    // ended it.
    void OperationFinished(int _type, bool _succeeded);
    // A step queued this job; the operation goes on when it ends. For a watcher that bounds it.
    void JobSubmitted(const TJobHandle::TPtr& _handle);

private:
    void DispatchRead(int _status);
    void DispatchWrite(int _status);
    void ResetTables();
    void ReadTable(int _status);
    void WriteTableStep(int _status);
    // Sends one table's items; _succeeded runs after the applied rows are cleared.
    void SubmitTableWrite(TMirroredTable& _table, TWriteMode _mode, const QString& _progressText,
        std::function<void()> _succeeded);
    TDataSlot* Slot() const;
    void SetStatus(int _status);
    // Runs Tick from the event loop, once however often it is asked.
    void Schedule();
    void JobEnded(TJobOutcome _outcome, int _statusAtSubmit);

    TdmMain& m_DmMain;
    THost m_Host;
    bool m_Scheduled = false;
    bool m_Stopped = false;
    // The job of the step that runs; its end schedules the next step.
    TJobHandle::TPtr m_Waiting;
    // The table job the step that runs has submitted, if any.
    TJobHandle::TPtr m_Submitted;
    TDataSlot* m_Slot = nullptr;
    bool m_OnReadWriteData = false;
};
