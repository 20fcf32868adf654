/*
 * Shows a TMemTable through a TMemTableModel and a proxy that keeps only the source columns named
 * in the page's column list. The proxy also supplies their captions and computed texts, sorts by
 * value and applies filters. The grid and the table share one current row: FollowTable selects the
 * table's current record in the grid, FollowGrid moves the table to the row the user picks, and
 * m_Following keeps each from answering the other. The filter header's texts feed per-column
 * substring filters. CSV export writes the shown columns in their shown order, using the text each
 * cell shows.
 */
#include "ui/tablegrid.h"

#include "common/csvwriter.h"
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "common/memtablemodel.h"
#include "ui/filterheader.h"
#include "ui/frmmessagedlg.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>

#include <map>

namespace {

// These hooks are shared by every grid and set through SetExportFolderHooks. Either one may be
// empty, and is then skipped.
std::function<QString()> s_ExportFolder;
std::function<void(const QString&)> s_ExportFolderChosen;

// The named columns of the table's model, their captions and texts, and the sorting.
class TGridProxy : public QSortFilterProxyModel
{
public:
    // The proxy keeps a reference to the grid's column list, not a copy, so that list must stay in
    // place while the proxy lives.
    TGridProxy(TMemTableModel& _source, const std::vector<TTableGrid::TColumn>& _columns, QObject* _parent)
        : QSortFilterProxyModel(_parent)
        , m_Source(_source)
        , m_Columns(_columns)
    {
        setSourceModel(&_source);
        setSortRole(Qt::EditRole);
    }

