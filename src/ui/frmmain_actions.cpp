// The main window's actions and the check that runs before each of them.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/connectorfactory.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "model/properties/propertycatalogue.h"
#include "protocol/dataslot.h"
#include "ui/advancedpage.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/duplicatechannels.h"
#include "ui/fieldbinder.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmprogressbardlg.h"
#include "ui/generalpage.h"
#include "ui/settingspage.h"

#include <QAction>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>

// Returns the binders of the five property pages, in the order Guard commits them and
// HasValidationError checks them. It dereferences each page pointer, so it can be called only
// after the pages have been created.
QList<TFieldBinder*> TfrmMain::Binders() const
{
    return { &m_ConnectionPage->Binder(), &m_GeneralPage->Binder(), &m_ChannelsPage->Binder(),
        &m_SettingsPage->Binder(), &m_AdvancedPage->Binder() };
}

// Stops at the first binder that reports an error, so a single refused entry on any of the five
// pages is enough for true.
bool TfrmMain::HasValidationError() const
{
    for (TFieldBinder* binder : Binders())
        if (binder->HasValidationError())
            return true;
    return false;
}

// Every binder commits its focused editor before any error is checked. That way a value typed on
// another page and not yet stored is also caught. The duplicate-channel test runs only when a
// caller asks for it, and DoWrite is the one that does.
bool TfrmMain::Guard(const QString& _actionName, bool _channelCheck)
{
    // The entry of the editor in use is stored first; its refusal stops the action.
    for (TFieldBinder* binder : Binders())
        binder->CommitFocused();
    // This check comes after the commit loop because committing is what can mark a field as
    // refused.
    if (HasValidationError())
        return false;
    // The channels page is switched to first, so the user can see the clashing channels while the
    // message explains them.
    if (_channelCheck && HasDuplicateCentralChannels(m_DmMain.PropertiesTable())) {
        ShowPage(pgChannels);
        ShowInformation(this, Tr(Texts::SameQorSettingsWarning));
        return false;
    }
    Log(ltDebug, _actionName + QStringLiteral(" (frmMain)"), QStringLiteral("Execute.."));
    return true;
}

void TfrmMain::DoSetConnectionMode(TConnectionMode _mode)
{
    // A mode this build has no transport for cannot be chosen.
    if (!ConnectionModeAvailable(_mode) || !Guard(QStringLiteral("actSetConnectionMode"))) {
        // On refusal the check goes back onto the action of the mode still in effect, so the mode
        // actions show the real mode. at() indexes the six-slot array by the enum value.
        m_ModeActions.at(m_ConnectionMode)->setChecked(true);
        return;
    }
    // The manager takes the mode with the next connect request.
    m_ConnectionMode = _mode;
    m_ModeActions.at(_mode)->setChecked(true);
    // Saved under Connection/Mode, the key that StartConnectionMode reads on the next start.
    m_DmMain.Settings().SaveSettingValue(
        QStringLiteral("Connection"), QStringLiteral("Mode"), ConnectionModeName(_mode));
    // Setting the same form mode again makes the action states be evaluated for the new connection
    // mode.
    SetFormMode(m_FormMode);
    UpdateStatusBar();
}

TConnectionMode TfrmMain::StartConnectionMode() const
{
    const QString file = m_DmMain.Settings().UserIniFile();
    if (QFileInfo::exists(file)) {
        const QString saved
            = QSettings(file, QSettings::IniFormat).value(QStringLiteral("Connection/Mode")).toString();
        // Only these five modes are matched by name. For example, a saved UDP mode in a build
        // without UDP falls through to the first available mode below.
        for (const TConnectionMode mode : { cmUSB, cmUDP, cmQOR, cmOrbiton, cmMarvikApi })
            if (saved == ConnectionModeName(mode) && ConnectionModeAvailable(mode))
                return mode;
    }
    // In the order the page offers them.
    for (const TConnectionMode mode : { cmUSB, cmUDP, cmQOR, cmOrbiton, cmMarvikApi })
        if (ConnectionModeAvailable(mode))
            return mode;
    // Returns cmUSB when this build offers none of the five modes.
    return cmUSB;
}

void TfrmMain::ConnectFailed(const QString& _text)
{
    // The connect action and the parameters are the user's again, and the message says why.
    SetFormMode(m_FormMode);
    UpdateStatusBar();
    // Hides a progress dialog that the connect attempt left open.
    if (m_Progress->isVisible())
        m_Progress->hide();
    ShowMessage(mtError, _text);
}

