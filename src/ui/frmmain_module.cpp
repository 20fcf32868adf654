// The module actions of the main window: password changes, clock, test report, factory reset, the
// debug page, and the actions that show a page.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "ui/frmchangepassworddlg.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmtimesyncdlg.h"

#include <QAction>
#include <QListWidget>
#include <QToolBar>

// Holds the module actions and their two dialogs. CreateModuleActions builds it once, and it is
// reached through m_ModuleActions, which stays empty until then.
struct TfrmMain::TModuleActions
{
    QAction* ChangeAdminPassword = nullptr;
    QAction* ChangeSuperAdminPassword = nullptr;
    QAction* TimeSync = nullptr;
    QAction* TestMessage = nullptr;
    QAction* FactoryReset = nullptr;
    QAction* Debug = nullptr;
    // One action per c_PageActions entry, in table order.
    QList<QAction*> Pages;
    TfrmChangePasswordDlg* PasswordDialog = nullptr;
    TfrmTimeSyncDlg* TimeDialog = nullptr;

    // The six toolbar actions in toolbar order. Both insertion and ModuleActionsVisible go through
    // this list, so a toolbar action added here counts in both.
    QList<QAction*> ToolBarActions() const
    {
        return { ChangeAdminPassword, ChangeSuperAdminPassword, TimeSync, TestMessage, FactoryReset, Debug };
    }
};

namespace {

// Name is used both as the action's object name and as the name Guard is asked with.
struct TPageAction
{
    TPage Page;
    const TLocalizedText* Caption;
    const char* Name;
};

// The pages an action shows; the debug and advanced pages have their own rules.
const TPageAction c_PageActions[] = {
    { pgSettings, &Texts::PageSettings, "actPageSettings" },
    { pgAbout, &Texts::PageAbout, "actPageAbout" },
    { pgConnection, &Texts::PageConnection, "actPageConnection" },
    { pgStatus, &Texts::PageStatus, "actPageStatus" },
    { pgEvents, &Texts::PageEvents, "actPageEvents" },
    { pgDebugLog, &Texts::PageDebugLog, "actPageDebugLog" },
    { pgSchemas, &Texts::PageSchemas, "actPageSchemas" },
    { pgChannels, &Texts::PageChannels, "actPageChannels" },
    { pgInputs, &Texts::PageInputs, "actPageInputs" },
    { pgInputEvents, &Texts::PageInputEvents, "actPageInputEvents" },
    { pgServiceEvents, &Texts::PageServiceEvents, "actPageServiceEvents" },
    { pgTamperEvents, &Texts::PageTamperEvents, "actPageTamperEvents" },
    { pgGeneral, &Texts::PageGeneral, "actPageGeneral" },
    { pgRegistry, &Texts::PageRegistry, "actPageRegistry" },
};

} // namespace

// Needs m_ToolBar, m_EditSeparator and m_Navigation to exist. Toolbar actions are inserted before
// the edit separator in ToolBarActions order.
void TfrmMain::CreateModuleActions()
{
    m_ModuleActions = std::make_shared<TModuleActions>();
    TModuleActions& actions = *m_ModuleActions;
    const auto make
        = [this](const TLocalizedText& _caption, int _tag, QStyle::StandardPixmap _icon, const char* _name) {
              QAction* action = NewAction(_caption, _tag, _icon);
              action->setObjectName(QLatin1String(_name));
              return action;
          };
    actions.ChangeAdminPassword = make(Texts::ActChangeAdminPassword, TBusyActions::c_Sensitive,
        QStyle::SP_DialogResetButton, "actChangeAdminPassword");
    actions.ChangeSuperAdminPassword = make(Texts::ActChangeSuperAdminPassword, TBusyActions::c_Sensitive,
        QStyle::SP_DialogResetButton, "actChangeSuperAdminPassword");
    actions.TimeSync = make(Texts::ActTimeSync, 0, QStyle::SP_BrowserReload, "actTimeSync");
    actions.TestMessage = make(Texts::ActTestMessage, 0, QStyle::SP_MediaPlay, "actTestMessage");
    actions.FactoryReset = make(Texts::ActFactoryReset, 0, QStyle::SP_TrashIcon, "actFactoryReset");
    actions.Debug = make(Texts::ActDebug, 0, QStyle::SP_MessageBoxWarning, "actDebug");
    for (QAction* action : actions.ToolBarActions())
        m_ToolBar->insertAction(m_EditSeparator, action);

    connect(actions.ChangeAdminPassword, &QAction::triggered, this,
        [this] { DoChangePassword(int(TPasswordLevel::plAdmin)); });
    connect(actions.ChangeSuperAdminPassword, &QAction::triggered, this,
        [this] { DoChangePassword(int(TPasswordLevel::plSuperAdmin)); });
    connect(actions.TimeSync, &QAction::triggered, this, &TfrmMain::DoTimeSync);
    connect(actions.TestMessage, &QAction::triggered, this, &TfrmMain::DoTestMessage);
    connect(actions.FactoryReset, &QAction::triggered, this, &TfrmMain::DoFactoryReset);
    // Each action shown through here asks Guard with its name first; a refusal leaves the page as
    // it is.
    const auto showPage = [this](QAction* _action, TPage _page, const QString& _name) {
        connect(_action, &QAction::triggered, this, [this, _page, _name] {
            if (Guard(_name))
                ShowPage(_page);
        });
    };
    showPage(actions.Debug, pgDebug, QStringLiteral("actDebug"));

    // The page actions live in the navigation's menu, beside the items they select.
    m_Navigation->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (const TPageAction& page : c_PageActions) {
        QAction* action = make(*page.Caption, 0, QStyle::SP_ArrowRight, page.Name);
        showPage(action, page.Page, QLatin1String(page.Name));
        actions.Pages.append(action);
        m_Navigation->addAction(action);
    }
    // The debug action is added after the page actions, so it comes last in the menu; the same
    // action also sits on the toolbar.
    m_Navigation->addAction(actions.Debug);

    // Both dialogs are created once with the window as parent and reused on every trigger.
    actions.PasswordDialog = new TfrmChangePasswordDlg(this);
    actions.TimeDialog = new TfrmTimeSyncDlg(this);
}

