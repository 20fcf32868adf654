// The event pages, the operation actions of their lower grids and the offline configurator.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "engine/offlineconfigurator.h"
#include "ui/aboutpage.h"
#include "ui/eventspage.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/pagetables.h"

#include <QAction>
#include <QToolBar>

// Null means the page is not one of the three event pages. Callers use this both as a test and to
// pick which page to act on.
TEventsPage* TfrmMain::EventsPage(TPage _page) const
{
    switch (_page) {
    case pgInputEvents:
        return m_InEventsPage;
    case pgServiceEvents:
        return m_ServiceEventsPage;
    case pgTamperEvents:
        return m_TamEventsPage;
    default:
        return nullptr;
    }
}

// These actions work on the lower grid (evex) of an event page. Their object names are the strings
// that the Do...Evex methods pass to Guard.
void TfrmMain::CreateEventActions()
{
    const auto action
        = [this](const TLocalizedText& _caption, const char* _name, QStyle::StandardPixmap _icon) {
              QAction* result = NewAction(_caption, TBusyActions::c_Sensitive, _icon);
              result->setObjectName(QLatin1String(_name));
              return result;
          };
    m_ActAppendEvex = action(Texts::ActAppendEvex, "actAppendEvex", QStyle::SP_FileDialogNewFolder);
    m_ActCloneEvex = action(Texts::ActCloneEvex, "actCloneEvex", QStyle::SP_FileLinkIcon);
    m_ActModifyEvex = action(Texts::ActModifyEvex, "actModifyEvex", QStyle::SP_FileDialogDetailedView);
    m_ActDeleteEvex = action(Texts::ActDeleteEvex, "actDeleteEvex", QStyle::SP_TrashIcon);
    connect(m_ActAppendEvex, &QAction::triggered, this, &TfrmMain::DoAppendEvex);
    connect(m_ActCloneEvex, &QAction::triggered, this, &TfrmMain::DoCloneEvex);
    connect(m_ActModifyEvex, &QAction::triggered, this, &TfrmMain::DoModifyEvex);
    connect(m_ActDeleteEvex, &QAction::triggered, this, &TfrmMain::DoDeleteEvex);
    // The separator is kept so that UpdateEventActions can hide it together with the evex actions.
    m_EvexSeparator = m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActAppendEvex);
    m_ToolBar->addAction(m_ActCloneEvex);
    m_ToolBar->addAction(m_ActModifyEvex);
    m_ToolBar->addAction(m_ActDeleteEvex);

    // Not busy-sensitive: it changes only the tool's own tables, and only while no module is there.
    m_ActConfigurator = NewAction(Texts::ActConfigurator, 0, QStyle::SP_FileDialogStart);
    m_ActConfigurator->setObjectName(QStringLiteral("actConfigurator"));
    connect(m_ActConfigurator, &QAction::triggered, this, &TfrmMain::DoConfigurator);
    // Inserted before the connection separator rather than added at the end of the toolbar.
    m_ToolBar->insertAction(m_ConnectionSeparator, m_ActConfigurator);
}

// The three pages share the page tables and value lists. Each one differs only in its event kind
// and its own events table.
void TfrmMain::CreateEventPages()
{
    TPropertyValueLists& lists = m_DmMain.Properties().ValueLists();
    TPageTables& tables = *m_PageTables;
    m_InEventsPage = new TEventsPage(ekInput, tables.InEvents(), tables, lists, this);
    m_ServiceEventsPage = new TEventsPage(ekService, tables.ServiceEvents(), tables, lists, this);
    m_TamEventsPage = new TEventsPage(ekTamper, tables.TamEvents(), tables, lists, this);
    // Builds one forwarding closure per action. A page's request runs the action only while it is
    // visible and enabled, just as a toolbar click would.
    const auto trigger = [](QAction* _action) {
        return [_action] {
            if (_action->isVisible() && _action->isEnabled())
                _action->trigger();
        };
    };
    for (TEventsPage* page : { m_InEventsPage, m_ServiceEventsPage, m_TamEventsPage }) {
        connect(page, &TEventsPage::ModifyRequested, this, trigger(m_ActModify));
        connect(page, &TEventsPage::ModifyEvexRequested, this, trigger(m_ActModifyEvex));
        // A RowsChanged from a page that is not shown is ignored, because the actions describe
        // only the current page.
        connect(page, &TEventsPage::RowsChanged, this, [this, page] {
            if (EventsPage(CurrentPage()) == page)
                UpdateActions();
        });
    }
    // The About page reaches the same DoConfigurator slot, so its requests pass the same Guard,
    // connection check and question.
    connect(m_AboutPage, &TAboutPage::ConfiguratorRequested, this, &TfrmMain::DoConfigurator);
}

