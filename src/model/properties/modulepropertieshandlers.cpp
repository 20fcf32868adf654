// Change handlers of the properties record: each keeps a module property and the form an editor
// shows in step. A family of handlers that assign each other's fields is held back by its own flag
// while one of them works.
#include "common/pincipher.h"
#include "core/logger.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"
#include "model/properties/settingsaccess.h"

#include <QScopedValueRollback>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Suffix of the field an editor shows beside a raw property: handlers strip it to find the raw
// key, so "X" and "X.DISPLAY" form one pair whichever of the two fired.
const QString c_Display = QStringLiteral(".DISPLAY");
// Sender names for Log and Assign: the first marks the unit handlers (quantities, units, SMS
// limit, user codes), the second all other handlers.
const QString c_QuantitySender = QStringLiteral("OnQuantityChange (dmMain)");
const QString c_Sender = QStringLiteral("OnChange (dmMain)");

// True when a 64-bit result can be narrowed to int unchanged; checked before storing converted
// milliseconds, so an overflow is logged instead of wrapping.
bool FitsInteger(qint64 _value)
{
    return _value >= std::numeric_limits<int>::min() && _value <= std::numeric_limits<int>::max();
}

} // namespace

// Binds one member handler to the field named _key in m_Properties. A missing field is logged and
// skipped, so the remaining declarations still get their handlers.
void TModuleProperties::OnChange(const QString& _key, void (TModuleProperties::*_handler)(TMemField&))
{
    TMemField* field = Sibling(m_Properties, _key);
    if (!field) {
        Log(ltError, QStringLiteral("AttachHandlers (dmMain)"), _key + QStringLiteral(" not found"));
        return;
    }
    field->SetOnChange([this, _handler](TMemField& _sender) { (this->*_handler)(_sender); });
}

void TModuleProperties::AttachHandlers()
{
    using THandler = void (TModuleProperties::*)(TMemField&);
    // Maps each catalogue handler kind to a member function; phNone, and any value the switch does
    // not list, give nullptr, and the loop below attaches nothing for those declarations.
    const auto handlerOf = [](TPropertyHandler _handler) -> THandler {
        switch (_handler) {
        case phNone:
            return nullptr;
        case phQuantity:
            return &TModuleProperties::QuantityChange;
        case phMeasurement:
            return &TModuleProperties::MeasurementChange;
        case phHexValue:
            return &TModuleProperties::HexValueChange;
        case phSplitUserCode:
            return &TModuleProperties::SplitUserCode;
        case phJoinUserCode:
            return &TModuleProperties::JoinUserCode;
        case phProtocol:
            return &TModuleProperties::ProtocolChange;
        case phReceiverCaption:
            return &TModuleProperties::ReceiverCaptionChange;
        case phVoltage:
            return &TModuleProperties::VoltageChange;
        case phSmsLimit:
            return &TModuleProperties::SmsLimitChange;
        case phPin:
            return &TModuleProperties::PinChange;
        case phCommonUserCode:
            return &TModuleProperties::CommonUserCodeChange;
        case phExpansionBoard:
            return &TModuleProperties::ExpansionBoardChange;
        case phTimeZone:
            return &TModuleProperties::TimeZoneChange;
        case phFactoryResetLock:
            return &TModuleProperties::FactoryResetLockChange;
        }
        return nullptr;
    };
    for (const TPropertyDeclaration& declaration : PropertyDeclarations())
        if (const THandler handler = handlerOf(declaration.Handler))
            OnChange(declaration.Key, handler);
}

