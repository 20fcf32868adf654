// The firmware update of the connected module: the file is chosen and checked here, the
// upload itself runs in the worker and shows in the progress dialog.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "model/firmware/firmwarefile.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolBar>

// A single busy-sensitive action, added at the end of the toolbar.
void TfrmMain::CreateFirmwareAction()
{
    m_ActFirmwareUpload = NewAction(Texts::ActFirmwareUpload, TBusyActions::c_Sensitive, QStyle::SP_ArrowUp);
    m_ActFirmwareUpload->setObjectName(QStringLiteral("actFirmwareUpload"));
    connect(m_ActFirmwareUpload, &QAction::triggered, this, &TfrmMain::DoFirmwareUpload);
    m_ToolBar->addAction(m_ActFirmwareUpload);
}

void TfrmMain::UpdateFirmwareAction(bool _enabledWindow)
{
    if (!m_ActFirmwareUpload)
        return;
    // Visible only for a connected module on the general page with admin rights. It is enabled
    // only while the effective form mode is fmConnected, so a shown button can still be disabled.
    m_ActFirmwareUpload->setVisible(m_Connected && CurrentPage() == pgGeneral && m_HasAdminPrivileges);
    m_ActFirmwareUpload->setEnabled(
        _enabledWindow && EffectiveFormMode() == fmConnected && TBusyActions::Allowed(m_ActFirmwareUpload));
}

void TfrmMain::DoFirmwareUpload()
{
    if (!Guard(QStringLiteral("actFirmwareUpload"), true))
        return;
    // Busy-sensitive actions are off only while the file dialog is open. They come back on before
    // the upload starts.
    SwitchOffBusySensitiveActions();
    const QString folder = m_DmMain.Setting(QStringLiteral("WORK_DIRECTORY")).toString();
    // An empty work directory falls back to the user's home folder.
    QFileDialog dialog(this, Tr(Texts::ActFirmwareUpload), folder.isEmpty() ? QDir::homePath() : folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        { Tr(Texts::Firmware) + QStringLiteral(" (*.rfw)"), Tr(Texts::AllFiles) + QStringLiteral(" (*)") });
    dialog.setDefaultSuffix(QStringLiteral("rfw"));
    // A file counts as chosen only when the dialog was accepted and returned at least one path.
    const bool chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
    SwitchOnBusySensitiveActions();
    if (chosen)
        UploadFirmwareFile(dialog.selectedFiles().constFirst());
}

// Returns false for a missing file, a rejected check or a refused upload. Returns true once the
// upload is not refused.
bool TfrmMain::UploadFirmwareFile(const QString& _fileName)
{
    const QFileInfo info(_fileName);
    if (!info.exists())
        return false;
    // The next dialog opens where this file was.
    m_DmMain.SetSetting(
        QStringLiteral("WORK_DIRECTORY"), QDir::toNativeSeparators(info.absolutePath()) + QDir::separator());
    // Without a connection manager, the check receives an empty module type.
    const QString moduleType = g_ConnectionManager ? g_ConnectionManager->ConnectedModuleType() : QString();
    const TFirmwareCheck check = CheckFirmwareFileAt(info.absoluteFilePath(), moduleType);
    LogFirmwareCheck(check, info.absoluteFilePath());
    // A wrong family or an inadequate file is reported as information, any other rejection as an
    // error. In both cases no backup is saved and nothing is uploaded.
    if (check.Verdict != fvAccepted) {
        if (check.Verdict == fvWrongFamily || check.Verdict == fvInadequate)
            ShowInformation(this, check.Message);
        else
            ShowError(this, check.Message);
        return false;
    }
    // What the module holds is kept before its firmware changes (a failed backup is reported and
    // does not stop the update).
    m_DmMain.SaveAutomaticBackup(QStringLiteral("firmware"));
    // A returned value means the upload was refused, so only an empty result gives true.
    const auto refused = m_DmMain.Properties().FirmwareUpload(check.Image);
    return !refused.has_value();
}
