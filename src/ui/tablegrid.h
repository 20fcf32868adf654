#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <vector>

class QAction;
class QSortFilterProxyModel;
class TFilterHeader;
class TLocalizedText;
class TMemTable;
class TMemTableModel;

// A grid over one TMemTable that shows the columns a page names, in that order and under their
// captions, sorts by a click on a heading and keeps the table's current row and its own in step
// (so an action works on the row the user sees selected). The grid does not edit: a double click
// or Return asks for the row's dialog (RowActivated). Rows follow the table at once, whatever
// changes it.
// Under the captions every column has a filter editor: a row is shown when, in every column with a
// filter, the text shown contains the filter's text (letter case aside). The pop-up menu saves the
// rows as shown (filtered and sorted) into a CSV file.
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

    // The filter of a column, by its place in the list.
    QString FilterText(int _column) const;
    void SetFilterText(int _column, const QString& _text);
    void ClearFilters();
    TFilterHeader* FilterHeader() const { return m_Header; }

    // The captions of the shown columns in the order shown, then one line per row as shown.
    QList<QStringList> CsvRows() const;
    // False, with the reason in _error, when the file could not be written.
    bool ExportCsv(const QString& _file, QString* _error = nullptr) const;
    // Asks for a file and saves the rows there; false when nothing was saved.
    bool ExportCsvInteractively();
    QAction* CsvExportAction() const { return m_ActCsvExport; }

    // What the user made of the columns: their order, widths and sorting (the header's own state)
    // and whether the widths follow the contents.
    struct TLayout
    {
        QByteArray Header;
        bool AutoWidth = true;
    };
    TLayout Layout() const;
    // False, with the grid as it was, when the layout does not fit the grid's columns (a layout of
    // another version).
    bool RestoreLayout(const TLayout& _layout);
    // The page's column order, widths that follow the contents, the table's own row order.
    void ResetLayout();
    bool AutoColumnWidth() const { return m_AutoWidth; }
    // On, every column is as wide as its contents; off, the user sets the widths.
    void SetAutoColumnWidth(bool _on);
    // Every column once as wide as its contents, the widths staying the user's.
    void FitColumnsToContents();
    QAction* AutoWidthAction() const { return m_ActAutoWidth; }
    QAction* BestFitAction() const { return m_ActBestFit; }

    // Where the save dialog of every grid opens and where the folder chosen goes (the window's
    // work folder); without them it opens in the home folder.
    static void SetExportFolderHooks(
        std::function<QString()> _folder, std::function<void(const QString& _folder)> _chosen);

Q_SIGNALS:
    void RowActivated();

protected:
    void keyPressEvent(QKeyEvent* _event) override;

private:
    void ArrangeColumns();
    void FollowTable();
    void FollowGrid(const QModelIndex& _current);
    // The place in the list of the column a header section shows, or -1.
    int ColumnOfSection(int _section) const;
    int SectionOfColumn(int _column) const;
    void ApplyFilter(int _section, const QString& _text);
    void CreateLayoutActions();
    void ApplyResizeModes();
    // A reset of the table rebuilds the header; the user's arrangement is kept over it.
    void KeepArrangement();
    void RestoreArrangement();

    TMemTable& m_Table;
    std::vector<TColumn> m_Columns;
    TMemTableModel* m_Model;
    QSortFilterProxyModel* m_Proxy;
    TFilterHeader* m_Header;
    QAction* m_ActCsvExport;
    QAction* m_ActBestFit = nullptr;
    QAction* m_ActAutoWidth = nullptr;
    QByteArray m_KeptArrangement;
    bool m_AutoWidth = true;
    bool m_Following = false;
};
