#include "ui/tablegrid.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "common/memtablemodel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSortFilterProxyModel>

namespace {

// The named columns of the table's model, their captions and texts, and the sorting.
class TGridProxy : public QSortFilterProxyModel
{
public:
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

    int SourceColumn(int _proxyColumn) const
    {
        int accepted = -1;
        for (int column = 0; column < m_Source.columnCount(); ++column)
            if (ColumnOfSource(column) && ++accepted == _proxyColumn)
                return column;
        return -1;
    }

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
    bool filterAcceptsColumn(int _sourceColumn, const QModelIndex& _parent) const override
    {
        static_cast<void>(_parent);
        return ColumnOfSource(_sourceColumn) != nullptr;
    }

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
        if (leftNumber && rightNumber && left.typeId() != QMetaType::QString)
            return leftValue < rightValue;
        return QString::localeAwareCompare(
                   table.RowDisplayText(_left.row(), field), table.RowDisplayText(_right.row(), field))
            < 0;
    }

private:
    TMemTableModel& m_Source;
    const std::vector<TTableGrid::TColumn>& m_Columns;
};

} // namespace

TTableGrid::TTableGrid(TMemTable& _table, std::vector<TColumn> _columns, QWidget* _parent)
    : QTableView(_parent)
    , m_Table(_table)
    , m_Columns(std::move(_columns))
    , m_Model(new TMemTableModel(&_table, this))
    , m_Proxy(new TGridProxy(*m_Model, m_Columns, this))
{
    setModel(m_Proxy);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setWordWrap(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
    setSortingEnabled(true);
    ArrangeColumns();

    connect(m_Model, &QAbstractItemModel::modelReset, this, [this] {
        ArrangeColumns();
        FollowTable();
    });
    connect(&m_Table, &TMemTable::CurrentChanged, this, [this] { FollowTable(); });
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

int TTableGrid::RowCount() const
{
    return m_Proxy->rowCount();
}

QString TTableGrid::CellText(int _row, int _column) const
{
    const int section = horizontalHeader()->logicalIndex(_column);
    return m_Proxy->data(m_Proxy->index(_row, section), Qt::DisplayRole).toString();
}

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
    return m_Proxy->mapFromSource(m_Model->index(m_Table.RecNo() - 1, column)).row();
}

void TTableGrid::FollowTable()
{
    if (m_Following)
        return;
    m_Following = true;
    const int row = CurrentGridRow();
    if (row < 0) {
        selectionModel()->clearSelection();
    } else if (currentIndex().row() != row) {
        const QModelIndex index = m_Proxy->index(row, horizontalHeader()->logicalIndex(0));
        selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
    }
    m_Following = false;
}

void TTableGrid::FollowGrid(const QModelIndex& _current)
{
    if (m_Following || !_current.isValid())
        return;
    const int row = m_Proxy->mapToSource(_current).row();
    if (row < 0 || row + 1 == m_Table.RecNo())
        return;
    m_Following = true;
    m_Table.SetRecNo(row + 1);
    m_Following = false;
}

void TTableGrid::keyPressEvent(QKeyEvent* _event)
{
    if ((_event->key() == Qt::Key_Return || _event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT RowActivated();
        return;
    }
    QTableView::keyPressEvent(_event);
}

void TTableGrid::Localize()
{
    // Captions and the texts taken from lookups follow the language.
    Q_EMIT m_Proxy->headerDataChanged(Qt::Horizontal, 0, qMax(0, m_Proxy->columnCount() - 1));
    m_Proxy->invalidate();
}