    // The column of the list a source column shows, or nullptr.
    const TTableGrid::TColumn* ColumnOfSource(int _sourceColumn) const
    {
        const TMemField* field = m_Source.FieldAt(_sourceColumn);
        if (!field)
            return nullptr;
        for (const TTableGrid::TColumn& column : m_Columns)
            if (column.Field.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                return &column;
        return nullptr;
    }

    // Proxy columns are the accepted source columns, counted in source order. With fields A, B, C
    // and only A and C listed, proxy 0 maps to source 0 and proxy 1 to source 2; any further proxy
    // column gives -1.
    int SourceColumn(int _proxyColumn) const
    {
        int accepted = -1;
        for (int column = 0; column < m_Source.columnCount(); ++column)
            if (ColumnOfSource(column) && ++accepted == _proxyColumn)
                return column;
        return -1;
    }

    // The text a cell shows, by the source model's row and column.
    QString ShownText(int _sourceRow, int _sourceColumn) const
    {
        const TTableGrid::TColumn* column = ColumnOfSource(_sourceColumn);
        if (column && column->Text)
            return column->Text(*m_Source.Table(), _sourceRow);
        const QModelIndex index = m_Source.index(_sourceRow, _sourceColumn);
        const QVariant shown = m_Source.data(index, Qt::DisplayRole);
        if (shown.isValid())
            return shown.toString();
        const QVariant checked = m_Source.data(index, Qt::CheckStateRole);
        return checked.isValid() ? QString::number(checked.toInt() == Qt::Checked ? 1 : 0) : QString();
    }

    void SetFilter(int _sourceColumn, const QString& _text)
    {
        // An empty text removes that column's filter. Invalidating the row filter runs
        // filterAcceptsRow again for every row.
        if (_text.isEmpty())
            m_Filters.erase(_sourceColumn);
        else
            m_Filters[_sourceColumn] = _text;
        invalidateRowsFilter();
    }

    // Computed texts replace only the display role. Every other role comes from the source model.
    QVariant data(const QModelIndex& _index, int _role) const override
    {
        if (_role == Qt::DisplayRole && _index.isValid()) {
            const QModelIndex source = mapToSource(_index);
            const TTableGrid::TColumn* column = ColumnOfSource(source.column());
            if (column && column->Text)
                return column->Text(*m_Source.Table(), source.row());
        }
        return QSortFilterProxyModel::data(_index, _role);
    }

    // The caption is translated on every call, so a language change shows once headerDataChanged
    // is emitted. CaptionArg fills the caption's placeholder; the schema channel columns, for
    // example, pass their channel number.
    QVariant headerData(int _section, Qt::Orientation _orientation, int _role) const override
    {
        if (_orientation == Qt::Horizontal && _role == Qt::DisplayRole) {
            const TTableGrid::TColumn* column = ColumnOfSource(SourceColumn(_section));
            if (column && column->Caption) {
                const QString caption = Tr(*column->Caption);
                return column->CaptionArg.isEmpty() ? caption : caption.arg(column->CaptionArg);
            }
        }
        return QSortFilterProxyModel::headerData(_section, _orientation, _role);
    }

protected:
    // A row must contain every active filter's text, case-insensitively. With filters "ab" and "7"
    // on two columns, a row passes only if both of its cells contain them.
    bool filterAcceptsRow(int _sourceRow, const QModelIndex& _parent) const override
    {
        static_cast<void>(_parent);
        for (const auto& [column, text] : m_Filters)
            if (!ShownText(_sourceRow, column).contains(text, Qt::CaseInsensitive))
                return false;
        return true;
    }

    bool filterAcceptsColumn(int _sourceColumn, const QModelIndex& _parent) const override
    {
        static_cast<void>(_parent);
        // Columns that are not in the page's list never reach the view.
        return ColumnOfSource(_sourceColumn) != nullptr;
    }

    // The indexes are source indexes. The row is compared on the column's SortField when one is
    // set, and on its own field otherwise.
    bool lessThan(const QModelIndex& _left, const QModelIndex& _right) const override
    {
        const TTableGrid::TColumn* column = ColumnOfSource(_left.column());
        const TMemTable& table = *m_Source.Table();
        const int field = table.FieldIndex(column && !column->SortField.isEmpty()
                ? column->SortField
                : m_Source.FieldAt(_left.column())->FieldName());
        const QVariant left = table.RowValue(_left.row(), field);
        const QVariant right = table.RowValue(_right.row(), field);
        bool leftNumber = false;
        bool rightNumber = false;
        const qlonglong leftValue = left.toLongLong(&leftNumber);
        const qlonglong rightValue = right.toLongLong(&rightNumber);
        // Values are compared as numbers only when both convert to integers and the left value is
        // not held as a string, so 9 sorts before 10. Anything else is compared as display text in
        // the locale's order.
        if (leftNumber && rightNumber && left.typeId() != QMetaType::QString)
            return leftValue < rightValue;
        return QString::localeAwareCompare(
                   table.RowDisplayText(_left.row(), field), table.RowDisplayText(_right.row(), field))
            < 0;
    }

private:
    TMemTableModel& m_Source;
    const std::vector<TTableGrid::TColumn>& m_Columns;
    // By source column.
    std::map<int, QString> m_Filters;
};

} // namespace

TTableGrid::TTableGrid(TMemTable& _table, std::vector<TColumn> _columns, QWidget* _parent)
    : QTableView(_parent)
    , m_Table(_table)
    , m_Columns(std::move(_columns))
    , m_Model(new TMemTableModel(&_table, this))
    , m_Proxy(new TGridProxy(*m_Model, m_Columns, this))
    , m_Header(new TFilterHeader(this))
    , m_ActCsvExport(new QAction(this))
{
    // The filter header is installed before the model is set, so it takes the model's sections
    // from the start.
    setHorizontalHeader(m_Header);
    setModel(m_Proxy);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A sort indicator of -1 means no column is sorted at first, and the table's own order is
    // shown.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    setSortingEnabled(true);
    ArrangeColumns();

    connect(m_Header, &TFilterHeader::FilterChanged, this, &TTableGrid::ApplyFilter);
    // Scrolling sideways places the header's filter editors again, so they stay over their
    // columns.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_Header, &TFilterHeader::PlaceEditors);
    m_ActCsvExport->setObjectName(QStringLiteral("actCsvExport"));
    connect(m_ActCsvExport, &QAction::triggered, this, [this] { ExportCsvInteractively(); });
    addAction(m_ActCsvExport);
    // This must come before Localize, which sets the texts of the layout actions made here.
    CreateLayoutActions();
    // The context menu lists the grid's own actions, export and layout.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    Localize();

    // The user's column arrangement is kept across a model reset and restored after it. Only then
    // is the table's current row selected again.
    connect(m_Model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { KeepArrangement(); });
    connect(m_Model, &QAbstractItemModel::modelReset, this, [this] {
        RestoreArrangement();
        FollowTable();
    });
    connect(&m_Table, &TMemTable::CurrentChanged, this, [this] { FollowTable(); });
    // Sorting, refiltering and inserted rows can move the current record's grid row, so the
    // selection is matched again.
    connect(m_Proxy, &QAbstractItemModel::layoutChanged, this, [this] { FollowTable(); });
    connect(m_Proxy, &QAbstractItemModel::rowsInserted, this, [this] { FollowTable(); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& _current) { FollowGrid(_current); });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& _index) {
        if (_index.isValid())
            Q_EMIT RowActivated();
    });
    FollowTable();
}

