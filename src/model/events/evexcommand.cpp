/*
 * Converts operation (evex) commands between three forms: the TEvexCommand fields that editors
 * work on, the comma-separated display text, and the Base64 text stored in the table.
 * ParseEvexCommand splits display text over a base command, and BuildEvexCommand joins the fields
 * back. ValidateEvexCommand checks the fields in a fixed order, then checks the built text's
 * length both as shown and as stored. ValidateEvexOperation repeats that order to find the field a
 * refusal concerns. The relay helpers parse, rebuild, clamp and check mono and pulse parameters
 * for the editors.
 */
#include "model/events/evexcommand.h"

#include "common/base64.h"
#include "common/localizedtexts.h"
#include "model/events/evextable.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace {

// The characters the command syntax itself uses: no field may hold them.
const QString c_Refused = QStringLiteral("~<>=|&$%\",^?'");

// Reports only the first refused character, with a 1-based position. For example, "ab~" gives '~'
// at position 3.
std::optional<QString> RefusedCharacter(const QString& _value, const TLocalizedText& _text)
{
    for (qsizetype i = 0; i < _value.size(); ++i)
        if (c_Refused.contains(_value.at(i)))
            return Tr(_text).arg(_value.at(i)).arg(i + 1);
    return std::nullopt;
}

// A whole number of decimal digits only (no sign, no blanks).
std::optional<int> Digits(const QString& _text, int _maxDigits)
{
    // Text that is empty or longer than _maxDigits is refused before any character is looked at.
    // The check accepts ASCII digits only, so signs, blanks and other scripts' digits fail.
    if (_text.isEmpty() || _text.size() > _maxDigits)
        return std::nullopt;
    for (const QChar c : _text)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return _text.toInt();
}

// "<on> <off> <repeat> <pause>", single blanks between the numbers (blanks around the group are
// the ", " separator's).
std::optional<TPulseSequence> ParseSequence(const QString& _text)
{
    // The text is split on single blanks. A double blank produces an empty piece, which Digits
    // refuses, so "10  100 1 5" fails while " 10 100 1 5" gives on 10, off 100, repeat 1, pause 5.
    const QStringList numbers = _text.trimmed().split(u' ');
    if (numbers.size() != 4)
        return std::nullopt;
    std::optional<int> values[4];
    for (int i = 0; i < 4; ++i) {
        values[i] = Digits(numbers.at(i), EvexLimits::MaxTimeDigits);
        if (!values[i])
            return std::nullopt;
    }
    return TPulseSequence { *values[0], *values[1], *values[2], *values[3] };
}

// The relay parameters as the module understands them: the mode, then its arguments.
bool ValidRelayParameters(const QString& _mode, const QString& _parameters)
{
    // The first comma piece must equal the mode. On, off and switch allow nothing after it. Mono
    // needs exactly one length within MaxTimeMs. Pulse needs from 1 to MaxSequences groups, each
    // with on, off and pause within MaxTimeMs and repeat within MaxRepeat.
    const QString head = _parameters.section(u',', 0, 0).trimmed();
    if (head != _mode)
        return false;
    const QStringList pieces = _parameters.split(u',');
    if (_mode == c_RelayModeOn || _mode == c_RelayModeOff || _mode == c_RelayModeSwitch)
        return pieces.size() == 1;
    if (_mode == c_RelayModeMono) {
        if (pieces.size() != 2)
            return false;
        const std::optional<int> length = Digits(pieces.at(1).trimmed(), EvexLimits::MaxTimeDigits);
        return length && *length <= EvexLimits::MaxTimeMs;
    }
    if (_mode == c_RelayModePulse) {
        if (pieces.size() < 2 || pieces.size() > EvexLimits::MaxSequences + 1)
            return false;
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            const std::optional<TPulseSequence> sequence = ParseSequence(pieces.at(i));
            if (!sequence || sequence->OnMs > EvexLimits::MaxTimeMs || sequence->OffMs > EvexLimits::MaxTimeMs
                || sequence->PauseMs > EvexLimits::MaxTimeMs || sequence->Repeat > EvexLimits::MaxRepeat)
                return false;
        }
        return true;
    }
    return false;
}

