// The module registry page, its export and import, and the connection page's module choice.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "files/moduleregistry.h"
#include "ui/connectionpage.h"
#include "ui/fieldbinder.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/registrypage.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>

namespace {

// Maps a connection mode to the setting key that stores the UID of the registry row chosen for it.
// Other modes get an empty key, which hides the chooser and its label and makes the activated
// handler store nothing.
QString ChoiceField(TConnectionMode _mode)
{
    switch (_mode) {
    case cmQOR:
        return QStringLiteral("QOR_MODULE");
    case cmOrbiton:
        return QStringLiteral("ORBITON_MODULE");
    case cmMarvikApi:
        return QStringLiteral("MARVIKAPI_MODULE");
    case cmUDP:
        return QStringLiteral("UDP_MODULE");
    default:
        return QString();
    }
}

} // namespace

void TfrmMain::CreateRegistryPage()
{
    TModuleRegistry& registry = m_DmMain.Registry();
    m_RegistryPage = new TRegistryPage(registry, this);
    // The page's request runs the modify action only while that action is visible and enabled, so
    // it obeys the same page and busy state that UpdateActions sets for the toolbar.
    connect(m_RegistryPage, &TRegistryPage::ModifyRequested, this, [this] {
        if (m_ActModify->isVisible() && m_ActModify->isEnabled())
            m_ActModify->trigger();
    });
    m_ActRegistryExport
        = NewAction(Texts::ActRegistryExport, TBusyActions::c_Sensitive, QStyle::SP_DialogSaveButton);
    m_ActRegistryExport->setObjectName(QStringLiteral("actRegistryExport"));
    m_ActRegistryImport
        = NewAction(Texts::ActRegistryImport, TBusyActions::c_Sensitive, QStyle::SP_DialogOpenButton);
    m_ActRegistryImport->setObjectName(QStringLiteral("actRegistryImport"));
    connect(m_ActRegistryExport, &QAction::triggered, this, &TfrmMain::DoRegistryExport);
    connect(m_ActRegistryImport, &QAction::triggered, this, &TfrmMain::DoRegistryImport);
    m_ToolBar->addAction(m_ActRegistryExport);
    m_ToolBar->addAction(m_ActRegistryImport);

    // The connection page's module choice: a registry row fills the mode's parameters.
    auto* chooser = new QComboBox(m_ConnectionPage);
    chooser->setObjectName(QStringLiteral("RegistryModule"));
    auto* label = new QLabel(m_ConnectionPage);
    m_Captions.Add(label, Texts::LabelRegistryModule);
    // Row 0 puts the module choice above the mode's parameters, but only when the parameter group
    // is laid out as a form.
    if (auto* form = qobject_cast<QFormLayout*>(m_ConnectionPage->ParameterGroup()->layout()))
        form->insertRow(0, label, chooser);
    // Rebuilds the list with signals blocked. Item 0 is a blank entry with no data, followed by
    // one item per registry record: its NAME as text and its UID as data. The mode's stored UID is
    // then selected. If findData finds nothing, for example because the stored row was deleted, it
    // returns -1 and std::max turns that into 0, the blank entry.
    const auto fill = [this, chooser, label] {
        const QString field = ChoiceField(m_ConnectionMode);
        chooser->setVisible(!field.isEmpty());
        label->setVisible(!field.isEmpty());
        const QSignalBlocker blocker(chooser);
        chooser->clear();
        chooser->addItem(QString());
        const TModuleRegistry& registry = m_DmMain.Registry();
        for (int record = 0; record < registry.Table().TotalRecordCount(); ++record)
            chooser->addItem(registry.StoredValue(record, QStringLiteral("NAME")).toString(),
                registry.StoredValue(record, QStringLiteral("UID")));
        const QString chosen = field.isEmpty() ? QString() : m_DmMain.Setting(field).toString();
        chooser->setCurrentIndex(std::max(0, chooser->findData(chosen)));
    };
    // The blank entry clears the mode's setting. A row is handed to GetModuleFromManager for the
    // current mode. If that fails while the window is visible, the user is told and the setting is
    // left alone; if it fails while hidden, the setting is cleared. fill then reselects whatever
    // the setting holds, so a refused row springs back to the previous choice, and the binder
    // re-reads the parameter editors.
    connect(chooser, &QComboBox::activated, this, [this, chooser, fill](int _index) {
        const QString uid = chooser->itemData(_index).toString();
        const QString field = ChoiceField(m_ConnectionMode);
        if (uid.isEmpty() || field.isEmpty()) {
            if (!field.isEmpty())
                m_DmMain.SetSetting(field, QString());
        } else if (!m_DmMain.Registry().GetModuleFromManager(uid, m_ConnectionMode)) {
            // The previous choice stays; the row has nothing for this mode.
            if (isVisible())
                ShowMessage(mtInformation, Tr(Texts::MissingConnectionParametersInfo));
            else
                m_DmMain.SetSetting(field, QString());
        }
        fill();
        m_ConnectionPage->Binder().Refresh(true);
    });
    // Any registry change can add, rename or remove rows, so the list is rebuilt and the toolbar
    // actions are re-evaluated.
    connect(&registry, &TModuleRegistry::Changed, this, [this, fill] {
        fill();
        UpdateActions();
    });
    // A secret loaded later must reach the password editor already on screen.
    connect(&registry, &TModuleRegistry::SecretLoaded, this,
        [this] { m_ConnectionPage->Binder().Refresh(true); });
    // Edits and mode switches change which key applies and what it holds, so the list and its
    // selection are rebuilt.
    connect(m_ConnectionPage, &TConnectionPage::ParameterEdited, this, fill);
    for (QAction* action : m_ModeActions)
        if (action)
            connect(action, &QAction::triggered, this, fill);
    // Said once, where it does not stop the work: passwords are asked for at connect instead.
    connect(&registry, &TModuleRegistry::SecretStoreUnavailable, this, [this](const QString& _reason) {
        // Reported as a warning in the log and as a passing status bar message, never as a dialog.
        const QString text = Tr(Texts::SecretStoreUnavailable).arg(_reason);
        Log(ltWarning, QStringLiteral("Registry (frmMain)"), text);
        statusBar()->showMessage(text, c_StatusMessageMs);
    });
    // Fills the list once so it matches the mode in force at start-up.
    fill();
}