void TfrmMain::DoConnect()
{
    if (!Guard(QStringLiteral("actConnect")))
        return;
    TConnectionManager* manager = g_ConnectionManager;
    // Returns silently while a connect is already pending, so a second click does not start
    // another request.
    if (!manager || manager->ConnectRequested())
        return;
    const TConnectionMode mode = m_ConnectionMode;
    const TConnectionParameters parameters = m_ConnectionPage->Parameters();
    if (const TLocalizedText* missing = MissingConnectionParameter(mode, parameters)) {
        ShowWarning(this, Tr(*missing));
        return;
    }
    QLineEdit* passwordEditor = m_ConnectionPage->PasswordEditor();
    const QString password = passwordEditor->text();
    // A non-empty password must pass IsValidPassword. An empty one is allowed only on USB, as a
    // read-only connection the user confirms.
    if (!password.isEmpty() && !IsValidPassword(password)) {
        ShowError(this, Tr(Texts::NewPasswordLengthError));
        passwordEditor->setFocus();
        return;
    }
    if (password.isEmpty()) {
        if (mode != cmUSB) {
            ShowWarning(this, Tr(Texts::MissingPassword));
            passwordEditor->setFocus();
            return;
        }
        if (ShowQuestion(this, Tr(Texts::ReadOnlyConnectionQuestion)) != mrYes)
            return;
    }
    // Another module's configuration replaces the record.
    if (!ConfirmLosingEdits(Texts::UnwrittenChangesConnectQuestion))
        return;
    const QString digest = PasswordDigest(password);
    // The random callback yields values from 1 to 4095, because the upper bound of bounded() is
    // exclusive.
    const TConnectorConfig config = BuildConnectorConfig(
        mode, parameters, [] { return int(QRandomGenerator::global()->bounded(1, 0x1000)); });

    // The connect action and the inputs stay locked while the attempt runs. ConnectFailed unlocks
    // them again through SetFormMode.
    m_ActConnect->setEnabled(false);
    m_ConnectionPage->PasswordGroup()->setEnabled(false);
    m_ConnectionPage->ParameterGroup()->setEnabled(false);
    // Cleared before each attempt, so the flag reflects only this connection.
    m_AuthenticationDisconnect = false;
    m_DmMain.DoBeforeConnect(mode);
    ActualizePrivileges();
    // Only non-USB connections are added to the module registry.
    if (mode != cmUSB)
        AddConnectedModuleToRegistry(mode);
    // The configuration carries the mode: the manager switches transports itself.
    connect(manager->Notifier(), &TConnectionNotifier::connectFailed, this, &TfrmMain::ConnectFailed,
        Qt::UniqueConnection);
    manager->Connect(digest, config);
}

// Besides disconnecting, this cancels any transfer on the data slot and lifts the property locks.
// It forces a privilege update, so the access level drops even when it looks unchanged.
void TfrmMain::DoDisconnect()
{
    if (!Guard(QStringLiteral("actDisconnect")))
        return;
    m_ActDisconnect->setEnabled(false);
    if (g_ConnectionManager)
        g_ConnectionManager->Disconnect();
    if (g_DataSlot)
        g_DataSlot->SetCancel(true);
    m_DmMain.LiftPropertyLocks();
    ActualizePrivileges(true);
}

void TfrmMain::DoRead()
{
    if (!Guard(QStringLiteral("actRead")))
        return;
    m_Driver->StartRead();
}

// A write may go ahead when any one of these is set: SVER:INFO.VMIN31 is non-zero, the user code
// is not empty, or a receiver from 1 to c_ReceiverCount has an IP. Otherwise the general page is
// shown.
bool TfrmMain::CheckUserCodeForWrite()
{
    if (m_DmMain.Property(QStringLiteral("SVER:INFO.VMIN31")).toInt() != 0)
        return true;
    if (!m_DmMain.Property(QStringLiteral("IPC:CFG.UC")).isEmpty())
        return true;
    for (int n = 1; n <= c_ReceiverCount; ++n)
        if (!m_DmMain.Property(ReceiverKey(n, QStringLiteral("IP"))).isEmpty())
            return true;
    Log(ltDebug, QStringLiteral("actWrite (frmMain)"), QStringLiteral("IPC:CFG.UC is empty"));
    ShowWarning(this, Tr(Texts::UserCodeForCidRequired));
    ShowPage(pgGeneral);
    QLineEdit* editor = m_GeneralPage->UserCodeEditor();
    // The editor gets focus only when it can take it, since the general page may hide or disable
    // it.
    if (editor->isVisibleTo(this) && editor->isEnabled())
        editor->setFocus();
    return false;
}