std::optional<QString> Malformed(const QString& _display)
{
    return Tr(Texts::EvexCommandMalformed).arg(_display);
}

} // namespace

// Only the report code and, for service events, the partition/zone flag are set here. The other
// fields keep TEvexCommand's defaults.
TEvexCommand DefaultEvexCommand(TEvexEventKind _kind, int _type)
{
    TEvexCommand command;
    command.Type = _type;
    switch (_kind) {
    case eekInput:
        command.Code = QStringLiteral("110");
        break;
    case eekTamper:
        command.Code = QStringLiteral("370");
        break;
    case eekService:
        command.Code = QStringLiteral("000");
        command.WithPartitionZone = true;
        break;
    }
    return command;
}

TEvexFieldGroup EvexFieldGroup(int _type)
{
    switch (_type) {
    case c_EvexRelayControl:
        return efgRelay;
    case c_EvexTransmission:
        return efgTransmission;
    case c_EvexSms:
        return efgSms;
    default:
        return efgNone;
    }
}

// SMS is not offered for new operations, but SMS text is still parsed, built and validated below.
QList<int> EvexOfferedTypes()
{
    return { c_EvexRelayControl, c_EvexTransmission };
}

QStringList RelayModes()
{
    return { c_RelayModeMono, c_RelayModeOn, c_RelayModeOff, c_RelayModeSwitch, c_RelayModePulse };
}

bool IsRelayMode(const QString& _mode)
{
    return RelayModes().contains(_mode);
}

QString DefaultRelayParameters(const QString& _mode)
{
    if (_mode == c_RelayModeMono)
        return QStringLiteral("mono, 1500");
    if (_mode == c_RelayModePulse)
        return QStringLiteral("pulse, 10 100 1 5");
    return _mode;
}

bool RelayModeHasEditor(const QString& _mode)
{
    return _mode == c_RelayModeMono || _mode == c_RelayModePulse;
}

// Relay parameters already start with the mode. With relay 2 and parameters "mono, 1500" the
// result is "out,REL2,mono, 1500". A transmission with partition and zone gives
// "rep,<schema>,<code>,<partition>,<zone>". An unknown type gives empty text.
QString BuildEvexCommand(const TEvexCommand& _command)
{
    switch (_command.Type) {
    case c_EvexRelayControl:
        return QStringLiteral("out,REL%1,%2").arg(_command.Relay).arg(_command.Parameters);
    case c_EvexTransmission: {
        QString text = QStringLiteral("rep,%1,%2").arg(_command.Schema, _command.Code);
        if (_command.WithPartitionZone)
            text += QStringLiteral(",%1,%2").arg(_command.Partition, _command.Zone);
        return text;
    }
    case c_EvexSms:
        return QStringLiteral("SMS,%1,%2,%3").arg(_command.Interface).arg(_command.Phone, _command.Message);
    default:
        return QString();
    }
}

