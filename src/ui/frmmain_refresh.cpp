// The refresh timer, the form mode, the access level and the states of the actions.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/connectorfactory.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "protocol/dataslot.h"
#include "ui/advancedpage.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/eventspage.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmprogressbardlg.h"
#include "ui/generalpage.h"
#include "ui/inputspage.h"
#include "ui/shemaspage.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>

// Runs each refresh: follows the connection, handles a refused password, updates the status bar,
// shows the worker's message or progress, reapplies page rules when the lock changes, and
// refreshes privileges.
void TfrmMain::RefreshTick()
{
    // Once the window is closing, ticks do nothing.
    if (m_Closing)
        return;
    // A message on screen runs its own event loop, in which the timer goes on: the connection
    // state is followed, the rest waits for the message to go.
    const bool nested = m_InRefresh;
    m_InRefresh = true;
    TConnectionManager* manager = g_ConnectionManager;
    const bool connected = manager && manager->Connected();
    // The connection change is handled first, so every later step sees the new m_Connected.
    if (connected != m_Connected)
        ConnectedChanged(connected);
    // A password the module refused ends a network connection.
    if (connected && m_DmMain.Identity().AuthenticationFailed() && !m_AuthenticationDisconnect) {
        m_AuthenticationDisconnect = true;
        m_DmMain.SyncIdentity();
        DoDisconnect();
    }
    UpdateStatusBar();
    if (!nested) {
        ShowWorkerMessage();
        if (!MessageOnScreen())
            ShowProgress();
    }
    if (m_DmMain.Identity().Locked() != m_Locked) {
        m_Locked = m_DmMain.Identity().Locked();
        ApplyPageRules();
    }
    ActualizePrivileges();
    // A nested tick leaves the flag set; the outer tick clears it when it finishes.
    if (!nested)
        m_InRefresh = false;
}

void TfrmMain::ConnectedChanged(bool _connected)
{
    // m_Connected is set before SetFormMode, which reads it to pick the mode.
    m_Connected = _connected;
    if (!_connected)
        m_AuthenticationDisconnect = false;
    SetFormMode(_connected ? fmConnected : fmDisconnected);
    CloseMessageOnScreen();
    UpdateActions();
    ApplyPageRules();
}

// Takes the data slot's pending message once and shows it.
void TfrmMain::ShowWorkerMessage()
{
    TDataSlot* slot = g_DataSlot;
    if (!slot || MessageOnScreen())
        return;
    const TMessageType type = slot->MessageType();
    if (type == mtNone)
        return;
    const QString text = slot->MessageText();
    // The type is cleared before the message is shown. ShowMessage may run its own event loop, in
    // which later ticks would otherwise show the same message again.
    slot->SetMessageType(mtNone);
    if (m_Progress->isVisible())
        m_Progress->hide();
    // A question is shown as information.
    ShowMessage(type == mtQuestion ? mtInformation : type, text);
}

// When the visible dialog already shows the same mode, text, cancel button and maximum, only the
// position moves; for example, 40 to 41 with the same text just steps to 41. Any other difference
// starts the dialog anew.
void TfrmMain::ShowProgressWith(
    TTransferMode _mode, const QString& _text, bool _cancel, int _max, int _position)
{
    const TfrmProgressbarDlg::TState current = m_Progress->Current();
    if (current.Visible && current.Mode == _mode && current.Message == _text
        && current.CancelAllowed == _cancel && current.Max == _max) {
        if (current.Position != _position)
            m_Progress->StepTo(_position);
        return;
    }
    m_Progress->Init(_mode, _text, _cancel, _max, _position);
}

// The connection manager's progress comes first. The data slot's progress is used only when the
// slot is not cancelled. With neither, the dialog is hidden once no read or write is running.
void TfrmMain::ShowProgress()
{
    TConnectionManager* manager = g_ConnectionManager;
    TDataSlot* slot = g_DataSlot;
    if (manager && manager->ProgressbarTransferMode() != tmNone) {
        ShowProgressWith(manager->ProgressbarTransferMode(), manager->ProgressbarText(),
            manager->ProgressbarCancelButtonIsEnabled(), manager->ProgressbarMax(),
            manager->ProgressbarPosition());
        return;
    }
    if (slot && !slot->Cancel()) {
        const TDataSlot::TProgress progress = slot->Progress();
        if (progress.Mode != tmNone) {
            ShowProgressWith(
                progress.Mode, progress.Text, progress.CancelEnabled, progress.Max, progress.Position);
            return;
        }
    }
    if (m_Progress->isVisible() && !m_Driver->OnReadWriteData())
        m_Progress->HideAndRestoreOld();
}