// Appending an evex row needs at least one upper event row; clone, modify and delete need evex
// rows. For example, 3 events and 0 evex rows enable only Append.
void TfrmMain::UpdateEventActions(bool _enabledWindow)
{
    const TPage page = CurrentPage();
    const TEventsPage* events = EventsPage(page);
    const bool hasEvents = events && events->HasRows();
    const bool hasEvex = events && events->HasEvexRows();
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    set(m_ActAppendEvex, events, m_HasAdminPrivileges && hasEvents);
    set(m_ActCloneEvex, events, m_HasAdminPrivileges && hasEvex);
    set(m_ActModifyEvex, events, m_HasAdminPrivileges && hasEvex);
    set(m_ActDeleteEvex, events, m_HasAdminPrivileges && hasEvex);
    // Hidden together with the evex actions whenever no event page is shown.
    m_EvexSeparator->setVisible(events != nullptr);
    set(m_ActConfigurator, !m_Connected && page == pgConnection, true);
    // The About page button depends only on the connection and the window, not on admin rights,
    // busy state or the current page.
    m_AboutPage->SetConfiguratorEnabled(!m_Connected && _enabledWindow);
}

void TfrmMain::DoAppendEvex()
{
    if (!Guard(QStringLiteral("actAppendEvex")))
        return;
    if (TEventsPage* events = EventsPage(CurrentPage()))
        events->AppendEvex();
    AfterEdit();
}

void TfrmMain::DoCloneEvex()
{
    if (!Guard(QStringLiteral("actCloneEvex")))
        return;
    if (TEventsPage* events = EventsPage(CurrentPage()))
        events->CloneEvex();
    AfterEdit();
}

void TfrmMain::DoModifyEvex()
{
    if (!Guard(QStringLiteral("actModifyEvex")))
        return;
    if (TEventsPage* events = EventsPage(CurrentPage()))
        events->ModifyEvex();
    AfterEdit();
}

void TfrmMain::DoDeleteEvex()
{
    if (!Guard(QStringLiteral("actDeleteEvex")))
        return;
    if (TEventsPage* events = EventsPage(CurrentPage()))
        events->DeleteEvex();
    AfterEdit();
}

// The connection is checked again here because the About page signal reaches this slot directly,
// without going through the toolbar action's enabled state.
void TfrmMain::DoConfigurator()
{
    if (!Guard(QStringLiteral("actConfigurator")))
        return;
    // Without a module only: the tables would otherwise no longer be the connected module's.
    if (m_Connected)
        return;
    // Nothing is built unless the user agrees to replace the current tables.
    if (ShowQuestion(this, Tr(Texts::ReConfigureQuestion)) != mrYes)
        return;
    // AfterEdit then refreshes the actions and page rules for the newly built tables.
    RunOfflineConfigurator();
    AfterEdit();
}

// The free function of the same name does the building with the global connection manager. This
// member only logs the returned counts, with the events given as input, tamper and service, in
// that order.
void TfrmMain::RunOfflineConfigurator()
{
    const TOfflineConfiguration built = ::RunOfflineConfigurator(m_DmMain, g_ConnectionManager);
    Log(ltInfo, QStringLiteral("actConfigurator (frmMain)"),
        QStringLiteral("Default configuration: %1 schemas, %2 inputs, %3 + %4 + %5 events")
            .arg(built.Shemas)
            .arg(built.Inputs)
            .arg(built.InEvents)
            .arg(built.TamEvents)
            .arg(built.ServiceEvents));
}