std::optional<TEvexCommand> ParseEvexCommand(
    int _type, const QString& _display, const TEvexCommand& _base, QString* _error)
{
    // Starting from _base keeps every field the text does not carry, such as partition and zone
    // when a transmission has only three pieces.
    TEvexCommand command = _base;
    command.Type = _type;
    const QStringList fields = _display.split(u',');
    bool shaped = false;
    switch (_type) {
    case c_EvexRelayControl:
        if (fields.size() >= 3 && fields.at(0) == QLatin1String("out")
            && fields.at(1).startsWith(QLatin1String("REL"))) {
            // Only one digit is read after REL, so "REL10" gives no relay, leaves shaped false and
            // is reported as malformed.
            const std::optional<int> relay = Digits(fields.at(1).mid(3), 1);
            command.Relay = relay.value_or(0);
            command.Mode = fields.at(2).trimmed();
            // Verbatim: an unchanged OK writes back exactly what was read.
            command.Parameters = _display.section(u',', 2);
            shaped = relay.has_value();
        }
        break;
    case c_EvexTransmission:
        // The text must have exactly 3 or 5 pieces. Any other count, including 4, is malformed
        // instead of being cut short.
        if ((fields.size() == 3 || fields.size() == 5) && fields.at(0) == QLatin1String("rep")) {
            command.Schema = fields.at(1);
            command.Code = fields.at(2);
            command.WithPartitionZone = fields.size() == 5;
            if (command.WithPartitionZone) {
                command.Partition = fields.at(3);
                command.Zone = fields.at(4);
            }
            shaped = true;
        }
        break;
    case c_EvexSms:
        // The text must have exactly four pieces, so a comma inside the message makes it
        // malformed.
        if (fields.size() == 4 && fields.at(0) == QLatin1String("SMS")) {
            const std::optional<int> interface = Digits(fields.at(1), 1);
            command.Interface = interface.value_or(-1);
            command.Phone = fields.at(2);
            command.Message = fields.at(3);
            shaped = interface.has_value();
        }
        break;
    default:
        // For a type with no fields, empty text is accepted as it is, and any other text is
        // malformed.
        if (_display.isEmpty())
            return command;
        break;
    }
    std::optional<QString> refusal = shaped ? ValidateEvexCommand(command) : Malformed(_display);
    if (!refusal)
        return command;
    // The message is written only when the caller passed somewhere to put it. The return value
    // alone shows whether parsing worked.
    if (_error)
        *_error = *refusal;
    return std::nullopt;
}

QString EvexCommandShema(int _type, const QString& _display)
{
    // Returns the second comma piece of a transmission, and empty text for any other type.
    return _type == c_EvexTransmission ? _display.section(u',', 1, 1) : QString();
}

std::optional<QString> ValidateEvexCommand(const TEvexCommand& _command)
{
    switch (_command.Type) {
    case c_EvexRelayControl:
        if (_command.Relay < EvexLimits::FirstRelay || _command.Relay > EvexLimits::LastRelay)
            return Tr(Texts::EvexRelayInvalid);
        if (!IsRelayMode(_command.Mode))
            return Tr(Texts::EvexRelayModeInvalid).arg(_command.Mode);
        if (!ValidRelayParameters(_command.Mode, _command.Parameters))
            return Tr(Texts::EvexParametersInvalid).arg(_command.Parameters);
        break;
    case c_EvexTransmission:
        if (_command.Schema.isEmpty())
            return Tr(Texts::EvexShemaRequired);
        if (std::optional<QString> refusal = RefusedCharacter(_command.Schema, Texts::EvexShemaCharacter))
            return refusal;
        if (!IsDigitsOfLength(_command.Code, EvexLimits::CodeLength))
            return Tr(Texts::InvalidIdentifier);
        if (_command.WithPartitionZone
            && (!IsDigitsOfLength(_command.Partition, EvexLimits::PartitionLength)
                || !IsDigitsOfLength(_command.Zone, EvexLimits::ZoneLength)))
            return Tr(Texts::InvalidIdentifier);
        break;
    case c_EvexSms:
        if (_command.Interface != 0 && _command.Interface != 1)
            return Tr(Texts::EvexInterfaceInvalid);
        if (!IsValidPhone(_command.Phone))
            return Tr(Texts::EvexPhoneInvalid);
        if (std::optional<QString> refusal = RefusedCharacter(_command.Message, Texts::EvexMessageCharacter))
            return refusal;
        break;
    default:
        return std::nullopt;
    }
    // The length is measured on the rebuilt text, not on what the user typed. Unknown types return
    // earlier and skip this check.
    return CheckEvexCommandLength(BuildEvexCommand(_command));
}

