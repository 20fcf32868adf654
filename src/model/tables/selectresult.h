#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The records of a table select as the worker hands them over: every ">" removed, records ended by
// CR, each record "<index<value<value...". Rows holds the values of each record without the
// module's record index.
struct TSelectRecords
{
    QList<QStringList> Rows;
    // Set when a record has fewer values than _columnCount: the read must fail rather than keep a
    // row that a later write would send back incomplete.
    std::optional<QString> Error;
};

TSelectRecords ParseSelectResult(const QString& _result, int _columnCount);
