#pragma once

#include <QString>

#include <optional>

// The rules a property value must meet, shared by the editors of the window and the command-line
// front end, and applied once more wherever a command line is built from a value. Each check
// returns a localized text that begins with the key ("IPC1:CFG.CRK: ..."), or nothing when the
// value is acceptable.

// The characters the command and reply formats use as delimiters (~ < > = | & $ % , ^ ? " '),
// the line ends CR and LF, the memory-table escapes 0x05 to 0x07 and the NUL and ETX the worker
// refuses anyway. Every value that goes into a command is checked for them.
std::optional<QString> CheckCommandCharacters(const QString& _key, const QString& _value);

// The whole rule of a property: the characters above, then, for a key of the properties record,
// the field's width and type, and the mask, value list or range of its editor. An empty value
// passes everything but the character check: it is how a property is left unset.
std::optional<QString> CheckPropertyValue(const QString& _key, const QString& _value);

// What every value must meet, wherever it came from: the characters above, and, for a key of the
// properties record, the field's type and width. A value the module holds may lie outside what
// its editor lets a user type; it still goes back this way unchanged.
std::optional<QString> CheckValueShape(const QString& _key, const QString& _value);

// Editor rules that come with their own messages.
// Link key: at most 16 characters, or exactly 32 hexadecimal digits.
bool IsValidLinkKey(const QString& _key);
// SIM PIN: exactly four digits.
bool IsValidPin(const QString& _pin);
// Dotted IPv4 address, each of the four parts 0..255.
bool IsValidIpAddress(const QString& _address);

// Life-signal period in milliseconds: 30 seconds to 30 minutes, up to 24 hours for "SIA IP".
struct TLifeSignBounds
{
    int Min = 0;
    int Max = 0;
};
TLifeSignBounds LifeSignBounds(const QString& _protocol);

// The period an editor shows (display in its unit, and the unit's milliseconds). When refused, the
// message to show and the bound the period is to be set to, as display and unit.
struct TLifeSignVerdict
{
    bool Accepted = true;
    QString Message;
    double Display = 0.0;
    int Unit = 0;
};
TLifeSignVerdict CheckLifeSignPeriod(double _display, int _rate, const QString& _protocol);

// The same bounds for a period in milliseconds that is about to be sent.
std::optional<QString> CheckLifeSignValue(const QString& _key, int _period, const QString& _protocol);