// Each listed column's section is moved to the next visual place. With listed order C, A over
// fields A, B, C, C's section goes to place 0 and A's to place 1. A listed column whose field is
// missing takes no place.
void TTableGrid::ArrangeColumns()
{
    // The proxy keeps the table's field order; the header shows the page's.
    QHeaderView* header = horizontalHeader();
    int place = 0;
    for (const TColumn& column : m_Columns) {
        for (int section = 0; section < m_Proxy->columnCount(); ++section) {
            const TMemField* field
                = m_Model->FieldAt(static_cast<TGridProxy*>(m_Proxy)->SourceColumn(section));
            if (!field || field->FieldName().compare(column.Field, Qt::CaseInsensitive) != 0)
                continue;
            header->moveSection(header->visualIndex(section), place++);
            break;
        }
    }
}

// Counts only the rows the filters let through.
int TTableGrid::RowCount() const
{
    return m_Proxy->rowCount();
}

// _column is a visual position, which is mapped to its logical section before reading the proxy.
QString TTableGrid::CellText(int _row, int _column) const
{
    const int section = horizontalHeader()->logicalIndex(_column);
    return m_Proxy->data(m_Proxy->index(_row, section), Qt::DisplayRole).toString();
}

// Gives the 0-based table row of a grid row, or -1 when the grid has no such row.
int TTableGrid::TableRowOf(int _gridRow) const
{
    const QModelIndex index = m_Proxy->mapToSource(m_Proxy->index(_gridRow, 0));
    return index.isValid() ? index.row() : -1;
}

int TTableGrid::CurrentGridRow() const
{
    if (!m_Table.Active() || m_Table.IsEmpty() || m_Proxy->columnCount() == 0)
        return -1;
    // Only a column the grid shows maps to one of its rows.
    const int column = static_cast<const TGridProxy*>(m_Proxy)->SourceColumn(0);
    // RecNo counts from 1, so RecNo 5 is source row 4. A record hidden by a filter maps to an
    // invalid index, and the method returns -1.
    return m_Proxy->mapFromSource(m_Model->index(m_Table.RecNo() - 1, column)).row();
}

void TTableGrid::FollowTable()
{
    // The guard stops re-entry while the grid itself is moving the selection or the table.
    if (m_Following)
        return;
    m_Following = true;
    const int row = CurrentGridRow();
    if (row < 0) {
        // With no visible current record nothing stays selected in the grid.
        selectionModel()->clearSelection();
    } else if (currentIndex().row() != row) {
        // The index is taken at the first visual column, and the whole row is selected and
        // scrolled into view.
        const QModelIndex index = m_Proxy->index(row, horizontalHeader()->logicalIndex(0));
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    m_Following = false;
}

void TTableGrid::FollowGrid(const QModelIndex& _current)
{
    // A row being posted may leave the grid (a filter no longer matches it); the grid's new
    // current row is then not the user's choice and must not move the table under the edit.
    if (m_Following || !_current.isValid() || m_Table.Editing())
        return;
    const int row = m_Proxy->mapToSource(_current).row();
    // The same record as the table's current one needs no move.
    if (row < 0 || row + 1 == m_Table.RecNo())
        return;
    m_Following = true;
    // Any CurrentChanged this raises reaches FollowTable while m_Following is set, and is ignored
    // there.
    m_Table.SetRecNo(row + 1);
    m_Following = false;
}

void TTableGrid::keyPressEvent(QKeyEvent* _event)
{
    // Return or Enter on a current row activates it, like a double click. Other keys keep the
    // table view's handling.
    if ((_event->key() == Qt::Key_Return || _event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT RowActivated();
        return;
    }
    QTableView::keyPressEvent(_event);
}

void TTableGrid::Localize()
{
    m_ActCsvExport->setText(Tr(Texts::GridCsvExport));
    m_ActBestFit->setText(Tr(Texts::GridBestFit));
    m_ActAutoWidth->setText(Tr(Texts::GridAutoWidth));
    m_Header->SetPlaceholder(Tr(Texts::GridFilter));
    // Captions and the texts taken from lookups follow the language.
    Q_EMIT m_Proxy->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_Proxy->columnCount() - 1));
    m_Proxy->invalidate();
}