void TfrmMain::ActualizePrivileges(bool _force)
{
    // SyncIdentity runs on every call, even when the result is then discarded.
    const bool levelChanged = m_DmMain.SyncIdentity();
    const int level = m_DmMain.AccessLevel();
    // _force bypasses the check; otherwise an unchanged level does nothing.
    if (!_force && !levelChanged && level == m_LastAccessLevel)
        return;
    m_LastAccessLevel = level;
    // Level 2 grants both super admin and admin, level 1 only admin, and any other value neither.
    m_HasSuperAdminPrivileges = level == 2;
    m_HasAdminPrivileges = level == 1 || level == 2;
    m_GeneralPage->SetAccessLevel(level);
    m_ChannelsPage->SetAccessLevel(level);
    m_AdvancedPage->SetAccessLevel(level);
    UpdateActions();
    UpdateStatusBar();
}

void TfrmMain::SwitchOffBusySensitiveActions()
{
    m_BusyActions.SwitchOff();
}

// The window is enabled again only when it was disabled and neither the progress dialog nor a
// modal window remains; otherwise only the actions are refreshed.
void TfrmMain::SwitchOnBusySensitiveActions()
{
    m_BusyActions.SwitchOn();
    // Nothing else keeps the window busy any more.
    if (m_Disabled && !m_Progress->isVisible() && !m_HasModalWindow) {
        m_Disabled = false;
        ApplyFormMode();
    } else {
        UpdateActions();
    }
}

void TfrmMain::SetWindowDisabled(bool _disabled)
{
    // Enabling is refused while m_BusyActions says it cannot enable; a request for the current
    // state does nothing.
    if (!_disabled && !m_BusyActions.CanEnable())
        return;
    if (m_Disabled == _disabled)
        return;
    m_Disabled = _disabled;
    ApplyFormMode();
}

void TfrmMain::SetFormMode(TFormMode _mode)
{
    // A mode restored after a dialog follows the connection as it is now.
    m_FormMode = _mode == fmDisabled ? fmDisabled : (m_Connected ? fmConnected : fmDisconnected);
    // During the init phase the mode is only stored.
    if (InitPhase())
        return;
    ApplyFormMode();
}

void TfrmMain::ApplyFormMode()
{
    const TFormMode mode = EffectiveFormMode();
    const bool connectRequested = g_ConnectionManager && g_ConnectionManager->ConnectRequested();
    // The password group is editable only while disconnected with no connect pending; the
    // parameter group also needs a non-USB mode.
    const bool disconnected = mode == fmDisconnected && !connectRequested;
    m_ConnectionPage->PasswordGroup()->setEnabled(disconnected);
    m_ConnectionPage->ParameterGroup()->setEnabled(disconnected && m_ConnectionMode != cmUSB);
    m_ConnectionPage->ShowParametersOf(m_ConnectionMode, m_DmMain.SettingBool(QStringLiteral("POWER_USER")));
    UpdateActions();
    const bool enabled = mode != fmDisabled;
    m_Splitter->setEnabled(enabled);
    m_ToolBar->setEnabled(enabled);
    ApplyPageRules();
}

// Every action's visibility and enabled state is derived here from the effective mode, the page
// and the privileges. The area-specific updaters receive the same enabledWindow.
void TfrmMain::UpdateActions()
{
    const TFormMode mode = EffectiveFormMode();
    const bool enabledWindow = mode != fmDisabled;
    const TPage page = CurrentPage();
    const bool connectRequested = g_ConnectionManager && g_ConnectionManager->ConnectRequested();
    const auto set = [enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && enabledWindow && TBusyActions::Allowed(_action));
    };
    const bool onConnection = page == pgConnection;
    set(m_ActConnect, onConnection, mode == fmDisconnected && !connectRequested);
    set(m_ActDisconnect, onConnection, mode == fmConnected || (connectRequested && mode != fmDisabled));
    // Index m of m_ModeActions is the connection mode; null entries are skipped.
    for (size_t m = 0; m < m_ModeActions.size(); ++m)
        if (QAction* action = m_ModeActions.at(m))
            set(action, onConnection,
                mode == fmDisconnected && !connectRequested && ConnectionModeAvailable(TConnectionMode(m)));
    const bool configurationPage = page == pgChannels || page == pgSchemas || page == pgGeneral
        || page == pgInputs || page == pgInputEvents || page == pgServiceEvents || page == pgTamperEvents
        || page == pgAdvanced;
    set(m_ActRead, m_Connected && configurationPage, m_HasAdminPrivileges);
    set(m_ActWrite, m_Connected && configurationPage,
        mode == fmConnected && m_DmMain.SettingBool(QStringLiteral("ENABLE_WRITE")) && m_HasAdminPrivileges);
    set(m_ActRestartModule, m_Connected && onConnection && m_HasAdminPrivileges, true);
    set(m_ActResetLayout, page == pgSettings, true);
    UpdateEditActions(enabledWindow);
    UpdateInfoActions(enabledWindow);
    UpdateFirmwareAction(enabledWindow);
    UpdateLayoutActions(enabledWindow);
    UpdateDiffActions(enabledWindow);
    UpdateArchiveActions(enabledWindow);
    UpdateFollowActions(enabledWindow);
    UpdateModuleActions(enabledWindow);

    // Separators only between groups that show, and no empty bar.
    const bool connection = m_ActConnect->isVisible() || m_ActDisconnect->isVisible();
    const bool operation = m_ActRead->isVisible() || m_ActWrite->isVisible();
    const bool module = m_ActRestartModule->isVisible() || ModuleActionsVisible();
    const bool edit = m_ActModify->isVisible();
    // For example, with only the connection and module groups showing, the connection separator
    // appears while the operation and edit separators stay hidden.
    m_ConnectionSeparator->setVisible(connection && (operation || module || edit));
    m_OperationSeparator->setVisible(operation && module);
    m_EditSeparator->setVisible(edit && (connection || operation || module));
    m_ToolBar->setVisible(connection || operation || module || edit);
}