// Keeps a time in step across four fields: the raw milliseconds (the key), the number shown
// (.DISPLAY), the unit (.ME) and that unit's rate (.RATE). It fires for the raw or the display
// field. m_OnQuantityChange stays set until every return, so the Assigns below do not re-enter
// this handler or the others that share the flag.
void TModuleProperties::QuantityChange(TMemField& _sender)
{
    if (m_OnQuantityChange || m_InitPhase)
        return;
    const QScopedValueRollback scope(m_OnQuantityChange, true);
    const TMemTable& table = _sender.Table();
    const QString& name = _sender.FieldName();
    const bool displayChanged = name.endsWith(c_Display);
    const QString key = displayChanged ? name.chopped(c_Display.size()) : name;
    // Keys containing "LFQ" take their rates and unit choices from the life-signal tables, all
    // others from the general time tables.
    const bool lifeSignal = key.contains(QLatin1String("LFQ"));
    TMemField* raw = Sibling(table, key);
    TMemField* shown = Sibling(table, key + c_Display);
    TMemField* unit = Sibling(table, key + QStringLiteral(".ME"));
    TMemField* rate = Sibling(table, key + QStringLiteral(".RATE"));
    // All four fields are needed; without any one of them nothing is changed and the key is
    // logged.
    if (!raw || !shown || !unit || !rate) {
        Log(ltError, c_QuantitySender, QStringLiteral("(%1) %2 has no unit fields").arg(table.Name(), key));
        return;
    }
    // During a read the raw value is the one to trust: display edits are ignored, and the unit is
    // chosen from the milliseconds, so the number shown is whole.
    if (m_OnReadWriteData) {
        // Values from the module get the largest unit that shows them whole.
        if (displayChanged)
            return;
        const int milliseconds = raw->AsInteger();
        const TUnitChoice choice
            = lifeSignal ? OptimizeLsTimeMeValue(milliseconds) : OptimizeTimeMeValue(milliseconds);
        Assign(shown, double(choice.Quantity), c_QuantitySender);
        Assign(unit, choice.Unit, c_QuantitySender);
        Assign(rate, choice.Rate, c_QuantitySender);
        return;
    }
    // A unit whose rate is 0 or less is treated as rate 1, so the divisions below never divide by
    // zero.
    const int unitRate
        = std::max(1, lifeSignal ? GetRateForLS(unit->AsInteger()) : GetRate(unit->AsInteger()));
    if (displayChanged) {
        // RoundHalfEven sends halves to the even neighbour: with rate 1000, a typed 2.5 gives 2000
        // and 3.5 gives 4000. A non-finite or out-of-int result leaves raw as it was and is only
        // logged; the display is then reset from the old raw value.
        const double milliseconds = RoundHalfEven(shown->AsFloat()) * unitRate;
        if (std::isfinite(milliseconds) && FitsInteger(qint64(milliseconds)))
            Assign(raw, int(milliseconds), c_QuantitySender);
        else
            Log(ltError, c_QuantitySender, QStringLiteral("(%1) %2 is out of range").arg(table.Name(), name));
    }
    // The display always shows what is stored: 1.5 minutes typed become 2 minutes.
    Assign(shown, raw->AsInteger() / double(unitRate), c_QuantitySender);
}

// Fires when a unit field (.ME) changes; the key is its name with the last three characters cut,
// so the sender's name must end in ".ME". Skipped while loading and during a read, where
// QuantityChange picks the unit itself.
void TModuleProperties::MeasurementChange(TMemField& _sender)
{
    if (m_InitPhase || m_OnReadWriteData)
        return;
    const TMemTable& table = _sender.Table();
    const QString key = _sender.FieldName().chopped(3); // ".ME"
    const bool lifeSignal = key.contains(QLatin1String("LFQ"));
    TMemField* raw = Sibling(table, key);
    TMemField* rate = Sibling(table, key + QStringLiteral(".RATE"));
    if (!raw || !rate)
        return;
    // The rate field still holds the rate of the previous unit; a zero rate would divide by zero,
    // so the change is ignored and the rate is left alone.
    const qint64 oldRate = rate->AsInteger();
    if (oldRate == 0)
        return;
    // Example: raw 60000 at old rate 1000 shows 60; a new rate of 60000 gives 60000 * 60000 / 1000
    // = 3600000, which shows 60 again. The product is taken in 64 bits, so it cannot overflow
    // before the division, and the division truncates.
    const int newRate = lifeSignal ? GetRateForLS(_sender.AsInteger()) : GetRate(_sender.AsInteger());
    // The display keeps its number; the value follows the unit (1 minute becomes 1 hour).
    const qint64 converted = qint64(raw->AsInteger()) * newRate / oldRate;
    // Set so the Assigns to raw and rate do not start QuantityChange, which would otherwise
    // rewrite the display.
    const QScopedValueRollback scope(m_OnQuantityChange, true);
    if (!FitsInteger(converted)) {
        Log(ltError, c_QuantitySender,
            QStringLiteral("(%1) %2 does not fit the new unit").arg(table.Name(), _sender.FieldName()));
        return;
    }
    Assign(raw, int(converted), c_QuantitySender);
    // Written after raw, so the rate field now holds the rate of the new unit and serves as
    // oldRate for the next unit change.
    Assign(rate, newRate, c_QuantitySender);
}

