/*
 * Shows the schema table in a grid, with NAME plus one caption column per channel, and runs one
 * shared dialog for every edit. Append and clone first ask TShemas whether the live count allows
 * another schema, then create the row and open the dialog. Delete checks whether the current
 * schema may go, asks the user and only then deletes. Each edit stops and returns false at the
 * first refusal, failed table step or cancelled dialog.
 */
#include "ui/shemaspage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/schemas/shemas.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmshemadlg.h"
#include "ui/tablegrid.h"

#include <QLabel>
#include <QVBoxLayout>

TShemasPage::TShemasPage(TShemas& _shemas, QWidget* _parent)
    : QWidget(_parent)
    , m_Shemas(_shemas)
    , m_Grid(nullptr)
    , m_Dialog(new TfrmShemaDlg(_shemas, this))
{
    // Adds ChannelCount channel columns. For n = 3 the field is PR3_CAPTION and the caption gets
    // the argument "3".
    std::vector<TTableGrid::TColumn> columns { { QStringLiteral("NAME"), &Texts::LabelName } };
    for (int n = 1; n <= TShemas::ChannelCount; ++n)
        columns.push_back(
            { QStringLiteral("PR%1_CAPTION").arg(n), &Texts::ColumnShemaChannel, QString::number(n) });
    m_Grid = new TTableGrid(_shemas.Table(), std::move(columns), this);
    m_Grid->setObjectName(QStringLiteral("ShemasGrid"));
    connect(m_Grid, &TTableGrid::RowActivated, this, &TShemasPage::ModifyRequested);

    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::PageSchemas);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_Grid, 1);
}

bool TShemasPage::HasRows() const
{
    return m_Grid->RowCount() > 0;
}

// The dialog is modal over the main window, and the result is true only when it closes with OK.
bool TShemasPage::RunDialog(TEditState _state)
{
    m_Dialog->SetEditState(_state);
    return m_Dialog->ShowModal(window()) == mrOk;
}

bool TShemasPage::AppendShema()
{
    if (const auto refusal = TShemas::CheckCanAddShema(m_Shemas.LiveCount())) {
        ShowWarning(window(), *refusal);
        return false;
    }
    // The && short-circuits, so the dialog opens only when the table step succeeded.
    return m_Shemas.AppendShema() && RunDialog(esAppend);
}

bool TShemasPage::CloneShema()
{
    if (const auto refusal = TShemas::CheckCanAddShema(m_Shemas.LiveCount())) {
        ShowWarning(window(), *refusal);
        return false;
    }
    return m_Shemas.CloneShema() && RunDialog(esClone);
}

bool TShemasPage::ModifyShema()
{
    return m_Shemas.ModifyShema() && RunDialog(esModify);
}

bool TShemasPage::DeleteShema()
{
    TMemTable& table = m_Shemas.Table();
    // HasRows counts the grid's rows after its filters. With none shown there is no schema to
    // delete.
    if (!HasRows())
        return false;
    // The name is read from the table's current record, the row the grid follows.
    const QString name = table.FieldValue(QStringLiteral("NAME")).toString();
    if (const auto refusal = m_Shemas.CheckCanDeleteShema(name)) {
        ShowError(window(), *refusal);
        return false;
    }
    if (ShowQuestion(window(), Tr(Texts::DeleteShemaQuestion)) != mrYes)
        return false;
    return m_Shemas.DeleteShema();
}

// Localizing the schemas when the page is entered renames the receivers their channels show.
void TShemasPage::Entered()
{
    m_Shemas.Localize();
}

void TShemasPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
    m_Dialog->Localize();
}