void TfrmMain::ApplyPageRules()
{
    // During the init phase no page rules are applied.
    if (InitPhase())
        return;
    m_GeneralPage->ApplyRules();
    m_ChannelsPage->ApplyRules();
    m_AdvancedPage->ApplyRules();
}

void TfrmMain::PageChanged(int _row)
{
    // A negative row (no selection) or the current page is ignored.
    if (_row < 0 || _row == m_Pages->currentIndex())
        return;
    if (!InitPhase() && !Guard(QStringLiteral("PageChange"))) {
        // After a refusal the navigation is put back with its signals blocked, so this slot is not
        // re-entered, and its earlier blocking state is then restored.
        const bool blocked = m_Navigation->blockSignals(true);
        m_Navigation->setCurrentRow(m_Pages->currentIndex());
        m_Navigation->blockSignals(blocked);
        return;
    }
    // The entered hooks run before the page switches; InfoPageEntered runs after it.
    if (_row == pgSchemas)
        m_ShemasPage->Entered();
    if (TEventsPage* events = EventsPage(TPage(_row)))
        events->Entered();
    m_Pages->setCurrentIndex(_row);
    InfoPageEntered(TPage(_row));
    UpdateActions();
    ApplyPageRules();
}

QString TfrmMain::StatusText() const
{
    QStringList parts { m_StatusConnection->text(), m_StatusMode->text() };
    // The access part is left out when empty, which is the case while disconnected.
    if (!m_StatusAccess->text().isEmpty())
        parts.append(m_StatusAccess->text());
    return parts.join(QStringLiteral(" | "));
}

QString TfrmMain::StatusMessage() const
{
    return statusBar()->currentMessage();
}

void TfrmMain::UpdateStatusBar()
{
    TConnectionManager* manager = g_ConnectionManager;
    QString state = Tr(Texts::StatusDisconnected);
    // The state text follows this priority: disconnecting, connected, connecting, disconnected.
    if (manager && manager->Disconnecting())
        state = Tr(Texts::StatusDisconnecting);
    else if (m_Connected)
        state = Tr(Texts::StatusConnected);
    else if (manager && manager->ConnectRequested())
        state = Tr(Texts::StatusConnecting);
    m_StatusConnection->setText(state);
    // Why the last attempt failed or the link was lost, until the next connect.
    const QString reason = m_Connected || !manager ? QString() : manager->LastError();
    // The tooltip is set only when its text changes.
    if (reason != m_StatusConnection->toolTip())
        m_StatusConnection->setToolTip(reason);
    m_StatusMode->setText(Tr(Texts::StatusMode).arg(ConnectionModeDisplayName(m_ConnectionMode)));
    // An access level belongs to a connected module; without one there is none to show.
    const int level = m_DmMain.AccessLevel();
    const QString access = level == 2 ? Tr(Texts::AccessSuperAdmin)
        : level == 1                  ? Tr(Texts::AccessAdmin)
                                      : Tr(Texts::AccessNone);
    m_StatusAccess->setText(m_Connected ? Tr(Texts::StatusAccess).arg(access) : QString());
    m_StatusModule->setText(m_Connected ? m_DmMain.Identity().UidNew() : QString());
}

void TfrmMain::ShowMessage(TMessageType _type, const QString& _text)
{
    // While closing or hidden, the message is logged instead of shown: errors at error level,
    // everything else as info.
    if (m_Closing || !isVisible()) {
        Log(_type == mtError ? ltError : ltInfo, QStringLiteral("ShowMessage (frmMain)"), _text);
        return;
    }
    ::ShowMessage(this, _type, _text);
}