// Raw holds millivolts, the display holds volts. m_OnEncrypting, shared with PinChange, stops the
// Assigns from firing this handler again. An empty display empties raw, and a number
// VoltsToMillivolts cannot convert stores null.
void TModuleProperties::VoltageChange(TMemField& _sender)
{
    if (m_OnEncrypting)
        return;
    const QScopedValueRollback scope(m_OnEncrypting, true);
    const QString& name = _sender.FieldName();
    const bool displayChanged = name.endsWith(c_Display);
    const QString key = displayChanged ? name.chopped(c_Display.size()) : name;
    TMemField* raw = Sibling(m_Properties, key);
    TMemField* shown = Sibling(m_Properties, key + c_Display);
    if (displayChanged && !shown->IsNull()) {
        const std::optional<int> millivolts = VoltsToMillivolts(shown->AsFloat());
        Assign(raw, millivolts ? QVariant(*millivolts) : QVariant(), c_Sender);
    } else if (displayChanged) {
        raw->Clear();
    }
    // The display is always rewritten from raw, so an entry that could not be converted ends as an
    // empty display, not as the rejected text.
    Assign(shown, raw->IsNull() ? QVariant() : QVariant(MillivoltsToVolts(raw->AsInteger())), c_Sender);
}

// Converts the stored limit to its display form: a raw 0 becomes an empty display, any other value
// is shown as it is.
void TModuleProperties::SmsLimitFromRaw(TMemField& _raw, TMemField& _shown)
{
    const int limit = _raw.AsInteger();
    // No limit shows as an empty field.
    Assign(&_shown, limit == 0 ? QVariant() : QVariant(limit), c_Sender);
}

// Raw and display round-trip through 0: an emptied display stores 0, and a stored 0 shows as
// empty. It shares m_OnQuantityChange with the unit handlers, so it is skipped while any of them
// runs.
void TModuleProperties::SmsLimitChange(TMemField& _sender)
{
    if (m_OnQuantityChange)
        return;
    const QScopedValueRollback scope(m_OnQuantityChange, true);
    const QString& name = _sender.FieldName();
    const bool displayChanged = name.endsWith(c_Display);
    const QString key = displayChanged ? name.chopped(c_Display.size()) : name;
    TMemField* raw = Sibling(m_Properties, key);
    TMemField* shown = Sibling(m_Properties, key + c_Display);
    if (displayChanged)
        Assign(raw, shown->IsNull() ? 0 : shown->AsInteger(), c_Sender);
    else
        SmsLimitFromRaw(*raw, *shown);
}

// The key field stores the PIN in ciphered form and the .DISPLAY field holds it in plain text. A
// plain edit is enciphered into the stored field, and an emptied plain field stores an empty
// string. A null stored value empties the plain field.
void TModuleProperties::PinChange(TMemField& _sender)
{
    if (m_OnEncrypting)
        return;
    const QScopedValueRollback scope(m_OnEncrypting, true);
    const QString& name = _sender.FieldName();
    const bool plainChanged = name.endsWith(c_Display);
    const QString key = plainChanged ? name.chopped(c_Display.size()) : name;
    TMemField* stored = Sibling(m_Properties, key);
    TMemField* plain = Sibling(m_Properties, key + c_Display);
    if (plainChanged) {
        Assign(stored, plain->IsNull() ? QString() : PinCipherEncrypt(plain->AsString()), c_Sender);
        return;
    }
    if (stored->IsNull()) {
        plain->Clear();
        return;
    }
    // A stored value that cannot be deciphered leaves the plain field as it is. Only the key is
    // logged, and the first error is kept in m_HandlerError, which StoreReadReply checks after
    // each field to end a read.
    const std::optional<QString> pin = PinCipherDecrypt(stored->AsString());
    if (!pin) {
        // The PIN itself stays out of the log.
        const QString reason = key + QStringLiteral(" is not hexadecimal");
        Log(ltError, c_Sender, QStringLiteral("(%1) %2\r\n").arg(m_Properties.Name(), reason));
        if (m_HandlerError.isEmpty())
            m_HandlerError = reason;
        return;
    }
    Assign(plain, *pin, c_Sender);
}

