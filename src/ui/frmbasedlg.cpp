/*
 * Keeps the process-wide main busy host and shows dialogs modally over the given parent, or over
 * the host's widget when none is given. Only when the owner is the host's widget are its mode
 * disabled and its busy-sensitive actions switched off during exec, and both are restored
 * afterwards.
 */
#include "ui/frmbasedlg.h"

#include "ui/busyhost.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

namespace {
TBusyHost* s_MainBusyHost = nullptr;
} // namespace

TBusyHost* MainBusyHost()
{
    return s_MainBusyHost;
}

void SetMainBusyHost(TBusyHost* _host)
{
    s_MainBusyHost = _host;
}

TfrmBaseDlg::TfrmBaseDlg(QWidget* _parent, const QString& _formName)
    : QDialog(_parent)
    , TfrmBase(this, _formName)
{ }

int TfrmBaseDlg::ShowModal(QWidget* _parent)
{
    QWidget* owner = _parent ? _parent : (s_MainBusyHost ? s_MainBusyHost->HostWidget() : nullptr);
    if (owner && parentWidget() != owner)
        setParent(owner, windowFlags() | Qt::Dialog);
    DoBeforeShow();

    TBusyHost* host = s_MainBusyHost && owner == s_MainBusyHost->HostWidget() ? s_MainBusyHost : nullptr;
    TFormMode previousMode = fmDisabled;
    if (host) {
        previousMode = host->FormMode();
        host->SetFormMode(fmDisabled);
        host->SwitchOffBusySensitiveActions();
    }
    // The previous modal flag is saved so a dialog opened over another dialog restores it rather
    // than clearing it.
    const bool hadModal = host && host->HasModalWindow();
    if (host)
        host->SetHasModalWindow(true);
    const int result = exec();
    if (host) {
        host->SetHasModalWindow(hadModal);
        host->SwitchOnBusySensitiveActions();
        host->SetFormMode(previousMode);
    }
    return result;
}

void TfrmBaseDlg::CloseWithOk(int _result)
{
    m_CancelOnClose = false;
    done(_result);
}

void TfrmBaseDlg::showEvent(QShowEvent* _event)
{
    QDialog::showEvent(_event);
    // The after-show step runs once the dialog is really on screen.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        raise();
        activateWindow();
        DoAfterShow();
    });
}

void TfrmBaseDlg::closeEvent(QCloseEvent* _event)
{
    // Closing through the window sets cancel-on-close again, even after CloseWithOk cleared it.
    m_CancelOnClose = true;
    QDialog::closeEvent(_event);
}
