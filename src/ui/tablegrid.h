#pragma once

#include <QString>
#include <QTableView>

#include <functional>
#include <vector>

class QSortFilterProxyModel;
class TLocalizedText;
class TMemTable;
class TMemTableModel;

// A grid over one TMemTable that shows the columns a page names, in that order and under their
// captions, sorts by a click on a heading and keeps the table's current row and its own in step
// (so an action works on the row the user sees selected). The grid does not edit: a double click
// or Return asks for the row's dialog (RowActivated). Rows follow the table at once, whatever
// changes it.
class TTableGrid : public QTableView
{
    Q_OBJECT
public:
    struct TColumn
    {
        QString Field;
        const TLocalizedText* Caption = nullptr;
        // Fills "%1" of the caption.
        QString CaptionArg = {};
        // The text shown in place of the field's own (a number with its unit), from the table's
        // visible row.
        std::function<QString(const TMemTable& _table, int _row)> Text = {};
        // The field the column sorts by, when not its own.
        QString SortField = {};
    };

    TTableGrid(TMemTable& _table, std::vector<TColumn> _columns, QWidget* _parent = nullptr);

    TMemTable& Table() const { return m_Table; }
    // Rows shown.
    int RowCount() const;
    // The text of a cell as shown, by the grid's row and the column's place in the list.
    QString CellText(int _row, int _column) const;
    // The table's visible row shown at the grid's row, or -1.
    int TableRowOf(int _gridRow) const;
    // The grid's row that shows the table's current row, or -1.
    int CurrentGridRow() const;
    void Localize();

Q_SIGNALS:
    void RowActivated();

protected:
    void keyPressEvent(QKeyEvent* _event) override;

private:
    void ArrangeColumns();
    void FollowTable();
    void FollowGrid(const QModelIndex& _current);

    TMemTable& m_Table;
    std::vector<TColumn> m_Columns;
    TMemTableModel* m_Model;
    QSortFilterProxyModel* m_Proxy;
    bool m_Following = false;
};
