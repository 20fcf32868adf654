#pragma once

#include <QString>

#include <functional>
#include <optional>

class TMemField;

// The rules of one column beyond its shape (a name mask, digits of a zone, a range): the refusal,
// or nothing. Each table declares its own; see TMirroredTable::SetColumnRule.
using TColumnRule = std::function<std::optional<QString>(const QString& _value)>;

// The check every value of an ADD or MOD line passes before anything is sent: no character that
// would end or split the item on the wire (CR, LF, NUL, ETX, "<", ">"), not wider than its column,
// an integer column holds a number, then the column's own rule. The refusal names the column.
std::optional<QString> CheckTableValue(
    const TMemField& _field, const QString& _value, const TColumnRule& _rule);

// The characters a name typed in the tool may not hold (~ < > = | & $ % " , ^ ? and the
// apostrophe): the refusal, or nothing.
std::optional<QString> CheckNameCharacters(const QString& _value);
