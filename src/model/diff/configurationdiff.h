#pragma once

#include "model/diff/configurationsnapshot.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What differs between two configurations, A (the first, "before") and B (the second, "after"):
// module properties whose values differ or that one side lacks, and per module table the rows
// added, removed and changed, rows matched by their key column whatever their position, changes
// listed column by column.
struct TConfigurationDiff
{
    enum TKind { dkAdded, dkRemoved, dkChanged };

    struct TValueChange
    {
        QString Name;
        QString Old;
        QString New;
        // dkAdded: only B has it; dkRemoved: only A has it.
        TKind Kind = dkChanged;
    };

    struct TRowChange
    {
        QString Table;
        QString KeyColumn;
        QString Key;
        TKind Kind = dkChanged;
        // Changed rows: the differing columns. Added and removed rows: every column, with the
        // value in New (added) or Old (removed).
        QList<TValueChange> Columns;
    };

    QList<TValueChange> Properties;
    QList<TRowChange> Rows;

    bool IsEmpty() const { return Properties.isEmpty() && Rows.isEmpty(); }
    int Count(TKind _kind) const;

    // One line per property ("~ KEY: old -> new", "+ KEY=new", "- KEY=old"), then per row
    // ("+ TABLE[key=K]", "- TABLE[key=K]", "~ TABLE[key=K]") with its columns indented below it;
    // "no differences" when empty.
    QString Text() const;
    // {"equal": bool, "properties": [{"key", "change", "old", "new"}], "tables": {TABLE: [{"key",
    // "change", "columns": [{"column", "old", "new"}]}]}, "summary": {"added", "removed",
    // "changed"}}; "change" is "added", "removed" or "changed"; a missing side's value is null.
    QJsonObject Json() const;
};

// B against A. Properties compare by text; a key only one side holds counts as added or removed.
// Tables only one side holds compare against an empty table. Among rows repeating a key, the
// n-th of A meets the n-th of B.
TConfigurationDiff DiffConfigurations(const TConfigurationSnapshot& _a, const TConfigurationSnapshot& _b);

// The module properties whose values differ from _defaults (a new record's), as changes from the
// default (Old) to the value held (New).
QList<TConfigurationDiff::TValueChange> ChangedFromDefault(
    const QList<QPair<QString, QString>>& _defaults, const QList<QPair<QString, QString>>& _values);
