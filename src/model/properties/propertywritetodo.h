#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class TMemTable;

// The lines of a property write: "key=value" for every module property (mark 1) whose value
// differs from the comparison base, or for all of them after an import, in field order and
// separated by CR. Every value is checked before it becomes a line (CheckValueToWrite); the first
// refused value makes the whole to-do empty, so that nothing at all is sent.
struct TWriteTodo
{
    QString Todo;
    // The same lines one by one: what the write job sends, one request each.
    QStringList Lines;
    QStringList Keys;
    std::optional<QString> Refusal;
    // The module property whose value was refused.
    QString RefusedKey;
};

// _editedSinceImport: after an import, the module properties the user has changed since; every
// other value is the archive's and goes back as it came. Without an import every value that
// differs from the comparison base is an edit.
TWriteTodo BuildWriteTodo(const TMemTable& _properties, const TMemTable& _mirror, bool _import,
    const QSet<QString>& _editedSinceImport = {});

// The refusal of the value of one field of the properties record, with the rules that depend on
// other fields (the life-signal bounds follow the receiver's protocol while its life signal is on).
std::optional<QString> CheckRecordValue(
    const TMemTable& _properties, const QString& _key, const QString& _value);

// The check of a value that is to reach the module. An edited value meets every rule of its
// editor (CheckRecordValue); a value that came from the module or an archive unchanged only the
// command characters and its field's type and width (CheckValueShape): the module holds it, even
// where an editor's range would not let a user type it.
std::optional<QString> CheckValueToWrite(
    const TMemTable& _properties, const QString& _key, const QString& _value, bool _edited);
