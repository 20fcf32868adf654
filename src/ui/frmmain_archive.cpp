// Export and import of the configuration, and the question after an identification that found an
// imported configuration not yet written.
#include "common/localizedtexts.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMetaObject>
#include <QToolBar>

namespace {

const QString c_Extension = QStringLiteral("vdcfg");

QString ProposedName()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral("_backup.") + c_Extension;
}

} // namespace

void TfrmMain::CreateArchiveActions()
{
    m_ActExport = NewAction(Texts::CaptionOfExport, TBusyActions::c_Sensitive, QStyle::SP_DialogSaveButton);
    m_ActExport->setObjectName(QStringLiteral("actExport"));
    m_ActImport = NewAction(Texts::CaptionOfImport, TBusyActions::c_Sensitive, QStyle::SP_DialogOpenButton);
    m_ActImport->setObjectName(QStringLiteral("actImport"));
    m_ToolBar->addAction(m_ActExport);
    m_ToolBar->addAction(m_ActImport);
    connect(m_ActExport, &QAction::triggered, this, &TfrmMain::DoExport);
    connect(m_ActImport, &QAction::triggered, this, &TfrmMain::DoImport);
    if (!m_ArchiveFileChooser)
        m_ArchiveFileChooser = [this](bool _save, const QString& _folder) {
            const QString filter = Tr(Texts::ConfigFiles) + QStringLiteral(" (*.") + c_Extension
                + QStringLiteral(");;") + Tr(Texts::AllFiles) + QStringLiteral(" (*)");
            QFileDialog dialog(this, QString(), _folder, filter);
            dialog.setAcceptMode(_save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
            dialog.setFileMode(_save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
            dialog.setDefaultSuffix(c_Extension);
            if (_save)
                dialog.selectFile(ProposedName());
            return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
        };
}

void TfrmMain::UpdateArchiveActions(bool _enabledWindow)
{
    if (!m_ActExport)
        return;
    const TPage page = CurrentPage();
    // The registry page exports and imports its own file with its own two actions.
    const bool shown = page == pgGeneral;
    const bool registry = page == pgRegistry;
    const bool usb = m_ConnectionMode == cmUSB;
    const bool importAllowed
        = registry || EffectiveFormMode() == fmDisconnected || (usb && m_ActWrite->isEnabled());
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    set(m_ActExport, shown, m_HasAdminPrivileges || registry);
    set(m_ActImport, shown, importAllowed);
}

QString TfrmMain::ArchiveFolder(bool _import) const
{
    // With a module connected, an import starts among its automatic backups.
    if (_import && m_Connected) {
        const QString uid = m_DmMain.Setting(QStringLiteral("UID_NEW")).toString();
        const QString backups = m_DmMain.AutomaticBackups().Folder(uid);
        if (!uid.isEmpty() && QFileInfo(backups).isDir())
            return backups;
    }
    return m_DmMain.Setting(QStringLiteral("WORK_DIRECTORY")).toString();
}

// The chosen folder is where the next dialog opens; a name without the extension gets it.
QString TfrmMain::ChooseArchiveFile(bool _save)
{
    QString path = m_ArchiveFileChooser(_save, ArchiveFolder(!_save));
    if (path.isEmpty())
        return path;
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + c_Extension;
    m_DmMain.SetSetting(QStringLiteral("WORK_DIRECTORY"), QFileInfo(path).absolutePath() + QDir::separator());
    return path;
}

void TfrmMain::DoExport()
{
    if (!Guard(QStringLiteral("actExport")))
        return;
    if (CurrentPage() == pgRegistry)
        return; // the registry page exports its own file
    SwitchOffBusySensitiveActions();
    const QString path = ChooseArchiveFile(true);
    if (!path.isEmpty()
        && (!QFileInfo::exists(path) || ShowQuestion(this, Tr(Texts::FileOverwriteQuestion)) == mrYes))
        ExportConfiguration(path);
    SwitchOnBusySensitiveActions();
}

bool TfrmMain::ExportConfiguration(const QString& _path)
{
    // The file is replaced only once the new one is complete: a failure keeps the old one.
    if (m_DmMain.SaveCfgToFile(_path))
        return true;
    ShowWarning(this, Tr(Texts::SaveToFileError));
    return false;
}

void TfrmMain::DoImport()
{
    if (!Guard(QStringLiteral("actImport")))
        return;
    if (CurrentPage() == pgRegistry)
        return; // the registry page imports its own file
    SwitchOffBusySensitiveActions();
    const QString path = ChooseArchiveFile(false);
    if (!path.isEmpty())
        ImportConfiguration(path);
    SwitchOnBusySensitiveActions();
}

TImportCode TfrmMain::ImportConfiguration(const QString& _path)
{
    // A failed load was reported by the data module, saying why.
    const TImportCode code = m_DmMain.LoadCfgFromFile(_path);
    switch (code) {
    case icLoaded:
        ShowInformation(this, Tr(Texts::LoadCfgFromFileSuccessful));
        break;
    case icDifferentVersion:
        ShowWarning(this, Tr(Texts::LoadCfgFromFileDifferentVersion));
        break;
    case icUnknownVersion:
        ShowWarning(this, Tr(Texts::LoadCfgFromFileUnknownVersion));
        break;
    case icIncorrectVersion:
        ShowError(this, Tr(Texts::LoadCfgFromFileIncorrectVersion));
        break;
    case icNotLoaded:
        break;
    }
    UpdateActions();
    ApplyPageRules();
    return code;
}

void TfrmMain::AskPendingImport()
{
    // Asked from the event loop, never inside the identification that set the import aside.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_DmMain.HasPendingImport())
                return;
            if (ShowQuestion(this, Tr(Texts::KeepImportedQuestion)) == mrYes)
                m_DmMain.KeepPendingImport();
            else
                m_DmMain.DropPendingImport();
            UpdateActions();
            ApplyPageRules();
        },
        Qt::QueuedConnection);
}
