/*
 * Compares two configuration snapshots: their top-level name/value properties and their keyed
 * tables of rows. CompareValues is the core: for two ordered lists of pairs it yields removals and
 * changes in old-list order, then additions in new-list order. Tables are matched by name, and
 * rows are grouped by their key column's value. Rows that share a key are paired by position, so
 * duplicated keys compare first with first. The result prints as marked text lines or as JSON with
 * a summary of counts. ChangedFromDefault reuses CompareValues and keeps only the changes.
 */
#include "model/diff/configurationdiff.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

using TKind = TConfigurationDiff::TKind;
using TValueChange = TConfigurationDiff::TValueChange;

// dkChanged, and any other value, falls through to "changed".
QString KindName(TKind _kind)
{
    switch (_kind) {
    case TConfigurationDiff::dkAdded:
        return QStringLiteral("added");
    case TConfigurationDiff::dkRemoved:
        return QStringLiteral("removed");
    case TConfigurationDiff::dkChanged:
        break;
    }
    return QStringLiteral("changed");
}

QChar KindMark(TKind _kind)
{
    return _kind == TConfigurationDiff::dkAdded ? u'+' : _kind == TConfigurationDiff::dkRemoved ? u'-' : u'~';
}

// A value as one line: a line break inside shows as \n, so that every change stays on its line.
QString OneLine(const QString& _value)
{
    // The backslash is escaped first, so a real line break ("\n") stays distinct from the two
    // characters backslash and n, which become "\\n".
    return QString(_value)
        .replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// Values by name in first-seen order, from two lists: what changed, was added or removed.
QList<TValueChange> CompareValues(
    const QList<QPair<QString, QString>>& _old, const QList<QPair<QString, QString>>& _new)
{
    // A name repeated in _new keeps its last value, since insert replaces. For example, old
    // [(a,1),(b,2)] and new [(b,3),(c,4)] give a removed, b changed 2 to 3, then c added.
    QHash<QString, QString> newValues;
    for (const auto& [name, value] : _new)
        newValues.insert(name, value);
    QHash<QString, QString> oldValues;
    QList<TValueChange> changes;
    for (const auto& [name, value] : _old) {
        oldValues.insert(name, value);
        const auto it = newValues.constFind(name);
        if (it == newValues.constEnd())
            changes.append({ name, value, QString(), TConfigurationDiff::dkRemoved });
        else if (it.value() != value)
            changes.append({ name, value, it.value(), TConfigurationDiff::dkChanged });
    }
    // Each pair in _new whose name is absent from _old adds an entry, so a repeated new name is
    // listed once per occurrence.
    for (const auto& [name, value] : _new)
        if (!oldValues.contains(name))
            changes.append({ name, QString(), value, TConfigurationDiff::dkAdded });
    return changes;
}

// Key -> rows holding it, in table order; _order gets the keys not seen before (in either table).
QHash<QString, QList<const TSnapshotRow*>> RowsByKey(
    const TSnapshotTable& _table, QStringList& _order, QSet<QString>& _seen)
{
    QHash<QString, QList<const TSnapshotRow*>> rows;
    for (const TSnapshotRow& row : _table.Rows) {
        // Keys come through RowValue on the key column. The stored pointers point into
        // _table.Rows, so that table must outlive the returned hash.
        const QString key = RowValue(row, _table.KeyColumn);
        if (!_seen.contains(key)) {
            _seen.insert(key);
            _order.append(key);
        }
        rows[key].append(&row);
    }
    return rows;
}

void CompareTables(
    const TSnapshotTable& _a, const TSnapshotTable& _b, QList<TConfigurationDiff::TRowChange>& _rows)
{
    // The key column comes from _a unless it is empty. The tables are copied so that both sides
    // use the same key column; the copies also outlive the pointer hashes below.
    const QString keyColumn = _a.KeyColumn.isEmpty() ? _b.KeyColumn : _a.KeyColumn;
    TSnapshotTable a = _a;
    TSnapshotTable b = _b;
    a.KeyColumn = keyColumn;
    b.KeyColumn = keyColumn;
    QStringList order;
    QSet<QString> seen;
    const auto aRows = RowsByKey(a, order, seen);
    const auto bRows = RowsByKey(b, order, seen);
    for (const QString& key : order) {
        const QList<const TSnapshotRow*> left = aRows.value(key);
        const QList<const TSnapshotRow*> right = bRows.value(key);
        // Rows under the same key are paired by index. For example, key "7" with two rows in a and
        // one in b compares the first rows and reports the second as removed.
        for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
            TConfigurationDiff::TRowChange change { a.Name, keyColumn, key, TConfigurationDiff::dkChanged,
                {} };
            if (i >= right.size()) {
                change.Kind = TConfigurationDiff::dkRemoved;
                // Compared with an empty list, every column comes out removed, so a removed row
                // lists all its values; the added case below mirrors this.
                change.Columns = CompareValues(*left.at(i), {});
            } else if (i >= left.size()) {
                change.Kind = TConfigurationDiff::dkAdded;
                change.Columns = CompareValues({}, *right.at(i));
            } else {
                change.Columns = CompareValues(*left.at(i), *right.at(i));
                // A pair of rows with no column difference is left out.
                if (change.Columns.isEmpty())
                    continue;
            }
            _rows.append(change);
        }
    }
}

QJsonValue SideValue(const QString& _value, bool _present)
{
    // The side that does not exist is JSON null rather than an empty string.
    return _present ? QJsonValue(_value) : QJsonValue(QJsonValue::Null);
}