// Pairs an integer field "X" with its hexadecimal text "X.HEX": an integer change rewrites the
// text, a text change is parsed back. Its own flag stops each Assign from bouncing back.
void TModuleProperties::HexValueChange(TMemField& _sender)
{
    if (m_OnHexValueChange)
        return;
    const QScopedValueRollback scope(m_OnHexValueChange, true);
    const QString& name = _sender.FieldName();
    if (!name.endsWith(QLatin1String(".HEX"))) {
        Assign(Sibling(m_Properties, name + QStringLiteral(".HEX")), HexForm(_sender.AsInteger()), c_Sender);
        return;
    }
    // Unparsable text leaves the integer as it was. It is logged, and the first such error is kept
    // for StoreReadReply.
    const std::optional<int> value = ParseHexForm(_sender.AsString());
    if (!value) {
        const QString reason = QStringLiteral("%1: \"%2\" is not hexadecimal").arg(name, _sender.AsString());
        Log(ltError, c_Sender, QStringLiteral("(%1) %2\r\n").arg(m_Properties.Name(), reason));
        if (m_HandlerError.isEmpty())
            m_HandlerError = reason;
        return;
    }
    // chopped(4) drops ".HEX" to reach the integer field.
    Assign(Sibling(m_Properties, name.chopped(4)), *value, c_Sender);
}

// Splits the receiver's UC value into a prefix (UC.DISPLAY1) and a code (UC.DISPLAY2). The flag
// stays set through both Assigns, so JoinUserCode does not join a half-updated pair back into UC.
void TModuleProperties::SplitUserCodeOf(int _receiver)
{
    const QScopedValueRollback scope(m_OnQuantityChange, true);
    const TAccountCode code
        = SplitAccountCode(m_Properties.FieldValue(ReceiverKey(_receiver, QStringLiteral("UC"))).toString());
    Assign(
        Sibling(m_Properties, ReceiverKey(_receiver, QStringLiteral("UC.DISPLAY1"))), code.Prefix, c_Sender);
    Assign(Sibling(m_Properties, ReceiverKey(_receiver, QStringLiteral("UC.DISPLAY2"))), code.Code, c_Sender);
}

void TModuleProperties::SplitUserCode(TMemField& _sender)
{
    // An import runs in the init phase and still splits the codes it brings.
    if (m_OnQuantityChange || (m_InitPhase && !SettingBool(m_Settings, Settings::Import)))
        return;
    // The receiver number is read from the name of the field that changed.
    SplitUserCodeOf(ReceiverOfKey(_sender.FieldName()));
}

// Writes prefix followed by code into UC; the flag keeps SplitUserCode from splitting the result
// again.
void TModuleProperties::JoinUserCode(TMemField& _sender)
{
    if (m_OnQuantityChange || m_InitPhase)
        return;
    const QScopedValueRollback scope(m_OnQuantityChange, true);
    const int n = ReceiverOfKey(_sender.FieldName());
    const QString prefix = m_Properties.FieldValue(ReceiverKey(n, QStringLiteral("UC.DISPLAY1"))).toString();
    const QString code = m_Properties.FieldValue(ReceiverKey(n, QStringLiteral("UC.DISPLAY2"))).toString();
    Assign(Sibling(m_Properties, ReceiverKey(n, QStringLiteral("UC"))), prefix + code, c_Sender);
}

// No guard flag here. "QOR" also forces NP to "TCP". Any protocol other than "SIA IP" sets FORCE
// to 1 and stores only the code part in UC, dropping the prefix.
void TModuleProperties::ProtocolChange(TMemField& _sender)
{
    const int n = ReceiverOfKey(_sender.FieldName());
    const QString protocol = _sender.AsString();
    if (protocol == QLatin1String("QOR"))
        Assign(Sibling(m_Properties, ReceiverKey(n, QStringLiteral("NP"))), QStringLiteral("TCP"), c_Sender);
    if (protocol != QLatin1String("SIA IP")) {
        // Only "SIA IP" carries the prefixed six-digit account.
        Assign(Sibling(m_Properties, ReceiverKey(n, QStringLiteral("FORCE"))), 1, c_Sender);
        Assign(Sibling(m_Properties, ReceiverKey(n, QStringLiteral("UC"))),
            m_Properties.FieldValue(ReceiverKey(n, QStringLiteral("UC.DISPLAY2"))), c_Sender);
    }
}

