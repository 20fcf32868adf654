#pragma once

#include "ui/captions.h"
#include "ui/countbuttons.h"

#include <QWidget>

#include <memory>

class QAction;
class QToolBar;
class QToolButton;
class TdmEvents;
class TTableGrid;

// The events page: the module's queue of reported events with the state of their transmission on
// the four notification channels (shown as coloured captions, with a legend), and below it the
// other operations run for the selected event. Both grids sort, filter and export as CSV. The
// toolbar follows the events (the newest 10, 20, 50 or 100, or all when no count is chosen),
// stops following, saves the queue and stops the running alarms; the window decides which of them
// show.
class TEventQueuePage : public QWidget
{
    Q_OBJECT
public:
    explicit TEventQueuePage(TdmEvents& _events, QWidget* _parent = nullptr);

    TTableGrid* QueueGrid() const { return m_QueueGrid; }
    TTableGrid* OperationGrid() const { return m_OperationGrid; }
    QAction* ActFollowEvents() const { return m_ActFollowEvents; }
    QAction* ActStopFollowEvents() const { return m_ActStopFollowEvents; }
    QAction* ActEventStatus() const { return m_ActEventStatus; }
    QAction* ActSaveToFile() const { return m_ActSaveToFile; }
    QAction* ActManualCancelAlarms() const { return m_ActManualCancelAlarms; }
    QToolButton* CountButton(int _index) const { return m_Counts->Button(_index); }

    // "10", "20", "50", "100", or "all" when no count is chosen.
    QString Count() const;
    void Localize();

Q_SIGNALS:
    void FollowRequested(const QString& _count);
    void StopFollowRequested();
    void EventStatusRequested(const QString& _count);
    void ManualCancelAlarmsRequested();

private:
    QWidget* MakeLegend();

    TTableGrid* m_QueueGrid;
    TTableGrid* m_OperationGrid;
    QToolBar* m_ToolBar;
    QAction* m_ActFollowEvents;
    QAction* m_ActStopFollowEvents;
    QAction* m_ActEventStatus;
    QAction* m_ActSaveToFile;
    QAction* m_ActManualCancelAlarms;
    std::unique_ptr<TCountButtons> m_Counts;
    TCaptions m_Captions;
};
