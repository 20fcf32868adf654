/*
 * Shows the module registry's table in a grid and carries out the registry actions the main window
 * asks for. Append, clone and modify first ask the registry to prepare a record, then open the
 * shared module dialog in the matching edit state. Delete asks the user before it acts. Export and
 * import go through file dialogs and write the chosen folder back to the caller. Captions, the
 * grid and the dialog are retitled together by Localize.
 */
#include "ui/registrypage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "files/moduleregistry.h"
#include "ui/formmode.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmmoduledlg.h"
#include "ui/tablegrid.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

TRegistryPage::TRegistryPage(TModuleRegistry& _registry, QWidget* _parent)
    : QWidget(_parent)
    , m_Registry(_registry)
    , m_Grid(nullptr)
    , m_Dialog(new TfrmModuleDlg(_registry, this))
{
    // Each column pairs a field name of the registry table with the text used for its title.
    std::vector<TTableGrid::TColumn> columns {
        { QStringLiteral("NAME"), &Texts::LabelName },
        { QStringLiteral("UID"), &Texts::ColumnRegistryUid },
        { QStringLiteral("ICCID"), &Texts::LabelIccid },
        { QStringLiteral("PHONE_NUMBER"), &Texts::LabelPhoneNumber },
        { QStringLiteral("QOR_IDENTIFIER"), &Texts::TabQor },
        { QStringLiteral("ORBITON_IDENTIFIER"), &Texts::TabOrbiton },
        { QStringLiteral("MARVIKAPI_IDENTIFIER"), &Texts::TabCloud },
        { QStringLiteral("DIRECT_IP_ADDRESS_A"), &Texts::LabelAddressA },
        { QStringLiteral("DIRECT_IP_ADDRESS_B"), &Texts::LabelAddressB },
        { QStringLiteral("COMMENT"), &Texts::LabelComment },
    };
    m_Grid = new TTableGrid(_registry.Table(), std::move(columns), this);
    m_Grid->setObjectName(QStringLiteral("RegistryGrid"));
    // Activating a row only emits ModifyRequested. The page's owner decides whether to call
    // ModifyModule.
    connect(m_Grid, &TTableGrid::RowActivated, this, &TRegistryPage::ModifyRequested);

    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    // Registering the title with m_Captions lets Localize retitle it in the language in use.
    m_Captions.Add(title, Texts::PageRegistry);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_Grid, 1);
}

bool TRegistryPage::HasRows() const
{
    return m_Grid->RowCount() > 0;
}

// The int state is cast to TEditState. The result is true only when the dialog closes with mrOk,
// so a cancelled dialog counts as no change.
bool TRegistryPage::RunDialog(int _state, bool _powerUser)
{
    m_Dialog->SetEditState(TEditState(_state));
    m_Dialog->SetPowerUser(_powerUser);
    return m_Dialog->ShowModal(window()) == mrOk;
}

bool TRegistryPage::AppendModule(bool _powerUser)
{
    // The key list is built before the registry prepares the record. Because of the short circuit,
    // the dialog opens only when the registry call succeeds.
    m_Dialog->CreateKeyList();
    return m_Registry.AppendModule() && RunDialog(esAppend, _powerUser);
}

bool TRegistryPage::CloneModule(bool _powerUser)
{
    m_Dialog->CreateKeyList();
    return m_Registry.CloneModule() && RunDialog(esClone, _powerUser);
}

bool TRegistryPage::ModifyModule(bool _powerUser)
{
    m_Dialog->CreateKeyList();
    return m_Registry.ModifyModule() && RunDialog(esModify, _powerUser);
}

bool TRegistryPage::DeleteModule()
{
    // An empty grid has nothing to delete. Any answer other than mrYes leaves the registry
    // untouched.
    if (!HasRows() || ShowQuestion(window(), Tr(Texts::DeleteModuleQuestion)) != mrYes)
        return false;
    if (!m_Registry.DeleteModule()) {
        // The registry's own error text is placed into the localized message.
        ShowError(window(), Tr(Texts::RegistrySaveFailed).arg(m_Registry.LastError()));
        return false;
    }
    return true;
}

namespace {

QString Filters()
{
    // Three filters separated by ";;". The mmd2 one is first, so the dialog starts with it.
    return Tr(Texts::ModuleManagerFiles2) + QStringLiteral(" (*.mmd2);;") + Tr(Texts::ModuleManagerFiles)
        + QStringLiteral(" (*.mmd);;") + Tr(Texts::AllFiles) + QStringLiteral(" (*)");
}

QString ProposedName(const QString& _folder)
{
    // The name has the form yyyyMMdd_HHmmss_backup.mmd2 and is built from the current local time
    // inside _folder.
    return QDir(_folder).filePath(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))
        + QStringLiteral("_backup.mmd2"));
}

} // namespace

bool TRegistryPage::ExportModules(QString& _folder)
{
    QFileDialog dialog(window(), QString(), _folder, Filters());
    dialog.setObjectName(QStringLiteral("RegistryExportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("mmd2"));
    // The dialog's own overwrite question is turned off because the page asks its own question
    // below.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(ProposedName(_folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString file = dialog.selectedFiles().first();
    // The work folder is updated as soon as a file is chosen, even if the overwrite question is
    // then declined or the save fails.
    _folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    if (QFileInfo::exists(file) && ShowQuestion(window(), Tr(Texts::FileOverwriteQuestion)) != mrYes)
        return false;
    // The archive replaces the old file only once it is complete.
    if (!m_Registry.SaveModulesToFile(file)) {
        ShowWarning(window(), Tr(Texts::SaveToFileError));
        return false;
    }
    return true;
}

bool TRegistryPage::ImportModules(QString& _folder)
{
    QFileDialog dialog(window(), QString(), _folder, Filters());
    dialog.setObjectName(QStringLiteral("RegistryImportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("mmd2"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString file = dialog.selectedFiles().first();
    _folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    // A failed load shows an error with the registry's reason and returns false.
    if (!m_Registry.LoadModulesFromFile(file)) {
        ShowError(window(), Tr(Texts::RegistryImportFailed).arg(m_Registry.LastError()));
        return false;
    }
    return true;
}

void TRegistryPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
    m_Dialog->Localize();
}