// Maps a logical section to its index in the page's column list, or -1 when none matches.
int TTableGrid::ColumnOfSection(int _section) const
{
    const TMemField* field
        = m_Model->FieldAt(static_cast<const TGridProxy*>(m_Proxy)->SourceColumn(_section));
    for (size_t column = 0; field && column < m_Columns.size(); ++column)
        if (m_Columns.at(column).Field.compare(field->FieldName(), Qt::CaseInsensitive) == 0)
            return int(column);
    return -1;
}

// Returns -1 when the listed column is not shown, for example because its field is missing.
int TTableGrid::SectionOfColumn(int _column) const
{
    for (int section = 0; section < m_Proxy->columnCount(); ++section)
        if (ColumnOfSection(section) == _column)
            return section;
    return -1;
}

// The header reports logical sections. A section without a source column is ignored. Afterwards
// the current record's row may have been filtered out or brought back, so the selection follows
// the table again.
void TTableGrid::ApplyFilter(int _section, const QString& _text)
{
    const int source = static_cast<const TGridProxy*>(m_Proxy)->SourceColumn(_section);
    if (source < 0)
        return;
    static_cast<TGridProxy*>(m_Proxy)->SetFilter(source, _text);
    FollowTable();
}

QString TTableGrid::FilterText(int _column) const
{
    // The header's filter texts are addressed by section, so the listed column is mapped to its
    // section first.
    return m_Header->FilterText(SectionOfColumn(_column));
}

void TTableGrid::SetFilterText(int _column, const QString& _text)
{
    m_Header->SetFilterText(SectionOfColumn(_column), _text);
}

void TTableGrid::ClearFilters()
{
    m_Header->ClearFilters();
}

QList<QStringList> TTableGrid::CsvRows() const
{
    // The first CSV row holds the captions of the visible sections, in the order the user sees
    // them.
    const QHeaderView* header = horizontalHeader();
    std::vector<int> sections;
    QStringList captions;
    for (int place = 0; place < header->count(); ++place) {
        const int section = header->logicalIndex(place);
        if (header->isSectionHidden(section))
            continue;
        sections.push_back(section);
        captions << m_Proxy->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    const auto* proxy = static_cast<const TGridProxy*>(m_Proxy);
    QList<QStringList> rows { captions };
    rows.reserve(m_Proxy->rowCount() + 1);
    for (int row = 0; row < m_Proxy->rowCount(); ++row) {
        QStringList cells;
        for (const int section : sections) {
            const QModelIndex source = m_Proxy->mapToSource(m_Proxy->index(row, section));
            // Cells use ShownText on source indexes, so computed texts and check states as 1 or 0
            // are written exactly as filters see them.
            cells << proxy->ShownText(source.row(), source.column());
        }
        rows << cells;
    }
    return rows;
}

bool TTableGrid::ExportCsv(const QString& _file, QString* _error) const
{
    // The error text is set by the CSV writer when writing fails.
    return WriteCsvFile(_file, CsvRows(), _error);
}

bool TTableGrid::ExportCsvInteractively()
{
    // The dialog starts in the hook's folder, or in the home folder when there is no hook or it
    // gives no folder.
    const QString folder = s_ExportFolder ? s_ExportFolder() : QString();
    QFileDialog dialog(window(), Tr(Texts::GridCsvExport), folder.isEmpty() ? QDir::homePath() : folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(
        { Tr(Texts::CSVFiles) + QStringLiteral(" (*.csv)"), Tr(Texts::AllFiles) + QStringLiteral(" (*)") });
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // The suggested file name is the current date and time in the yyyyMMdd_HHmmss pattern, with a
    // .csv suffix.
    dialog.selectFile(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const QString file = dialog.selectedFiles().constFirst();
    // The chosen folder is reported before writing, with native separators and a trailing
    // separator, so it is remembered even if the write fails.
    if (s_ExportFolderChosen)
        s_ExportFolderChosen(QDir::toNativeSeparators(QFileInfo(file).absolutePath()) + QDir::separator());
    QString error;
    if (ExportCsv(file, &error))
        return true;
    // A failed write is reported to the user with the writer's error text, and the method returns
    // false.
    ShowWarning(window(), Tr(Texts::CsvExportFailed).arg(error));
    return false;
}

void TTableGrid::SetExportFolderHooks(
    std::function<QString()> _folder, std::function<void(const QString& _folder)> _chosen)
{
    // The hooks are static, so they apply to every grid, including those already made.
    s_ExportFolder = std::move(_folder);
    s_ExportFolderChosen = std::move(_chosen);
}