QJsonObject ChangeObject(const QString& _nameKey, const TValueChange& _change, bool _withKind)
{
    QJsonObject object;
    object.insert(_nameKey, _change.Name);
    if (_withKind)
        object.insert(QStringLiteral("change"), KindName(_change.Kind));
    // An added value has a null "old" and a removed one a null "new"; a change has both.
    object.insert(QStringLiteral("old"), SideValue(_change.Old, _change.Kind != TConfigurationDiff::dkAdded));
    object.insert(
        QStringLiteral("new"), SideValue(_change.New, _change.Kind != TConfigurationDiff::dkRemoved));
    return object;
}

QString ValueLine(const QString& _indent, const TValueChange& _change)
{
    switch (_change.Kind) {
    case TConfigurationDiff::dkAdded:
        return _indent + QStringLiteral("+ %1=%2").arg(_change.Name, OneLine(_change.New));
    case TConfigurationDiff::dkRemoved:
        return _indent + QStringLiteral("- %1=%2").arg(_change.Name, OneLine(_change.Old));
    case TConfigurationDiff::dkChanged:
        break;
    }
    return _indent
        + QStringLiteral("~ %1: %2 -> %3").arg(_change.Name, OneLine(_change.Old), OneLine(_change.New));
}

} // namespace

int TConfigurationDiff::Count(TKind _kind) const
{
    // Counts property changes and row changes; column changes inside a row are not counted.
    int count = 0;
    for (const TValueChange& change : Properties)
        count += change.Kind == _kind ? 1 : 0;
    for (const TRowChange& change : Rows)
        count += change.Kind == _kind ? 1 : 0;
    return count;
}

QString TConfigurationDiff::Text() const
{
    if (IsEmpty())
        return QStringLiteral("no differences\n");
    QString text;
    for (const TValueChange& change : Properties)
        text += ValueLine(QString(), change) + u'\n';
    for (const TRowChange& row : Rows) {
        // A row header reads, for example, "+ Lines[ID=5]", followed by its columns indented by
        // four spaces.
        text += QStringLiteral("%1 %2[%3=%4]\n")
                    .arg(KindMark(row.Kind))
                    .arg(row.Table, row.KeyColumn, OneLine(row.Key));
        for (const TValueChange& column : row.Columns) {
            // An added or removed row lists its values without marks of their own.
            if (row.Kind == dkChanged)
                text += ValueLine(QStringLiteral("    "), column) + u'\n';
            else
                text += QStringLiteral("    %1=%2\n")
                            .arg(column.Name, OneLine(row.Kind == dkAdded ? column.New : column.Old));
        }
    }
    return text;
}

QJsonObject TConfigurationDiff::Json() const
{
    QJsonArray properties;
    for (const TValueChange& change : Properties)
        properties.append(ChangeObject(QStringLiteral("key"), change, true));
    QJsonObject tables;
    for (const TRowChange& row : Rows) {
        QJsonArray columns;
        for (const TValueChange& column : row.Columns)
            columns.append(ChangeObject(QStringLiteral("column"), column, false));
        QJsonObject object;
        object.insert(QStringLiteral("key"), row.Key);
        object.insert(QStringLiteral("keyColumn"), row.KeyColumn);
        object.insert(QStringLiteral("change"), KindName(row.Kind));
        object.insert(QStringLiteral("columns"), columns);
        // Rows are grouped by table name; the array is read, extended and stored back because
        // QJsonObject returns values, not references.
        QJsonArray rows = tables.value(row.Table).toArray();
        rows.append(object);
        tables.insert(row.Table, rows);
    }
    QJsonObject summary;
    summary.insert(QStringLiteral("added"), Count(dkAdded));
    summary.insert(QStringLiteral("removed"), Count(dkRemoved));
    summary.insert(QStringLiteral("changed"), Count(dkChanged));
    QJsonObject object;
    object.insert(QStringLiteral("equal"), IsEmpty());
    object.insert(QStringLiteral("properties"), properties);
    object.insert(QStringLiteral("tables"), tables);
    object.insert(QStringLiteral("summary"), summary);
    return object;
}

TConfigurationDiff DiffConfigurations(const TConfigurationSnapshot& _a, const TConfigurationSnapshot& _b)
{
    TConfigurationDiff diff;
    diff.Properties = CompareValues(_a.Properties, _b.Properties);
    QStringList names;
    // Tables are compared in _a's order, then in _b's order for the names only _b has.
    for (const TSnapshotTable& table : _a.Tables)
        names.append(table.Name);
    for (const TSnapshotTable& table : _b.Tables)
        if (!names.contains(table.Name))
            names.append(table.Name);
    for (const QString& name : names) {
        const TSnapshotTable* a = _a.Table(name);
        const TSnapshotTable* b = _b.Table(name);
        // At least one of a and b is non-null because each name came from one of the snapshots.
        // The missing side becomes an empty table with the other side's key column, so all its
        // rows show as added or removed.
        const TSnapshotTable empty { name, a ? a->KeyColumn : b->KeyColumn, {} };
        CompareTables(a ? *a : empty, b ? *b : empty, diff.Rows);
    }
    return diff;
}

QList<TConfigurationDiff::TValueChange> ChangedFromDefault(
    const QList<QPair<QString, QString>>& _defaults, const QList<QPair<QString, QString>>& _values)
{
    // Only changed values are kept; names found only in _defaults or only in _values are left out.
    QList<TValueChange> changes;
    for (const TValueChange& change : CompareValues(_defaults, _values))
        if (change.Kind == TConfigurationDiff::dkChanged)
            changes.append(change);
    return changes;
}
