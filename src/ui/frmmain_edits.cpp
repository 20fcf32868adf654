// The new, clone, modify and delete actions and the pages of the tables they edit.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "engine/dmmain.h"
#include "model/properties/moduleproperties.h"
#include "ui/eventspage.h"
#include "ui/frmmain.h"
#include "ui/inputspage.h"
#include "ui/pagetables.h"
#include "ui/registrypage.h"
#include "ui/shemaspage.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QToolBar>

// The object names set here are the same strings that DoAppend, DoClone, DoModify and DoDelete
// pass to Guard, so a rename must change both places. All four actions are busy-sensitive and
// follow m_EditSeparator on the toolbar.
void TfrmMain::CreateEditActions()
{
    m_ActAppend = NewAction(Texts::ActAppend, TBusyActions::c_Sensitive, QStyle::SP_FileDialogNewFolder);
    m_ActAppend->setObjectName(QStringLiteral("actAppend"));
    m_ActClone = NewAction(Texts::ActClone, TBusyActions::c_Sensitive, QStyle::SP_FileLinkIcon);
    m_ActClone->setObjectName(QStringLiteral("actClone"));
    m_ActModify = NewAction(Texts::ActModify, TBusyActions::c_Sensitive, QStyle::SP_FileDialogDetailedView);
    m_ActModify->setObjectName(QStringLiteral("actModify"));
    m_ActDelete = NewAction(Texts::ActDelete, TBusyActions::c_Sensitive, QStyle::SP_TrashIcon);
    m_ActDelete->setObjectName(QStringLiteral("actDelete"));
    connect(m_ActAppend, &QAction::triggered, this, &TfrmMain::DoAppend);
    connect(m_ActClone, &QAction::triggered, this, &TfrmMain::DoClone);
    connect(m_ActModify, &QAction::triggered, this, &TfrmMain::DoModify);
    connect(m_ActDelete, &QAction::triggered, this, &TfrmMain::DoDelete);
    m_EditSeparator = m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActAppend);
    m_ToolBar->addAction(m_ActClone);
    m_ToolBar->addAction(m_ActModify);
    m_ToolBar->addAction(m_ActDelete);
}

// The schemas and inputs pages are built over the page tables. The inputs page also gets the input
// polarities, measurements and enable lists it needs to show its columns.
void TfrmMain::CreateTablePages()
{
    TPropertyValueLists& lists = m_DmMain.Properties().ValueLists();
    m_ShemasPage = new TShemasPage(m_PageTables->Shemas(), this);
    m_InputsPage = new TInputsPage(m_PageTables->Inputs(), lists,
        { &m_PageTables->InputLookups().InputPolarities(), &lists.Measurements(), &lists.Enable() }, this);
    // A page's ModifyRequested is passed on only when m_ActModify is both visible and enabled.
    // This keeps a request from a grid under the same admin, busy and page rules as the toolbar
    // button.
    const auto modify = [this] {
        if (m_ActModify->isVisible() && m_ActModify->isEnabled())
            m_ActModify->trigger();
    };
    connect(m_ShemasPage, &TShemasPage::ModifyRequested, this, modify);
    connect(m_InputsPage, &TInputsPage::ModifyRequested, this, modify);
    // Whether a grid has rows decides which edits are possible; appending also needs inputs.
    for (TMemTable* table : { &m_PageTables->Shemas().Table(), &m_PageTables->Inputs().Table() }) {
        // Inserting, removing or resetting rows updates the actions. For example, the first row in
        // the inputs table enables Append on the schemas and event pages.
        connect(table, &TMemTable::RowInserted, this, [this] { UpdateActions(); });
        connect(table, &TMemTable::RowRemoved, this, [this] { UpdateActions(); });
        connect(table, &TMemTable::TableReset, this, [this] { UpdateActions(); });
    }
}

