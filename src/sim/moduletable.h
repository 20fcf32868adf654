#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One row of a module table: the module's own record index and the cells in
// the module's column order. Configuration rows carry their group in the first
// cell and one cell per key part after it.
struct TModuleRow
{
    int Index = 0;
    QList<QPair<QString, QString>> Cells;

    // Column names compare without regard to case: the tool writes them in
    // lower case, the configuration uses upper case.
    int CellPosition(const QString& _column) const;
    QString Value(const QString& _column) const;
    bool Has(const QString& _column) const { return CellPosition(_column) >= 0; }
    void Set(const QString& _column, const QString& _value);
};

// A condition "<column=value>" of a filter, or a column of an ADD or a modify.
using TColumnValues = QList<QPair<QString, QString>>;

// Which rows of the filtered table a request addresses.
struct TRowRange
{
    enum TRangeKind : uint8_t {
        rkAll, // [*]
        rkFromIndex, // [+start,count]: rows whose index is at least start
        rkFromPosition, // [start,count]: by position, oldest first
        rkBackTowardsNewer, // [-a,b]: from the a-th newest towards the newest
        rkBackTowardsOlder // [-a,-b]: from the a-th newest towards the oldest
    };
    TRangeKind Kind = rkAll;
    int Start = 0;
    int Count = 0;
};

// A module table: its columns, the column that identifies a row, its capacity
// and its rows in insertion order.
class TModuleTable
{
public:
    TModuleTable() = default;
    // _columns empty: free-form rows (the configuration table: a group column
    // followed by any key parts).
    TModuleTable(const QString& _name, const QStringList& _columns, const QString& _keyColumn, int _maxRows,
        bool _isLog);

    const QString& Name() const { return m_Name; }
    const QStringList& Columns() const { return m_Columns; }
    const QString& KeyColumn() const { return m_KeyColumn; }
    int MaxRows() const { return m_MaxRows; }
    bool IsLog() const { return m_IsLog; }
    bool IsFreeForm() const { return m_Columns.isEmpty(); }
    int NextIndex() const { return m_NextIndex; }
    void SetNextIndex(int _index) { m_NextIndex = _index; }

    const QList<TModuleRow>& Rows() const { return m_Rows; }
    QList<TModuleRow>& Rows() { return m_Rows; }
    int RowCount() const { return int(m_Rows.size()); }

    // Positions (into Rows()) of the rows that meet every condition.
    QList<int> Filter(const TColumnValues& _conditions) const;
    // Positions of the filtered rows the range addresses, in reply order.
    QList<int> Select(const TColumnValues& _conditions, const TRowRange& _range) const;

    // A row with the table's columns, empty where _values says nothing; false
    // when a value names a column the table does not have.
    bool MakeRow(const TColumnValues& _values, TModuleRow& _row, QString* _error = nullptr) const;
    // Appends with the next index. A log drops its oldest row when full; any
    // other table refuses a row beyond its capacity.
    bool Append(TModuleRow _row, QString* _error = nullptr);
    bool Modify(int _position, const TColumnValues& _values, QString* _error = nullptr);
    void RemoveAt(int _position) { m_Rows.removeAt(_position); }
    void Clear();

    // "<index><cell><cell>..." as a page read returns it; a configuration row
    // reads "<index><group><{key^value~key^value}>".
    QString FormatRow(const TModuleRow& _row) const;

private:
    QString m_Name;
    QStringList m_Columns;
    QString m_KeyColumn;
    int m_MaxRows = 0;
    bool m_IsLog = false;
    int m_NextIndex = 0;
    QList<TModuleRow> m_Rows;
};
