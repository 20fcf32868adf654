#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

class TMemTable;
class TMemField;

// Shows a TMemTable in a grid: one row per visible record, one column per visible field. Edits go
// through the table's Edit, field assignment and Post, so change handlers run as for any other edit;
// the model follows every change of the table.
class TMemTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit TMemTableModel(TMemTable* _table, QObject* _parent = nullptr);

    TMemTable* Table() const { return m_Table; }
    // The field shown in a column, or nullptr.
    TMemField* FieldAt(int _column) const;

    int rowCount(const QModelIndex& _parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& _parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& _index, int _role = Qt::DisplayRole) const override;
    QVariant headerData(
        int _section, Qt::Orientation _orientation, int _role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& _index) const override;
    bool setData(const QModelIndex& _index, const QVariant& _value, int _role = Qt::EditRole) override;

private:
    void RebuildColumns();
    void OnAboutToReset();
    void OnReset();
    void OnFieldsChanged();
    void OnRowChanged(int _row);

    QPointer<TMemTable> m_Table;
    std::vector<int> m_Columns;
    bool m_Resetting = false;
};
