/*
 * Shows a non-modal dialog with two tabs, each a summary label above a tree. Refresh fills both
 * from TdmMain. The pending diff gives one top-level item per property and one per table row, with
 * a child for each changed column of a row. ChangedFromDefault gives a flat list. The trees stay
 * empty until Refresh is first called. Localize resets the headers and captions, and refills the
 * trees when the dialog is visible because their texts are translated when they are filled.
 */
#include "ui/frmpendingchangesdlg.h"

#include "common/localizedtexts.h"
#include "engine/dmmain.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Changed is also the fallback for any kind not listed.
QString KindText(TConfigurationDiff::TKind _kind)
{
    switch (_kind) {
    case TConfigurationDiff::dkAdded:
        return Tr(Texts::DiffAdded);
    case TConfigurationDiff::dkRemoved:
        return Tr(Texts::DiffRemoved);
    case TConfigurationDiff::dkChanged:
        break;
    }
    return Tr(Texts::DiffChanged);
}

// Four columns: name, change, old and new. The defaults tree narrows this to three columns and a
// flat list.
QTreeWidget* NewTree(QWidget* _parent, const char* _name)
{
    auto* tree = new QTreeWidget(_parent);
    tree->setObjectName(QLatin1String(_name));
    tree->setColumnCount(4);
    tree->setRootIsDecorated(true);
    tree->setUniformRowHeights(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return tree;
}

// The page is created without a parent; addTab reparents it into the tab widget.
QWidget* Tab(QLabel* _summary, QTreeWidget* _tree)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    _summary->setWordWrap(true);
    layout->addWidget(_summary);
    layout->addWidget(_tree, 1);
    return page;
}

} // namespace

TfrmPendingChangesDlg::TfrmPendingChangesDlg(TdmMain& _dmMain, QWidget* _parent)
    : QDialog(_parent)
    , m_DmMain(_dmMain)
{
    setObjectName(QStringLiteral("frmPendingChangesDlg"));
    setModal(false);
    resize(720, 480);
    m_Pending = NewTree(this, "PendingTree");
    m_Defaults = NewTree(this, "DefaultsTree");
    m_Defaults->setColumnCount(3);
    m_Defaults->setRootIsDecorated(false);
    m_PendingSummary = new QLabel(this);
    m_PendingSummary->setObjectName(QStringLiteral("PendingSummary"));
    m_DefaultsSummary = new QLabel(this);
    m_Tabs = new QTabWidget(this);
    m_Tabs->addTab(Tab(m_PendingSummary, m_Pending), QString());
    m_Tabs->addTab(Tab(m_DefaultsSummary, m_Defaults), QString());

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* refresh = buttons->addButton(QString(), QDialogButtonBox::ActionRole);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    QPushButton* close = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    m_Captions.Add(refresh, Texts::DiffRefresh);
    m_Captions.Add(close, Texts::DiffClose);
    connect(refresh, &QPushButton::clicked, this, &TfrmPendingChangesDlg::Refresh);
    // Closing only hides the non-modal dialog, so it keeps its trees for the next time it is
    // shown.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Tabs, 1);
    layout->addWidget(buttons);
    Localize();
}

void TfrmPendingChangesDlg::Localize()
{
    setWindowTitle(Tr(Texts::PendingChangesCaption));
    m_Tabs->setTabText(0, Tr(Texts::PendingChangesTab));
    m_Tabs->setTabText(1, Tr(Texts::ChangedFromDefaultTab));
    m_Pending->setHeaderLabels({ Tr(Texts::DiffColumnName), Tr(Texts::DiffColumnChange),
        Tr(Texts::DiffColumnOld), Tr(Texts::DiffColumnNew) });
    m_Defaults->setHeaderLabels(
        { Tr(Texts::DiffColumnName), Tr(Texts::DiffColumnDefault), Tr(Texts::DiffColumnValue) });
    m_Captions.Localize();
    // Kind texts and summaries are translated when the trees are filled, so a visible dialog needs
    // a refill to show the new language.
    if (isVisible())
        Refresh();
}

void TfrmPendingChangesDlg::Refresh()
{
    FillPending();
    FillDefaults();
}

// A row item reads "table [key column=key]", for example a row with key 7 in column UID. The
// Change column is filled only on row items; column children leave it blank and show old and new.
void TfrmPendingChangesDlg::FillPending()
{
    m_Pending->clear();
    const TConfigurationDiff pending = m_DmMain.PendingChanges();
    for (const TConfigurationDiff::TValueChange& change : pending.Properties)
        m_Pending->addTopLevelItem(
            new QTreeWidgetItem({ change.Name, KindText(change.Kind), change.Old, change.New }));
    for (const TConfigurationDiff::TRowChange& row : pending.Rows) {
        auto* item = new QTreeWidgetItem(
            { QStringLiteral("%1 [%2=%3]").arg(row.Table, row.KeyColumn, row.Key), KindText(row.Kind) });
        for (const TConfigurationDiff::TValueChange& column : row.Columns)
            item->addChild(new QTreeWidgetItem({ column.Name, QString(), column.Old, column.New }));
        m_Pending->addTopLevelItem(item);
        // Changed rows open on what changed; added and removed rows would only repeat the row.
        item->setExpanded(row.Kind == TConfigurationDiff::dkChanged);
    }
    // One line says either that nothing is pending or gives the property and row counts. A line is
    // added when the IMPORT setting is on, and another when WriteTodo carries a refusal reason.
    QStringList summary;
    if (pending.IsEmpty())
        summary.append(Tr(Texts::PendingChangesNone));
    else
        summary.append(
            Tr(Texts::PendingChangesCount).arg(pending.Properties.size()).arg(pending.Rows.size()));
    if (m_DmMain.SettingBool(QStringLiteral("IMPORT")))
        summary.append(Tr(Texts::PendingChangesImport));
    if (const auto refusal = m_DmMain.Properties().WriteTodo().Refusal)
        summary.append(Tr(Texts::PendingChangesRefused).arg(*refusal));
    m_PendingSummary->setText(summary.join(u'\n'));
}

// The explanatory label is shown only when nothing differs from the defaults.
void TfrmPendingChangesDlg::FillDefaults()
{
    m_Defaults->clear();
    const auto changes = m_DmMain.ChangedFromDefault();
    for (const TConfigurationDiff::TValueChange& change : changes)
        m_Defaults->addTopLevelItem(new QTreeWidgetItem({ change.Name, change.Old, change.New }));
    m_DefaultsSummary->setText(changes.isEmpty() ? Tr(Texts::ChangedFromDefaultNone) : QString());
    m_DefaultsSummary->setVisible(changes.isEmpty());
}
