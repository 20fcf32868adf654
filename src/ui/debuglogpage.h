#pragma once

#include "ui/captions.h"
#include "ui/countbuttons.h"

#include <QWidget>

#include <memory>

class QAction;
class QLabel;
class QToolBar;
class QToolButton;
class TMemTable;
class TTableGrid;

// The debug-log page: downloads the log the module keeps (the newest 10, 20, 50 or 100 lines, or
// all of them when no count is chosen) into a grid with a filter row, and saves the grid as a CSV
// file.
class TDebugLogPage : public QWidget
{
    Q_OBJECT
public:
    explicit TDebugLogPage(TMemTable& _log, QWidget* _parent = nullptr);

    TTableGrid* Grid() const { return m_Grid; }
    QToolBar* ToolBar() const { return m_ToolBar; }
    QAction* ActEventStatus() const { return m_ActEventStatus; }
    QAction* ActSaveToFile() const { return m_ActSaveToFile; }
    QToolButton* CountButton(int _index) const { return m_Counts->Button(_index); }

    // "10", "20", "50", "100", or "all" when no count is chosen.
    QString Count() const;
    void Localize();

Q_SIGNALS:
    void QueryRequested(const QString& _count);

private:
    TTableGrid* m_Grid;
    QToolBar* m_ToolBar;
    QAction* m_ActEventStatus;
    QAction* m_ActSaveToFile;
    std::unique_ptr<TCountButtons> m_Counts;
    TCaptions m_Captions;
};