// True when any of the six toolbar actions is visible; the page actions do not count.
// UpdateActions uses this to place separators.
bool TfrmMain::ModuleActionsVisible() const
{
    if (!m_ModuleActions)
        return false;
    for (QAction* action : m_ModuleActions->ToolBarActions())
        if (action->isVisible())
            return true;
    return false;
}

// For example, an admin on the connection page over a network link sees Change Admin Password,
// enabled, while Factory Reset stays hidden because it needs USB. Test Message shows on the
// general page for any connected user but is enabled only for an admin. The page actions are
// always shown and enabled as far as the window and busy state allow.
void TfrmMain::UpdateModuleActions(bool _enabledWindow)
{
    if (!m_ModuleActions)
        return;
    TModuleActions& actions = *m_ModuleActions;
    const TPage page = CurrentPage();
    const bool usb = m_ConnectionMode == cmUSB;
    const bool admin = m_HasAdminPrivileges;
    const bool super = m_HasSuperAdminPrivileges;
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    const bool onConnection = m_Connected && page == pgConnection;
    set(actions.ChangeAdminPassword, onConnection && admin, admin);
    set(actions.ChangeSuperAdminPassword, onConnection && super, super);
    set(actions.TimeSync, m_Connected && page == pgStatus && admin, true);
    set(actions.TestMessage, m_Connected && page == pgGeneral, admin);
    set(actions.FactoryReset, onConnection && usb, true);
    set(actions.Debug, m_Connected && usb, true);
    for (QAction* action : actions.Pages)
        set(action, true, true);
}

void TfrmMain::DoChangePassword(int _level)
{
    // Any level other than super admin is treated as admin.
    const bool super = _level == int(TPasswordLevel::plSuperAdmin);
    if (!Guard(
            super ? QStringLiteral("actChangeSuperAdminPassword") : QStringLiteral("actChangeAdminPassword")))
        return;
    TfrmChangePasswordDlg* dialog = m_ModuleActions->PasswordDialog;
    // The one shared dialog is set to the required level before each showing.
    dialog->SetRequiredPasswordLevel(super ? TPasswordLevel::plSuperAdmin : TPasswordLevel::plAdmin);
    dialog->ShowModal(this);
}

void TfrmMain::DoTimeSync()
{
    if (!Guard(QStringLiteral("actTimeSync")))
        return;
    TfrmTimeSyncDlg* dialog = m_ModuleActions->TimeDialog;
    // The time is sent only when the dialog closes with OK, and the timestamp is read after it
    // closes.
    if (dialog->ShowModal(this) == mrOk)
        m_DmMain.Properties().SyncTime(dialog->Timestamp());
}

void TfrmMain::DoTestMessage()
{
    if (!Guard(QStringLiteral("actTestMessage")))
        return;
    m_DmMain.Properties().SendTestMessage();
}

// The steps run in order: guard, confirmation (any answer but Yes cancels), notice, backup, reset.
void TfrmMain::DoFactoryReset()
{
    if (!Guard(QStringLiteral("actFactoryReset")))
        return;
    if (ShowQuestion(this, Tr(Texts::ModuleFactoryResetQuestion)) != mrYes)
        return;
    ShowInformation(this, Tr(Texts::ModuleFactoryResetInfo));
    // The configuration the module is about to forget is saved first (a failed backup is reported
    // and does not stop the reset the user asked for).
    m_DmMain.SaveAutomaticBackup(QStringLiteral("factoryreset"));
    m_DmMain.Properties().FactoryResetModule();
}
