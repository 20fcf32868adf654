// The pending-changes window: what a write would send, opened from the pages that write.
#include "common/localizedtexts.h"
#include "ui/frmmain.h"
#include "ui/frmpendingchangesdlg.h"

#include <QAction>
#include <QToolBar>

void TfrmMain::CreateDiffActions()
{
    // Not busy-sensitive: looking at the changes disturbs no operation.
    m_ActPendingChanges = NewAction(Texts::ActPendingChanges, 0, QStyle::SP_FileDialogDetailedView);
    m_ActPendingChanges->setObjectName(QStringLiteral("actPendingChanges"));
    m_Captions.AddTip(m_ActPendingChanges, Texts::TipPendingChanges);
    connect(m_ActPendingChanges, &QAction::triggered, this, &TfrmMain::DoShowPendingChanges);
    m_ToolBar->insertAction(m_OperationSeparator, m_ActPendingChanges);
}

void TfrmMain::UpdateDiffActions(bool _enabledWindow)
{
    // Beside write, and also without a connection: a configuration built or imported offline is
    // what a later write sends.
    const TPage page = CurrentPage();
    const bool configurationPage = page == pgChannels || page == pgSchemas || page == pgGeneral
        || page == pgInputs || page == pgInputEvents || page == pgServiceEvents || page == pgTamperEvents
        || page == pgAdvanced;
    m_ActPendingChanges->setVisible(configurationPage);
    m_ActPendingChanges->setEnabled(_enabledWindow);
}

void TfrmMain::DoShowPendingChanges()
{
    // The entry in the editor in use counts as an edit.
    if (!Guard(QStringLiteral("actPendingChanges")))
        return;
    if (!m_PendingChangesDlg)
        m_PendingChangesDlg = new TfrmPendingChangesDlg(m_DmMain, this);
    m_PendingChangesDlg->Refresh();
    m_PendingChangesDlg->show();
    m_PendingChangesDlg->raise();
    m_PendingChangesDlg->activateWindow();
}
