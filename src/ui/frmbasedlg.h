#pragma once

#include "ui/formmode.h"
#include "ui/frmbase.h"

#include <QDialog>

class TBusyHost;

// Base of every dialog: shown modally over a window, which it keeps busy meanwhile; an edit state
// set by the caller; OK closes without cancelling, every other way of closing cancels.
class TfrmBaseDlg : public QDialog, public TfrmBase
{
    Q_OBJECT
public:
    TfrmBaseDlg(QWidget* _parent, const QString& _formName);

    // Shows the dialog modally over _parent and returns the modal result. When _parent is the
    // main window its busy-sensitive actions are off and its mode shows fmDisabled meanwhile.
    int ShowModal(QWidget* _parent);

    TEditState EditState() const { return m_EditState; }
    void SetEditState(TEditState _state) { m_EditState = _state; }
    bool CancelOnClose() const { return m_CancelOnClose; }

protected:
    // Before the dialog becomes visible; the base arms cancel-on-close.
    virtual void DoBeforeShow() { m_CancelOnClose = true; }
    // Once the dialog is visible.
    virtual void DoAfterShow() { }
    // The OK button: closes without cancelling.
    void CloseWithOk(int _result = mrOk);

    void showEvent(QShowEvent* _event) override;
    void closeEvent(QCloseEvent* _event) override;

private:
    TEditState m_EditState = esBrowse;
    bool m_CancelOnClose = true;
};

// The window dialogs are shown over when they are given none.
TBusyHost* MainBusyHost();
void SetMainBusyHost(TBusyHost* _host);
