#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class TMemTable;

// The lines of a property write: "key=value" for every module property (mark 1) whose value
// differs from the comparison base, or for all of them after an import, in field order and
// separated by CR. Every value is checked by the property rules before it becomes a line; the
// first refused value makes the whole to-do empty, so that nothing at all is sent.
struct TWriteTodo
{
    QString Todo;
    // The same lines one by one: what the write job sends, one request each.
    QStringList Lines;
    QStringList Keys;
    std::optional<QString> Refusal;
};

TWriteTodo BuildWriteTodo(const TMemTable& _properties, const TMemTable& _mirror, bool _import);

// The refusal of the value of one field of the properties record, with the rules that depend on
// other fields (the life-signal bounds follow the receiver's protocol while its life signal is on).
std::optional<QString> CheckRecordValue(
    const TMemTable& _properties, const QString& _key, const QString& _value);
