/*
 * Adapts a TMemTable to Qt's table model interface, showing one column per visible field through
 * m_Columns, a list of table field indexes that is rebuilt whenever the table resets or its fields
 * change. The constructor connects the table's signals so each row insert or removal is wrapped in
 * the matching begin/end calls. Resets go through m_Resetting so that a reset announced in advance
 * is begun only once. Reads go straight to the table's row accessors by row number. setData moves
 * the table's current record, enters edit mode, assigns the field and posts, and cancels if the
 * assignment is refused.
 */
#include "common/memtablemodel.h"

#include "common/memtable.h"

TMemTableModel::TMemTableModel(TMemTable* _table, QObject* _parent)
    : QAbstractTableModel(_parent)
    , m_Table(_table)
{
    // Built before the null check, so a model with no table still has a defined, empty column
    // list.
    RebuildColumns();
    if (!m_Table)
        return;
    connect(m_Table, &TMemTable::TableAboutToReset, this, &TMemTableModel::OnAboutToReset);
    connect(m_Table, &TMemTable::TableReset, this, &TMemTableModel::OnReset);
    connect(m_Table, &TMemTable::FieldsChanged, this, &TMemTableModel::OnFieldsChanged);
    connect(m_Table, &TMemTable::RowChanged, this, &TMemTableModel::OnRowChanged);
    // Each one-row notification becomes a one-row insert or removal; the table must send the
    // "about to" signal before the matching done signal, or the begin/end pairs fall out of step.
    connect(m_Table, &TMemTable::RowAboutToBeInserted, this,
        [this](int _row) { beginInsertRows(QModelIndex(), _row, _row); });
    connect(m_Table, &TMemTable::RowInserted, this, [this](int) { endInsertRows(); });
    connect(m_Table, &TMemTable::RowAboutToBeRemoved, this,
        [this](int _row) { beginRemoveRows(QModelIndex(), _row, _row); });
    connect(m_Table, &TMemTable::RowRemoved, this, [this](int) { endRemoveRows(); });
    // Once the table is gone the QPointer reads null, so rowCount gives 0; clearing the columns
    // inside a reset makes views drop every index they hold.
    connect(m_Table, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_Columns.clear();
        endResetModel();
    });
}

void TMemTableModel::RebuildColumns()
{
    m_Columns.clear();
    if (!m_Table)
        return;
    // m_Columns[c] is the field index shown in column c; for example, four fields with field 1
    // hidden give {0, 2, 3}.
    for (int i = 0; i < m_Table->FieldCount(); ++i)
        if (m_Table->Field(i)->Visible())
            m_Columns.push_back(i);
}

TMemField* TMemTableModel::FieldAt(int _column) const
{
    if (!m_Table || _column < 0 || size_t(_column) >= m_Columns.size())
        return nullptr;
    return m_Table->Field(m_Columns[size_t(_column)]);
}

int TMemTableModel::rowCount(const QModelIndex& _parent) const
{
    if (_parent.isValid() || !m_Table)
        return 0;
    return m_Table->RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& _parent) const
{
    return _parent.isValid() ? 0 : int(m_Columns.size());
}

QVariant TMemTableModel::data(const QModelIndex& _index, int _role) const
{
    const TMemField* field = FieldAt(_index.column());
    // The field check comes first, so m_Table is known to be non-null before RecordCount; the row
    // bound rejects a row the table no longer holds.
    if (!field || !_index.isValid() || _index.row() >= m_Table->RecordCount())
        return QVariant();
    const int row = _index.row();
    switch (_role) {
    case Qt::DisplayRole:
        // Strings, blobs and fields with a text handler show the table's display text; booleans
        // show nothing here because their value is drawn as a check box through CheckStateRole.
        if (field->OnGetText() || field->DataType() == ftString || field->DataType() == ftBlob)
            return m_Table->RowDisplayText(row, field->Index());
        if (field->DataType() == ftBoolean)
            return QVariant();
        return m_Table->RowValue(row, field->Index());
    case Qt::EditRole:
        return m_Table->RowValue(row, field->Index());
    case Qt::CheckStateRole:
        if (field->DataType() != ftBoolean)
            return QVariant();
        return m_Table->RowValue(row, field->Index()).toBool() ? Qt::Checked : Qt::Unchecked;
    default:
        return QVariant();
    }
}

QVariant TMemTableModel::headerData(int _section, Qt::Orientation _orientation, int _role) const
{
    if (_role != Qt::DisplayRole)
        return QVariant();
    if (_orientation == Qt::Vertical)
        return _section + 1;
    const TMemField* field = FieldAt(_section);
    return field ? QVariant(field->DisplayLabel()) : QVariant();
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& _index) const
{
    const TMemField* field = FieldAt(_index.column());
    if (!field || !_index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Read-only and calculated fields stay selectable but take no edits; booleans are edited by
    // checking, not through an editor.
    if (field->ReadOnly() || field->Calculated())
        return result;
    return result | (field->DataType() == ftBoolean ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
}

bool TMemTableModel::setData(const QModelIndex& _index, const QVariant& _value, int _role)
{
    TMemField* field = FieldAt(_index.column());
    // Checking flags here also refuses read-only cells when setData is called directly rather than
    // through a view.
    if (!field || !_index.isValid() || !(flags(_index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    QVariant value = _value;
    // A check box sends a Qt::CheckState int, which is turned into a bool for the field; any role
    // other than EditRole is refused.
    if (_role == Qt::CheckStateRole && field->DataType() == ftBoolean)
        value = _value.toInt() == Qt::Checked;
    else if (_role != Qt::EditRole)
        return false;
    // The grid moves the table to the row it edits, as a click into it would.
    if (!m_Table->SetRecNo(_index.row() + 1) || !m_Table->Edit())
        return false;
    // A refused value would leave the table in edit mode, so Cancel returns it to browsing before
    // failing.
    if (!field->SetValue(value)) {
        m_Table->Cancel();
        return false;
    }
    return m_Table->Post();
}

void TMemTableModel::OnAboutToReset()
{
    // Only the first of repeated announcements begins the model reset, so begin and end stay
    // paired.
    if (m_Resetting)
        return;
    m_Resetting = true;
    beginResetModel();
}

void TMemTableModel::OnReset()
{
    // A reset with no announcement still gets a full begin/end pair.
    if (!m_Resetting)
        beginResetModel();
    RebuildColumns();
    m_Resetting = false;
    endResetModel();
}

void TMemTableModel::OnFieldsChanged()
{
    beginResetModel();
    // Done inside the reset because the column count may change.
    RebuildColumns();
    endResetModel();
}

void TMemTableModel::OnRowChanged(int _row)
{
    // With no columns there is no valid last index; otherwise the range covers every visible
    // column of the row.
    if (_row < 0 || m_Columns.empty())
        return;
    Q_EMIT dataChanged(index(_row, 0), index(_row, int(m_Columns.size()) - 1));
}
