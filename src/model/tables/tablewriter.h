#pragma once

#include "model/tables/recordstatus.h"
#include "model/tables/tablevaluecheck.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class TMemTable;

// The to-do of one table write: ADD, MOD and DEL items joined by CR, and for each item the row it
// came from, so that the items the module applied can be cleared even when a later one fails.
struct TTableTodo
{
    QString Todo;
    QStringList Lines;
    // RecId (bookmark) of the row of each line.
    std::vector<qint64> RecIds;
    // Status each line was built from (after an import's mapping: ssNew or ssDeleted too).
    std::vector<TRecordStatus> Statuses;
    // The first refused value: nothing is to be sent. Names the column; RefusedRow is the row's
    // position among all rows (1-based), RefusedKey its key value.
    std::optional<QString> Refusal;
    int RefusedRow = 0;
    QString RefusedKey;
};

// Builds the items of every row of the table whose STATUS asks for one, over all rows whatever the
// filter shows, in table order. _keyColumn names the row's key as the module spells it ("uid",
// "name", "id"). After an import (_import) every live row is added and deleted rows are dropped.
// Columns tagged 1 are sent in ADD and MOD, columns tagged 2 in ADD only. Every value passes
// CheckTableValue with the column's rule from _rules (by field name) first.
TTableTodo BuildTableTodo(const TMemTable& _table, const QString& _keyColumn, TWriteMode _mode, bool _import,
    const QHash<QString, TColumnRule>& _rules = {});