// Work on the current page only. For example, on the inputs page with rows and admin rights,
// Modify is shown and enabled while Append, Clone and Delete stay hidden.
void TfrmMain::UpdateEditActions(bool _enabledWindow)
{
    const TPage page = CurrentPage();
    const bool schemas = page == pgSchemas;
    const bool inputs = page == pgInputs;
    const TEventsPage* events = EventsPage(page);
    const bool registry = page == pgRegistry;
    // Only the grid of the current page is asked for rows; any other page gives false.
    const bool hasRows = (schemas && m_ShemasPage->HasRows()) || (inputs && m_InputsPage->HasRows())
        || (events && events->HasRows()) || (registry && m_RegistryPage->HasRows());
    // The inputs page is left out, so its rows can be modified but never appended, cloned or
    // deleted.
    const bool edited = schemas || events || registry;
    // An action is enabled only when its own rule holds, the window is enabled, and TBusyActions
    // allows it.
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    // A new row of any edited table needs the inputs to be known (the events refer to them).
    set(m_ActAppend, edited, m_HasAdminPrivileges && (registry || !m_PageTables->Inputs().Table().IsEmpty()));
    set(m_ActClone, edited, m_HasAdminPrivileges && hasRows);
    set(m_ActModify, edited || inputs, m_HasAdminPrivileges && hasRows);
    set(m_ActDelete, edited, m_HasAdminPrivileges && hasRows);
    // The event and registry action groups are refreshed from here as well, so one call covers
    // every table edit action.
    UpdateEventActions(_enabledWindow);
    UpdateRegistryActions(_enabledWindow);
}

// Any edit can change row counts and page state, so both the actions and the page rules are
// recomputed afterwards.
void TfrmMain::AfterEdit()
{
    UpdateActions();
    ApplyPageRules();
}

// Append is dispatched by the current page, with the registry checked first. On a page that
// matches none of these, nothing is added but the actions are still refreshed.
void TfrmMain::DoAppend()
{
    if (!Guard(QStringLiteral("actAppend")))
        return;
    // The registry edit receives the POWER_USER setting, which the other pages do not use.
    if (CurrentPage() == pgRegistry)
        m_RegistryPage->AppendModule(m_DmMain.SettingBool(QStringLiteral("POWER_USER")));
    else if (CurrentPage() == pgSchemas)
        m_ShemasPage->AppendShema();
    else if (TEventsPage* events = EventsPage(CurrentPage()))
        events->AppendEvent();
    AfterEdit();
}

void TfrmMain::DoClone()
{
    if (!Guard(QStringLiteral("actClone")))
        return;
    if (CurrentPage() == pgRegistry)
        m_RegistryPage->CloneModule(m_DmMain.SettingBool(QStringLiteral("POWER_USER")));
    else if (CurrentPage() == pgSchemas)
        m_ShemasPage->CloneShema();
    else if (TEventsPage* events = EventsPage(CurrentPage()))
        events->CloneEvent();
    AfterEdit();
}

// Modify is the only edit that also reaches the inputs page.
void TfrmMain::DoModify()
{
    if (!Guard(QStringLiteral("actModify")))
        return;
    if (CurrentPage() == pgRegistry)
        m_RegistryPage->ModifyModule(m_DmMain.SettingBool(QStringLiteral("POWER_USER")));
    else if (CurrentPage() == pgSchemas)
        m_ShemasPage->ModifyShema();
    else if (CurrentPage() == pgInputs)
        m_InputsPage->ModifyInput();
    else if (TEventsPage* events = EventsPage(CurrentPage()))
        events->ModifyEvent();
    AfterEdit();
}

void TfrmMain::DoDelete()
{
    if (!Guard(QStringLiteral("actDelete")))
        return;
    // Deleting from the registry, unlike appending, cloning or modifying there, takes no
    // POWER_USER flag.
    if (CurrentPage() == pgRegistry)
        m_RegistryPage->DeleteModule();
    else if (CurrentPage() == pgSchemas)
        m_ShemasPage->DeleteShema();
    else if (TEventsPage* events = EventsPage(CurrentPage()))
        events->DeleteEvent();
    AfterEdit();
}
