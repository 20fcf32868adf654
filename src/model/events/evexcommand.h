#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The command language of an event's operations (the clear text CMD.DISPLAY of an operation row)
// and everything the operation dialog and the pulse-sequence editor decide by: which fields a type
// or a relay mode has, their limits, the texts they read and write, and the checks on OK. Pure
// functions over values; the dialogs only bind widgets to them.
//
//   relay control   out,REL<n>,<parameters>             n 1..6
//                   parameters: mono, <ms> | on | off | switch | pulse, <seq>[, <seq>[, <seq>]]
//                   seq: <on ms> <off ms> <repeat count> <pause ms>
//   transmission    rep,<schema>,<code>[,<partition>,<zone>]   (partition and zone: service events)
//   SMS             SMS,<interface>,<phone>,<message>

// Relay modes (the ID column of the relay-mode lookup).
inline const QString c_RelayModeMono = QStringLiteral("mono");
inline const QString c_RelayModeOn = QStringLiteral("on");
inline const QString c_RelayModeOff = QStringLiteral("off");
inline const QString c_RelayModeSwitch = QStringLiteral("switch");
inline const QString c_RelayModePulse = QStringLiteral("pulse");

namespace EvexLimits {
inline constexpr int FirstRelay = 1;
inline constexpr int LastRelay = 6;
inline constexpr int CodeLength = 3;
inline constexpr int PartitionLength = 2;
inline constexpr int ZoneLength = 3;
// After the leading "+" or digit.
inline constexpr int PhoneMaxFurtherDigits = 30;
inline constexpr int NameLength = 20;
// Widths of the clear command and of its Base64 form as the module stores it.
inline constexpr int DisplayLength = 150;
inline constexpr int CommandLength = 300;
// Pulse-sequence editor: what may be typed, and the range a time is brought into.
inline constexpr int MaxTimeDigits = 7;
inline constexpr int MinTimeMs = 5;
inline constexpr int MaxTimeMs = 3600000;
inline constexpr int MinRepeat = 1;
inline constexpr int MaxRepeat = 10;
inline constexpr int MaxSequences = 3;
} // namespace EvexLimits

// One pulse sequence of a "pulse" relay operation, times in milliseconds.
struct TPulseSequence
{
    int OnMs = 5;
    int OffMs = 5;
    int Repeat = 1;
    int PauseMs = 5;

    bool operator==(const TPulseSequence&) const = default;
};

// What one operation does, field by field. Only the fields of Type matter; the others keep the
// dialog's defaults so that switching the type back and forth shows sensible values.
struct TEvexCommand
{
    // c_EvexRelayControl, c_EvexTransmission, c_EvexSms; anything else has no command.
    int Type = 0;

    int Relay = 1;
    QString Mode = c_RelayModeMono;
    // The relay mode with its arguments, exactly as it follows "out,RELn," ("mono, 1500").
    QString Parameters = QStringLiteral("mono, 1500");

    QString Schema = QStringLiteral("DEFAULT");
    QString Code = QStringLiteral("000");
    // Carried only by the transmissions of service events.
    bool WithPartitionZone = false;
    QString Partition = QStringLiteral("00");
    QString Zone = QStringLiteral("001");

    int Interface = 0;
    QString Phone;
    QString Message;

    bool operator==(const TEvexCommand&) const = default;
};

// Which event table an operation belongs to: decides the default Contact ID code and whether a
// transmission carries partition and zone.
enum TEvexEventKind { eekInput, eekTamper, eekService };
// The dialog's starting values for an operation of such an event (relay 1 "mono, 1500", schema
// DEFAULT, code 110 / 370 / 000, partition 00, zone 001, SIM A); the caller then takes code, partition
// and zone from the event's input or error type where it has them.
TEvexCommand DefaultEvexCommand(TEvexEventKind _kind, int _type);

// The field groups a type shows: relay for 1, transmission for 2, SMS for 10, none otherwise.
enum TEvexFieldGroup { efgNone, efgRelay, efgTransmission, efgSms };
TEvexFieldGroup EvexFieldGroup(int _type);
// The types a user may choose for a new operation (SMS is understood when read, not offered).
QList<int> EvexOfferedTypes();