// Both actions show only on the registry page. They are enabled only when the window is enabled
// and TBusyActions allows them.
void TfrmMain::UpdateRegistryActions(bool _enabledWindow)
{
    const bool registry = CurrentPage() == pgRegistry;
    for (QAction* action : { m_ActRegistryExport, m_ActRegistryImport }) {
        action->setVisible(registry);
        action->setEnabled(registry && _enabledWindow && TBusyActions::Allowed(action));
    }
}

// The folder is read from WORK_DIRECTORY, handed to the page, and whatever it holds afterwards is
// written back. Busy-sensitive actions stay off for the whole export, and AfterEdit runs once it
// ends.
void TfrmMain::DoRegistryExport()
{
    if (!Guard(QStringLiteral("actExport")))
        return;
    SwitchOffBusySensitiveActions();
    QString folder = m_DmMain.Setting(QStringLiteral("WORK_DIRECTORY")).toString();
    m_RegistryPage->ExportModules(folder);
    m_DmMain.SetSetting(QStringLiteral("WORK_DIRECTORY"), folder);
    SwitchOnBusySensitiveActions();
    AfterEdit();
}

// Same sequence as the export: folder from WORK_DIRECTORY and back, busy-sensitive actions off
// around the import, AfterEdit last.
void TfrmMain::DoRegistryImport()
{
    if (!Guard(QStringLiteral("actImport")))
        return;
    SwitchOffBusySensitiveActions();
    QString folder = m_DmMain.Setting(QStringLiteral("WORK_DIRECTORY")).toString();
    m_RegistryPage->ImportModules(folder);
    m_DmMain.SetSetting(QStringLiteral("WORK_DIRECTORY"), folder);
    SwitchOnBusySensitiveActions();
    AfterEdit();
}

// A false result with an empty LastError is silent; only a failure that carries an error text is
// shown.
void TfrmMain::AddConnectedModuleToRegistry(TConnectionMode _mode)
{
    TModuleRegistry& registry = m_DmMain.Registry();
    if (!registry.AddToModuleManager2(_mode) && !registry.LastError().isEmpty())
        ShowMessage(mtError, Tr(Texts::RegistrySaveFailed).arg(registry.LastError()));
}