std::optional<QString> CheckEvexCommandLength(const QString& _display)
{
    // Both limits are checked. Base64 adds a third to the size, and characters outside ASCII take
    // several UTF-8 bytes, so the stored limit can be reached first: with standard padding, 30
    // ASCII characters are stored as 40.
    if (_display.size() > EvexLimits::DisplayLength)
        return Tr(Texts::EvexCommandTooLong).arg(_display.size()).arg(EvexLimits::DisplayLength);
    const QString stored = EncodeEvexCommand(_display);
    if (stored.size() > EvexLimits::CommandLength)
        return Tr(Texts::EvexCommandTooLong).arg(stored.size()).arg(EvexLimits::CommandLength);
    return std::nullopt;
}

QString EncodeEvexCommand(const QString& _display)
{
    // Empty text gives empty stored text. A failed encoding also gives empty text, so an empty
    // result does not show which case happened.
    if (_display.isEmpty())
        return QString();
    const std::optional<QByteArray> encoded = Base64EncodeBytes(_display.toUtf8());
    return encoded ? QString::fromLatin1(*encoded) : QString();
}

std::optional<QString> DecodeEvexCommand(const QString& _stored)
{
    // An empty stored value decodes to an empty command, which counts as success. Only text whose
    // length is not a multiple of 4, text that is not Base64, or bytes that are not valid UTF-8
    // give nullopt.
    if (_stored.isEmpty())
        return QString();
    if (_stored.size() % 4 != 0)
        return std::nullopt;
    const std::optional<QByteArray> bytes = Base64DecodeBytes(_stored.toLatin1());
    if (!bytes)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<TEvexRefusal> ValidateEvexOperation(
    const QString& _name, const TEvexCommand& _command, const TEvexOkContext& _context)
{
    // A missing name and a duplicate transmission are checked before the command, so they hide any
    // command error.
    if (_name.isEmpty())
        return TEvexRefusal { efName, Tr(Texts::NameIsRequired) };
    if (ShowOneTransmissionWarning(_command.Type, _context))
        return TEvexRefusal { efType, Tr(Texts::DuplicateWarning) };
    const std::optional<QString> refusal = ValidateEvexCommand(_command);
    if (!refusal)
        return std::nullopt;
    // The field the refusal is about, in the order the checks run.
    TEvexField field = efType;
    switch (_command.Type) {
    case c_EvexRelayControl:
        // Relay number errors point at the relay field. Mode and parameter errors, and a command
        // that is too long, all point at the parameters field.
        field = (_command.Relay < EvexLimits::FirstRelay || _command.Relay > EvexLimits::LastRelay)
            ? efRelay
            : efParameters;
        break;
    case c_EvexTransmission:
        if (_command.Schema.isEmpty() || RefusedCharacter(_command.Schema, Texts::EvexShemaCharacter))
            field = efSchema;
        else if (!IsDigitsOfLength(_command.Code, EvexLimits::CodeLength))
            field = efCode;
        else if (_command.WithPartitionZone
            && !IsDigitsOfLength(_command.Partition, EvexLimits::PartitionLength))
            field = efPartition;
        else if (_command.WithPartitionZone && !IsDigitsOfLength(_command.Zone, EvexLimits::ZoneLength))
            field = efZone;
        else
            field = efSchema;
        break;
    case c_EvexSms:
        if (_command.Interface != 0 && _command.Interface != 1)
            field = efInterface;
        else if (!IsValidPhone(_command.Phone))
            field = efPhone;
        else
            field = efMessage;
        break;
    default:
        break;
    }
    return TEvexRefusal { field, *refusal };
}

bool ShowOneTransmissionWarning(int _type, const TEvexOkContext& _context)
{
    // The warning applies only to a new transmission operation on an event that already has a
    // transmission. Editing an existing one never triggers it.
    return _context.IsNew && _context.EventHasTransmission && _type == c_EvexTransmission;
}

bool IsDigitsOfLength(const QString& _text, int _length)
{
    // The length must match exactly, so "1" fails for a length of 2 while "01" passes.
    return _text.size() == _length && Digits(_text, _length).has_value();
}

bool IsValidPhone(const QString& _phone)
{
    // The first character may be + or a digit, followed by up to 30 digits, so at most 31
    // characters are allowed. Blanks, dashes and empty text are refused.
    static const QRegularExpression phone(QStringLiteral("^[+0-9][0-9]{0,30}$"));
    return phone.match(_phone).hasMatch();
}

int ParseMonoLength(const QString& _parameters)
{
    // Non-numeric or missing text gives 0 through toInt.
    return _parameters.section(u',', 1, 1).trimmed().toInt();
}

std::vector<TPulseSequence> ParsePulseSequences(const QString& _parameters)
{
    std::vector<TPulseSequence> sequences;
    const QStringList pieces = _parameters.split(u',');
    // Unlike ParseSequence, this parse is lenient: empty pieces are skipped, missing or
    // non-numeric numbers become 0, and pieces beyond MaxSequences are ignored. "pulse, 10 100 1
    // 5" gives one sequence {10, 100, 1, 5}.
    for (qsizetype i = 1; i < pieces.size() && int(sequences.size()) < EvexLimits::MaxSequences; ++i) {
        const QString piece = pieces.at(i).trimmed();
        if (piece.isEmpty())
            continue;
        const QStringList numbers = piece.split(u' ');
        TPulseSequence sequence { 0, 0, 0, 0 };
        int* const targets[] = { &sequence.OnMs, &sequence.OffMs, &sequence.Repeat, &sequence.PauseMs };
        for (qsizetype n = 0; n < 4 && n < numbers.size(); ++n)
            *targets[n] = numbers.at(n).toInt();
        sequences.push_back(sequence);
    }
    return sequences;
}

QString BuildMonoParameters(int _lengthMs)
{
    // For example, 1500 gives "mono, 1500", the form ValidRelayParameters and ParseMonoLength
    // read.
    return QStringLiteral("mono, %1").arg(_lengthMs);
}

QString BuildPulseParameters(const std::vector<TPulseSequence>& _sequences)
{
    QStringList groups;
    for (const TPulseSequence& sequence : _sequences)
        groups << QStringLiteral("%1 %2 %3 %4")
                      .arg(sequence.OnMs)
                      .arg(sequence.OffMs)
                      .arg(sequence.Repeat)
                      .arg(sequence.PauseMs);
    // An empty list gives "pulse, " with no groups, which ValidRelayParameters refuses.
    return QStringLiteral("pulse, ") + groups.join(QStringLiteral(", "));
}

int ClampPulseTime(int _ms)
{
    // std::clamp requires MinTimeMs to be no greater than MaxTimeMs.
    return std::clamp(_ms, EvexLimits::MinTimeMs, EvexLimits::MaxTimeMs);
}

int ClampRepeat(int _repeat)
{
    return std::clamp(_repeat, EvexLimits::MinRepeat, EvexLimits::MaxRepeat);
}

std::optional<QString> ValidatePulseSequences(const std::vector<TPulseSequence>& _sequences)
{
    static const TLocalizedText* const texts[]
        = { &Texts::FirstSeqRequired, &Texts::SecondSeqRequired, &Texts::ThirdSeqRequired };
    if (_sequences.empty())
        return Tr(Texts::FirstSeqRequired);
    // Only the first three sequences are checked, one message each, and repeat is not checked. For
    // example, a second sequence with an off time of 0 returns SecondSeqRequired.
    for (size_t i = 0; i < _sequences.size() && i < std::size(texts); ++i) {
        const TPulseSequence& sequence = _sequences[i];
        if (sequence.OnMs <= 0 || sequence.OffMs <= 0 || sequence.PauseMs <= 0)
            return Tr(*texts[i]);
    }
    return std::nullopt;
}