// Gives the hook the receiver's NAME as its caption, or its IP when NAME is empty; without a hook
// nothing happens.
void TModuleProperties::ReceiverCaptionChange(TMemField& _sender)
{
    if (!m_Hooks.ReceiverCaption)
        return;
    const int n = ReceiverOfKey(_sender.FieldName());
    const QString name = m_Properties.FieldValue(ReceiverKey(n, QStringLiteral("NAME"))).toString();
    m_Hooks.ReceiverCaption(
        n, name.isEmpty() ? m_Properties.FieldValue(ReceiverKey(n, QStringLiteral("IP"))).toString() : name);
}

void TModuleProperties::CommonUserCodeChange(TMemField& _sender)
{
    // A configuration of a module without per-receiver codes imported into one that has them.
    if (!SettingBool(m_Settings, Settings::Import)
        || m_Properties.FieldValue(QStringLiteral("SVER:INFO.VMIN31")).toInt() != 1)
        return;
    // Receivers are numbered from 1 to c_ReceiverCount inclusive, and each one gets the same
    // value.
    for (int n = 1; n <= c_ReceiverCount; ++n)
        Assign(Sibling(m_Properties, ReceiverKey(n, QStringLiteral("UC"))), _sender.Value(), c_Sender);
}

// The board counts as enabled only for the value 1. The second argument is true only when no read
// or write operation is under way and no import runs.
void TModuleProperties::ExpansionBoardChange(TMemField& _sender)
{
    if (!m_Hooks.ExpansionBoard)
        return;
    const bool enabled = _sender.AsInteger() == 1;
    // A read or an import brings the module's own tables; they are not to be extended or cut.
    m_Hooks.ExpansionBoard(enabled,
        SettingInt(m_Settings, Settings::ReadWriteOperationStatus) == 0
            && !SettingBool(m_Settings, Settings::Import));
}

// Looks up the row whose ID equals the new value, derives the zone rules from its twelve standard
// and daylight columns, and writes the four SYS:DATE fields. Nothing changes if the table is
// absent or inactive, has no ID column, or holds no matching row; the first matching row is used.
void TModuleProperties::TimeZoneChange(TMemField& _sender)
{
    if (!m_TimeZones || !m_TimeZones->Active())
        return;
    const TMemTable& zones = *m_TimeZones;
    const auto column = [&zones](const char* _name) { return zones.FieldIndex(QLatin1String(_name)); };
    const int idField = column("ID");
    if (idField < 0)
        return;
    const int id = _sender.AsInteger();
    for (int record = 0; record < zones.TotalRecordCount(); ++record) {
        const QVariant rowId = zones.StoredValue(record, idField);
        // Rows with an empty ID are skipped instead of being read as 0.
        if (!rowId.isValid() || rowId.toInt() != id)
            continue;
        const auto value
            = [&](const char* _name) { return zones.StoredValue(record, column(_name)).toInt(); };
        const TTimeZoneRules rules
            = TimeZoneRules({ value("STD_BIAS"), value("STD_MONTH"), value("STD_DAY_OF_WEEK"),
                value("STD_DAY"), value("STD_HOUR"), value("STD_MIN"), value("DLT_BIAS"), value("DLT_MONTH"),
                value("DLT_DAY_OF_WEEK"), value("DLT_DAY"), value("DLT_HOUR"), value("DLT_MIN") });
        Assign(Sibling(m_Properties, QStringLiteral("SYS:DATE.TZ")), rules.Offset, c_Sender);
        Assign(Sibling(m_Properties, QStringLiteral("SYS:DATE.DLEN")), rules.DaylightSaving, c_Sender);
        Assign(Sibling(m_Properties, QStringLiteral("SYS:DATE.DLSUM")), rules.DaylightStart, c_Sender);
        Assign(Sibling(m_Properties, QStringLiteral("SYS:DATE.DLWIN")), rules.DaylightEnd, c_Sender);
        return;
    }
}

// An emptied lock field is set to "0", so a null value is never kept.
void TModuleProperties::FactoryResetLockChange(TMemField& _sender)
{
    if (_sender.IsNull())
        Assign(&_sender, QStringLiteral("0"), c_Sender);
}