void TfrmMain::DoWrite()
{
    // The write is the one action that runs the duplicate central channel check.
    if (!Guard(QStringLiteral("actWrite"), true))
        return;
    if (!CheckUserCodeForWrite())
        return;
    if (m_DmMain.SettingBool(QStringLiteral("CONFIRM_WRITE"))) {
        // The question shows how many keys the pending write holds.
        const qsizetype count = m_DmMain.Properties().WriteTodo().Keys.size();
        if (ShowQuestion(this, Tr(Texts::WriteQuestion).arg(count)) != mrYes)
            return;
    }
    m_Driver->StartWrite();
}

bool TfrmMain::ConfirmLosingEdits(const TLocalizedText& _question)
{
    // With no unwritten edits the method returns true without asking.
    if (!m_DmMain.Properties().HasEdits())
        return true;
    return ShowQuestion(this, Tr(_question)) == mrYes;
}

void TfrmMain::ShowRefusedValue(const QString& _key, const QString& _text)
{
    Log(ltError, QStringLiteral("actWrite (frmMain)"), _text);
    // The pages are searched in this order, and the first one with an editor for the key gets the
    // marking. A key none of them edits gets only the plain error message.
    const std::pair<TPage, TPropertyPage*> pages[]
        = { { pgChannels, m_ChannelsPage }, { pgGeneral, m_GeneralPage }, { pgAdvanced, m_AdvancedPage } };
    for (const auto& [page, widget] : pages) {
        QWidget* editor = widget->EditorOfProperty(_key);
        if (!editor)
            continue;
        ShowPage(page);
        widget->Binder().MarkRefused(editor, true);
        editor->setFocus(Qt::OtherFocusReason);
        ShowMessage(mtError, widget->Binder().NamedMessage(widget->Binder().FieldOf(editor), _text));
        return;
    }
    ShowMessage(mtError, _text);
}

void TfrmMain::OperationFinished(int _type, bool _succeeded)
{
    QString text;
    if (_type == TOperationDriver::c_TypeRead) {
        // Read and write outcomes are the only types that produce text. Any other type returns
        // below without a message.
        text = Tr(_succeeded ? Texts::ReadSucceeded : Texts::ReadFailedEvent);
    } else if (_type == TOperationDriver::c_TypeWrite) {
        // The event tables are not written yet, so no row goes with the properties.
        text = _succeeded ? Tr(Texts::WriteSucceeded).arg(m_DmMain.Properties().LastWriteKeys().size()).arg(0)
                          : Tr(Texts::WriteFailedEvent);
    }
    if (text.isEmpty())
        return;
    m_DmMain.RemoterEvents().Append(text);
    // The outcome is kept in the remoter events and also shows in the status bar for
    // c_StatusMessageMs, 8000 ms.
    statusBar()->showMessage(text, c_StatusMessageMs);
}

void TfrmMain::DoRestartModule()
{
    if (!Guard(QStringLiteral("actRestartModule")))
        return;
    if (ShowQuestion(this, Tr(Texts::ModuleRestartQuestion)) == mrYes)
        m_DmMain.Properties().RestartModule();
}

void TfrmMain::DoResetLayout()
{
    if (!Guard(QStringLiteral("actResetLayout")))
        return;
    // The navigation keeps 220 px and the pages get the rest, at least 400. For example, a 1000 px
    // window gives {220, 780} and a 500 px window gives {220, 400}.
    m_Splitter->setSizes({ 220, qMax(400, width() - 220) });
    ResetGridLayouts();
    m_DmMain.Settings().ClearIniFile();
    showNormal();
    // The window is restored to at least 1100×720, or to its minimum size when that is larger.
    resize(minimumSize().expandedTo(QSize(1100, 720)));
}

void TfrmMain::ProgressCancelled(TTransferMode _mode)
{
    if (g_DataSlot)
        g_DataSlot->SetCancel(true);
    m_DmMain.ResetReadWriteOperationStatus();
    // Cancelling a read or write also clears ENABLE_WRITE. Cancelling a connect instead
    // disconnects and falls back to the offline access level.
    if (_mode != tmConnecting) {
        m_DmMain.SetSetting(QStringLiteral("ENABLE_WRITE"), false);
        return;
    }
    if (g_ConnectionManager)
        g_ConnectionManager->Disconnect();
    m_DmMain.RemoterEvents().Append(Tr(Texts::Canceled));
    m_DmMain.SetOfflineAccessLevel();
    ActualizePrivileges(true);
    SetFormMode(m_FormMode);
}
