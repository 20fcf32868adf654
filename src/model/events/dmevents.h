#pragma once

#include "common/memtable.h"
#include "model/events/eventparameters.h"
#include "protocol/jobhandle.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class TDataSlot;
class TdmBase;

// The events the module has reported and is reporting while the user follows
// them: the queue of reported events with the state of their transmission on
// the four notification channels merged into each row (mdEvqm), and the log of
// the other operations run for them (mdEvexLog), which shows the rows of the
// focused queue entry. Filled by the follow job page by page and kept current
// by the module's change notices. Lives in the GUI thread.
class TdmEvents : public QObject
{
    Q_OBJECT
public:
    // What the follow job needs from outside: the worker, the serial-log tags
    // the set-up write enables, whether following is on (the settings' flag)
    // and the queue's limit.
    struct THooks
    {
        std::function<QString()> EnabledSlogTags;
        std::function<void(bool _on)> SetFollowing;
        std::function<int()> QueueLimit;
    };

    explicit TdmEvents(QObject* _parent = nullptr);
    ~TdmEvents() override;

    void SetHooks(THooks _hooks) { m_Hooks = std::move(_hooks); }
    // The event data modules names are looked up in; any may be nullptr.
    void SetEventModules(const TdmBase* _inEvents, const TdmBase* _tamEvents, const TdmBase* _serviceEvents);

    TMemTable& Evqm() { return m_Evqm; }
    TMemTable& EvexLog() { return m_EvexLog; }

    // "10", "20", "50", "100" or "all".
    void SetFollowEventsCount(const QString& _count) { m_Count = _count; }
    const QString& FollowEventsCount() const { return m_Count; }

    // Following starts: both tables empty and the module's notices are
    // switched on and its logs downloaded. Nullptr without a worker.
    TJobHandle::TPtr FollowEvents(TDataSlot* _slot);
    // Following ends: the module's serial log goes back to the channels
    // without the event notices. Nullptr without a worker.
    TJobHandle::TPtr StopFollow(TDataSlot* _slot);

    // A change notice ("DBEV") from the information frames.
    void ReceiveEvents(const QString& _tag, const QString& _information);

    // Pages of the follow download.
    void RefreshEvqm(const QString& _result);
    void RefreshEvents(const QString& _page);
    void RefreshEvexlog(const QString& _page);

    void InitEvqm();
    void InitEvexLog();

    // One row of each kind as the module sends it: "<index><field><field>...".
    bool AppendEvqm(const QString& _record);
    bool AppendEvent(const QString& _record);
    bool AppendEvexlog(const QString& _record);

    // The stored form of a transmission state letter.
    static QString NormalizedState(const QString& _letter);
    // The state letter's caption as the grid shows it.
    static QString StateCaption(const QString& _letter);
    // Seconds since 1970 (UTC) as local time; empty when the text is no number.
    static QString LocalTimeOf(const QString& _seconds);
    // The operation state the module sends as "0", "1" or "2", as text.
    static QString OperationStateText(const QString& _state);
    // Rows of the operation log that belong to a queue entry, in log order.
    QList<int> EvexLogRowsOf(const QString& _queueUid) const;

Q_SIGNALS:
    // A notice or a page changed the tables (the events page refreshes).
    void eventsChanged();
    // One notice was applied: table, change ("add", "mod", "del") and the key it named.
    void noticeApplied(const QString& _table, const QString& _change, const QString& _key);
    // The follow download has ended, whatever its outcome.
    void followDownloadEnded();

private:
    void CreateTables();
    void FillEventDisplay();
    void FillEvexDisplay();
    const TdmBase* EventModuleOf(const QString& _table) const;
    const TdmBase* EvexModuleOf(const QString& _table) const;
    void RefilterLog();
    bool ApplyModification(
        TMemTable& _table, const QString& _noticeTable, const QString& _column, const QString& _value);
    void TrimQueue(int _limit);
    int QueueLimit() const;

    TMemTable m_Evqm;
    TMemTable m_EvexLog;
    THooks m_Hooks;
    const TdmBase* m_InEvents = nullptr;
    const TdmBase* m_TamEvents = nullptr;
    const TdmBase* m_ServiceEvents = nullptr;
    QHash<QString, TEventParameters> m_EventParameters;
    QString m_Count = QStringLiteral("10");
    QString m_FocusedQueueUid;
    // Off while rows are added in bulk: the log is re-filtered once at the end.
    bool m_ScrollHandlerOn = true;
    bool m_Downloading = false;
};