// The relay modes in the order they are offered.
QStringList RelayModes();
bool IsRelayMode(const QString& _mode);
// What choosing a mode puts into the parameters ("mono, 1500", "on", ..., "pulse, 10 100 1 5").
QString DefaultRelayParameters(const QString& _mode);
// Whether the mode's parameters are edited in the pulse-sequence editor (mono and pulse).
bool RelayModeHasEditor(const QString& _mode);

// The clear command of _command ("" for a type without one). _command is expected to be valid;
// ValidateEvexCommand says whether it is.
QString BuildEvexCommand(const TEvexCommand& _command);
// The fields of a stored command of _type over _base: fields the text does not carry (the partition
// and zone of a transmission without them, the groups of other types) keep _base's values. Nothing
// (with the reason in _error) when the text is not a valid command of that type. A relay operation
// keeps its parameter text verbatim, so building the result again gives the same text.
std::optional<TEvexCommand> ParseEvexCommand(int _type, const QString& _display,
    const TEvexCommand& _base = TEvexCommand(), QString* _error = nullptr);
// The schema a transmission's command names ("" for other types or an empty command): what the
// schema-in-use check compares.
QString EvexCommandShema(int _type, const QString& _display);

// The refusal of a command's fields (relay number, mode and parameters, code, partition, zone,
// phone, message, the lengths of the command and of its stored form), or nothing. In the order the
// dialog's fields come, so the first problem is the one reported.
std::optional<QString> ValidateEvexCommand(const TEvexCommand& _command);
// Whether the command fits the operation row: its clear text within DisplayLength and its Base64
// form within CommandLength. The refusal names the limit that is exceeded.
std::optional<QString> CheckEvexCommandLength(const QString& _display);
// Base64 of the UTF-8 bytes, as the module stores a command.
QString EncodeEvexCommand(const QString& _display);
// The clear text of a stored command, or nothing when it is not Base64 of UTF-8.
std::optional<QString> DecodeEvexCommand(const QString& _stored);

// Where the OK of the operation dialog stands.
struct TEvexOkContext
{
    // Appending or cloning (the type was chosen now); false when modifying.
    bool IsNew = true;
    // The event already has a live transmission (other than the row being edited).
    bool EventHasTransmission = false;
};
// Which field an OK refusal concerns, so the dialog can focus it.
enum TEvexField {
    efName,
    efType,
    efRelay,
    efParameters,
    efSchema,
    efCode,
    efPartition,
    efZone,
    efInterface,
    efPhone,
    efMessage
};
struct TEvexRefusal
{
    TEvexField Field = efName;
    QString Text;
};
// The checks of OK in their order: name required, one transmission per event, then the command's
// fields. Nothing when the operation may be posted.
std::optional<TEvexRefusal> ValidateEvexOperation(
    const QString& _name, const TEvexCommand& _command, const TEvexOkContext& _context);
// The warning label beside the type: a new transmission for an event that already has one.
bool ShowOneTransmissionWarning(int _type, const TEvexOkContext& _context);

// Digits only, exactly _length of them (Contact ID code, partition, zone).
bool IsDigitsOfLength(const QString& _text, int _length);
// "+" or a digit, then up to 30 digits.
bool IsValidPhone(const QString& _phone);

// Pulse-sequence editor. A mono text "mono, <ms>" gives its length (0 when unreadable); a pulse text
// gives its sequences (at most three; a missing number reads as 0, so the checks on OK catch it).
int ParseMonoLength(const QString& _parameters);
std::vector<TPulseSequence> ParsePulseSequences(const QString& _parameters);
QString BuildMonoParameters(int _lengthMs);
QString BuildPulseParameters(const std::vector<TPulseSequence>& _sequences);
// The silent range rule of a time value: below 5 ms becomes 5 ms, above an hour an hour.
int ClampPulseTime(int _ms);
// An active sequence's repeat count brought into 1..10 (an empty count was read as 0).
int ClampRepeat(int _repeat);
// OK of the editor: each sequence needs on, off and pause above 0 (FirstSeqRequired,
// SecondSeqRequired, ThirdSeqRequired); the refusal names the first incomplete one.
std::optional<QString> ValidatePulseSequences(const std::vector<TPulseSequence>& _sequences);
