/*
 * Shows the Contact ID list as a read-only two-column grid of code and caption, with a filter line
 * above it and a no-data label below. Each showing refills the grid from the list's table, clears
 * the filter and the selection, and reapplies the filter, which hides rows and toggles the label.
 * Accept, reached by OK or a double click, stores the code of the current visible row in
 * m_SelectedCidCode and closes with OK. That code is cleared on each showing, so it stays empty
 * when Close is used.
 */
#include "ui/frmcidlistdlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/cidlist/cidlist.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmCidListDlg::TfrmCidListDlg(TCidList& _cidList, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmCidListDlg"))
    , m_CidList(_cidList)
    , m_Filter(new QLineEdit(this))
    , m_Grid(new QTableWidget(this))
    , m_Empty(new QLabel(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmCidListDlg"));
    m_Captions.Add(this, Texts::CidListDlgCaption);
    m_Filter->setObjectName(QStringLiteral("CidFilter"));
    m_Filter->setClearButtonEnabled(true);
    connect(m_Filter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    m_Grid->setObjectName(QStringLiteral("CidGrid"));
    m_Grid->setColumnCount(2);
    m_Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_Grid->verticalHeader()->setVisible(false);
    m_Grid->horizontalHeader()->setStretchLastSection(true);
    m_Grid->setAlternatingRowColors(true);
    m_Grid->setMinimumSize(460, 380);
    // A double click on any cell goes through Accept, which ignores a hidden or absent current
    // row.
    connect(m_Grid, &QTableWidget::cellDoubleClicked, this, [this] { Accept(); });
    m_Empty->setAlignment(Qt::AlignCenter);
    m_Captions.Add(m_Empty, Texts::NoDataToDisplayInfoText);

    auto* buttons = new QDialogButtonBox(this);
    m_Ok->setObjectName(QStringLiteral("ButtonOk"));
    m_Ok->setDefault(true);
    m_Captions.Add(m_Ok, Texts::ButtonOk);
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("ButtonClose"));
    m_Captions.Add(close, Texts::ButtonClose);
    buttons->addButton(m_Ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    connect(m_Ok, &QPushButton::clicked, this, [this] { Accept(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_Filter);
    layout->addWidget(m_Grid, 1);
    layout->addWidget(m_Empty);
    layout->addWidget(buttons);
    Localize();
    SetInitPhase(false);
}

void TfrmCidListDlg::Localize()
{
    m_Captions.Localize();
    m_Filter->setPlaceholderText(Tr(Texts::FilterRowText));
    m_Grid->setHorizontalHeaderLabels({ Tr(Texts::LabelCidCode), Tr(Texts::LabelCaption) });
}

void TfrmCidListDlg::Fill()
{
    const TMemTable& table = m_CidList.Table();
    const int code = table.FieldIndex(QStringLiteral("CODE"));
    const int caption = table.FieldIndex(QStringLiteral("CAPTION"));
    // An inactive table gives zero rows rather than reading its record count.
    const int rows = table.Active() ? table.RecordCount() : 0;
    // clearContents deletes the old items and setRowCount sizes the grid to the table; every row
    // then gets both items, which ApplyFilter relies on when it reads them.
    m_Grid->clearContents();
    m_Grid->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        m_Grid->setItem(row, 0, new QTableWidgetItem(table.RowDisplayText(row, code)));
        m_Grid->setItem(row, 1, new QTableWidgetItem(table.RowDisplayText(row, caption)));
    }
    m_Grid->resizeColumnToContents(0);
}

void TfrmCidListDlg::ApplyFilter()
{
    // What is typed may stand anywhere in the caption (or the code).
    const QString text = m_Filter->text().trimmed();
    int visible = 0;
    int first = -1;
    for (int row = 0; row < m_Grid->rowCount(); ++row) {
        // The caption is matched anywhere without regard to case, while the code must begin with
        // the text. Example: typing "13" shows code "130" but not "113", unless that row's caption
        // contains "13".
        const bool shown = text.isEmpty() || m_Grid->item(row, 1)->text().contains(text, Qt::CaseInsensitive)
            || m_Grid->item(row, 0)->text().startsWith(text);
        m_Grid->setRowHidden(row, !shown);
        // ++visible == 1 is true only for the first row shown, so first ends as its index, or -1
        // when no row is shown.
        if (shown && ++visible == 1)
            first = row;
    }
    const int current = m_Grid->currentRow();
    // A current row that is still visible is kept; otherwise the selection is dropped, and only
    // when a filter is typed is the first visible row selected.
    if (current < 0 || m_Grid->isRowHidden(current)) {
        m_Grid->clearSelection();
        m_Grid->setCurrentCell(-1, -1);
        if (!text.isEmpty() && first >= 0)
            m_Grid->selectRow(first);
    }
    // The no-data label appears both for an empty list and for a filter that matches nothing.
    m_Empty->setVisible(visible == 0);
}

int TfrmCidListDlg::VisibleRowCount() const
{
    int visible = 0;
    for (int row = 0; row < m_Grid->rowCount(); ++row)
        visible += m_Grid->isRowHidden(row) ? 0 : 1;
    return visible;
}

void TfrmCidListDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    m_SelectedCidCode.clear();
    Fill();
    // Clearing emits textChanged only when the filter held text, so ApplyFilter is called
    // explicitly below to cover an already empty filter over freshly filled rows.
    m_Filter->clear();
    m_Grid->clearSelection();
    m_Grid->setCurrentCell(-1, -1);
    ApplyFilter();
}

void TfrmCidListDlg::DoAfterShow()
{
    m_Filter->setFocus();
}

bool TfrmCidListDlg::Accept()
{
    const int row = m_Grid->currentRow();
    // Nothing happens without a current row or when the filter hides it, and the dialog then stays
    // open.
    if (row < 0 || m_Grid->isRowHidden(row))
        return false;
    m_SelectedCidCode = m_Grid->item(row, 0)->text();
    CloseWithOk();
    return true;
}
