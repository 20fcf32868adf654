#pragma once

#include "ui/captions.h"
#include "ui/eventkind.h"
#include "ui/formmode.h"

#include <QWidget>

class TdmBase;
class TfrmEventDlg;
class TfrmEvexDlg;
class TPageTables;
class TPropertyValueLists;
class TTableGrid;

// One of the three event pages: the events above, the operations of the focused event below, and
// the edits the main window's event and operation actions ask for.
class TEventsPage : public QWidget
{
    Q_OBJECT
public:
    TEventsPage(TEventKind _kind, TdmBase& _events, TPageTables& _tables, TPropertyValueLists& _valueLists,
        QWidget* _parent = nullptr);

    TEventKind Kind() const { return m_Kind; }
    TdmBase& Events() const { return m_Events; }
    TTableGrid* Grid() const { return m_Grid; }
    TTableGrid* EvexGrid() const { return m_EvexGrid; }
    TfrmEventDlg* Dialog() const { return m_Dialog; }
    TfrmEvexDlg* EvexDialog() const { return m_EvexDialog; }
    bool HasRows() const;
    bool HasEvexRows() const;

    // Each returns true when the table changed.
    bool AppendEvent();
    bool CloneEvent();
    bool ModifyEvent();
    bool DeleteEvent();
    bool AppendEvex();
    bool CloneEvex();
    bool ModifyEvex();
    bool DeleteEvex();

    // The page comes into view: the grid takes the focus.
    void Entered();
    void Localize();

Q_SIGNALS:
    // A double click or Return on an event or an operation: the window runs its modify action.
    void ModifyRequested();
    void ModifyEvexRequested();
    // Rows came or went in either grid: the actions depend on it.
    void RowsChanged();

private:
    bool RunDialog(TEditState _state);
    bool RunEvexDialog(TEditState _state);

    TEventKind m_Kind;
    TdmBase& m_Events;
    TTableGrid* m_Grid = nullptr;
    TTableGrid* m_EvexGrid = nullptr;
    TfrmEventDlg* m_Dialog = nullptr;
    TfrmEvexDlg* m_EvexDialog = nullptr;
    TCaptions m_Captions;
};
