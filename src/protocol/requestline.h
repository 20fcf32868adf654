#pragma once

#include <QString>

#include <optional>

// Every request line the tool sends is checked here, where it is built: a
// value holding CR, LF, NUL or ETX would end the command early and start a
// second one, so such a line is refused and nothing is sent.
// Returns a description of the fault, or nothing when the line may go out.
std::optional<QString> CheckRequestLine(const QString& _line);

// The longest request line (UTF-8, prefix and line end included) any
// transport carries in one piece: a direct IP datagram's payload. A longer
// line would never leave the tool, and its request would only time out.
inline constexpr qsizetype c_MaxRequestBytes = 4094 * 16 - 4;

// A module key: letters, digits, "_", ":" and "." only, not empty. Returns
// the fault.
std::optional<QString> CheckPropertyKey(const QString& _key);

// A property request's body ("KEY?" to read, "KEY=VALUE" to write): the key
// must have the module-key form (letters, digits, "_", ":" and "."), so that
// nothing but the named property can be asked or changed. Returns the fault.
std::optional<QString> CheckPropertyRequest(const QString& _body, bool _write);

// The expected answer to a property read starts a line with the key and "=".
bool ReplyCarriesKey(const QString& _frame, const QString& _key);
