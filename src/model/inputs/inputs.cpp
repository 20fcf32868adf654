/*
 * Mirrors the module's input table INCF as an in-memory table sorted by the computed INDEX. The
 * constructor defines the fields, tags those exchanged with the module, and sets the read columns
 * and the text rules for NAME, PART and ZONE. A read stores each row quietly and then picks
 * display units (StoreRow), and AfterStore completes the table to 6 or 30 inputs. The quantity
 * change handlers stay silent while m_InitPhase is set. The input dialog edits one row at a time
 * through ModifyInput, PostInput or CancelInput and ApplySensitivityRange.
 */
#include "model/inputs/inputs.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/properties/propertyconversions.h"
#include "model/tables/dbhelper.h"
#include "model/tables/tablevaluecheck.h"

#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSet>

namespace {

const QString c_Status = QStringLiteral("STATUS");
const QString c_Id = QStringLiteral("ID");
const QString c_Xid = QStringLiteral("XID");
const QString c_Name = QStringLiteral("NAME");
const QString c_Part = QStringLiteral("PART");
const QString c_Zone = QStringLiteral("ZONE");
const QString c_Position = QStringLiteral("POSITION");
const QString c_Display = QStringLiteral(".DISPLAY");
const QString c_Rate = QStringLiteral(".RATE");
const QString c_Unit = QStringLiteral(".ME");
const QString c_Quantities[] = { QStringLiteral("ISEN"), QStringLiteral("OSEN") };

// New rows start with 500 milliseconds for both sensitivities.
constexpr int c_DefaultSensitivity = 500;

// Milliseconds per unit; milliseconds and any unknown unit give 1, so tuMinute gives 60000.
int RateOfUnit(int _unit)
{
    switch (_unit) {
    case tuSecond:
        return 1000;
    case tuMinute:
        return 60000;
    case tuHour:
        return 3600000;
    default:
        return 1;
    }
}

// Accepts exactly _digits digits: with 2, "01" passes while "1" and "001" fail. The rule keeps a
// pointer to the text, so the refusal is translated when it is shown; the text must outlive the
// rule.
TColumnRule DigitsRule(int _digits, const TLocalizedText& _text)
{
    const QRegularExpression pattern(QStringLiteral("^[0-9]{%1}$").arg(_digits));
    const TLocalizedText* refusal = &_text;
    return [pattern, refusal](const QString& _value) -> std::optional<QString> {
        if (pattern.match(_value).hasMatch())
            return std::nullopt;
        return Tr(*refusal);
    };
}

} // namespace

TInputs::TInputs()
    : TMirroredTable(QStringLiteral("INCF"), QStringLiteral("mdInputs"), QStringLiteral("id"))
{
    SetRefreshSender(QStringLiteral("RefreshInputs (dmMain)"));
    TMemTable& table = Table();
    // Fields added through this helper are tagged as module fields. STATUS, POSITION and the
    // .DISPLAY, .RATE and .ME companions are added directly and stay untagged.
    const auto sent = [&table](const QString& _name, TMemFieldType _type, int _size = 0) {
        TMemField* field = table.AddField(_name, _type, _size);
        field->SetTag(c_TagModule);
        return field;
    };
    table.AddField(c_Status, ftInteger);
    // The row's key: an ADD carries it, a modify names it only as its key (the module sets an
    // identifier once and refuses a modify that lists it among the new values).
    sent(c_Id, ftString, 10)->SetTag(c_TagIdentifier);
    // Changing XID recomputes POSITION (see XidChange).
    sent(c_Xid, ftString, 5)->SetOnChange([this](TMemField& _sender) { XidChange(_sender); });
    sent(QStringLiteral("POL"), ftString, 5);
    // Each quantity has its raw millisecond field plus three untagged companions: display value,
    // rate and unit.
    for (const QString& quantity : c_Quantities) {
        sent(quantity, ftInteger);
        table.AddField(quantity + c_Display, ftInteger);
        table.AddField(quantity + c_Rate, ftInteger);
        table.AddField(quantity + c_Unit, ftInteger);
    }
    for (const char* flag : { "ED", "LD", "H24", "LIM", "FORC", "FOL" })
        sent(QString::fromLatin1(flag), ftInteger);
    sent(c_Name, ftString, 20);
    // INDEX is the number in ID, and sorting on it puts IN10 after IN9 rather than after IN1.
    table.AddCalcField(QStringLiteral("INDEX"), ftInteger,
        [](const TMemTable& _table) -> QVariant { return InputIndex(_table.FieldValue(c_Id).toString()); });
    sent(c_Part, ftString, 4);
    sent(c_Zone, ftString, 4);
    sent(QStringLiteral("EOL"), ftInteger);
    table.AddField(c_Position, ftInteger);
    table.SetSortField(QStringLiteral("INDEX"));
    table.SetOnNewRecord([this](TMemTable& _table) { NewRecord(_table); });
    Init();

    SetReadColumns(
        { c_Id, c_Xid, c_Name, QStringLiteral("POL"), QStringLiteral("ISEN"), QStringLiteral("OSEN"), c_Part,
            c_Zone, QStringLiteral("ED"), QStringLiteral("LD"), QStringLiteral("H24"), QStringLiteral("LIM"),
            QStringLiteral("FORC"), QStringLiteral("FOL"), QStringLiteral("EOL") });
    SetColumnRule(c_Name, CheckNameCharacters);
    SetColumnRule(c_Part, DigitsRule(2, Texts::PartitionDigits));
    SetColumnRule(c_Zone, DigitsRule(3, Texts::ZoneDigits));
}

TInputs::~TInputs() = default;

void TInputs::SetQuantityHandlers(TQuantityHandlers _handlers)
{
    m_QuantityHandlers = std::move(_handlers);
    AttachQuantityHandlers();
}

void TInputs::AttachQuantityHandlers()
{
    TMemTable& table = Table();
    // The handlers stay quiet while a row gets its defaults or its values from the module; the
    // unit of a read value is chosen here (ChooseUnit).
    const auto quiet = [this](const TMemField::TChangeHandler& _handler) -> TMemField::TChangeHandler {
        if (!_handler)
            return {};
        return [this, _handler](TMemField& _sender) {
            if (!m_InitPhase)
                _handler(_sender);
        };
    };
    for (const QString& quantity : c_Quantities) {
        table.FieldByName(quantity)->SetOnChange(quiet(m_QuantityHandlers.Quantity));
        table.FieldByName(quantity + c_Display)->SetOnChange(quiet(m_QuantityHandlers.Quantity));
        table.FieldByName(quantity + c_Unit)->SetOnChange(quiet(m_QuantityHandlers.Measurement));
    }
}

void TInputs::InitInputs()
{
    AttachQuantityHandlers();
    Init();
}

void TInputs::NewRecord(TMemTable& _table)
{
    // The rollback sets m_InitPhase for this scope and restores it on exit, so the defaults below
    // trigger no quantity handlers.
    const QScopedValueRollback scope(m_InitPhase, true);
    TDBHelper::InitFieldsOnNewRecord(_table);
    _table.SetFieldValue(QStringLiteral("POL"), QStringLiteral("NO"));
    for (const QString& quantity : c_Quantities) {
        _table.SetFieldValue(quantity, c_DefaultSensitivity);
        _table.SetFieldValue(quantity + c_Display, c_DefaultSensitivity);
        _table.SetFieldValue(quantity + c_Rate, 1);
        // The defaults show 500 in milliseconds at rate 1, consistent with the raw value.
        _table.SetFieldValue(quantity + c_Unit, int(tuMillisecond));
    }
    _table.SetFieldValue(QStringLiteral("H24"), 1);
    _table.SetFieldValue(c_Part, QStringLiteral("00"));
    _table.SetFieldValue(c_Zone, QStringLiteral("00"));
}

// An XID starting with "X" (for example "XIN3") sets POSITION 1, anything else 0. An empty XID
// leaves POSITION unchanged.
void TInputs::XidChange(TMemField& _sender)
{
    const QString xid = _sender.AsString();
    if (xid.isEmpty())
        return;
    _sender.Table().SetFieldValue(c_Position, xid.startsWith(u'X') ? 1 : 0);
}

void TInputs::ChooseUnit(const QString& _quantity)
{
    TMemTable& table = Table();
    // OptimizeTimeMeValue supplies the display value, unit and rate for the raw milliseconds. They
    // are written quietly so no handler recomputes the raw value from a half-updated display.
    const TUnitChoice choice = OptimizeTimeMeValue(table.FieldValue(_quantity).toInt());
    const QScopedValueRollback scope(m_InitPhase, true);
    table.SetFieldValue(_quantity + c_Display, choice.Quantity);
    table.SetFieldValue(_quantity + c_Unit, choice.Unit);
    table.SetFieldValue(_quantity + c_Rate, choice.Rate);
}

// The base store runs quietly. A fault is returned before any unit is chosen, so units are
// recomputed only for a stored row.
std::optional<QString> TInputs::StoreRow(const QStringList& _values)
{
    std::optional<QString> fault;
    {
        const QScopedValueRollback scope(m_InitPhase, true);
        fault = TMirroredTable::StoreRow(_values);
    }
    if (fault)
        return fault;
    for (const QString& quantity : c_Quantities)
        ChooseUnit(quantity);
    return std::nullopt;
}

void TInputs::AfterStore()
{
    // Without an ExpansionEnabled callback the board counts as off and only 6 inputs are ensured.
    FillInputs(ExpansionEnabled && ExpansionEnabled() ? AllInputCount : OwnInputCount);
}

void TInputs::FillInputs(int _count)
{
    TMemTable& table = Table();
    if (!table.Active())
        table.Open();
    table.CheckBrowseMode();
    // The inputs are numbered by the module; a missing number is added as itself, so a table that
    // lacks IN3 gets IN3 and not a second IN4.
    const int idField = table.FieldIndex(c_Id);
    // Every stored record counts, whatever its status, so an existing ID is never appended twice.
    // For example, with IN1, IN2 and IN4 present and _count 6, the loop appends IN3, IN5 and IN6.
    QSet<int> present;
    for (int record = 0; record < table.TotalRecordCount(); ++record)
        present.insert(InputIndex(table.StoredValue(record, idField).toString()));
    table.DisableControls();
    for (int input = 1; input <= _count; ++input) {
        // If Append fails, that input is skipped and the loop goes on with the next.
        if (present.contains(input) || !table.Append())
            continue;
        // Inputs past the own six get an expansion XID: input 7 has ID "IN7" and XID "XIN1".
        const QString xid = input <= OwnInputCount ? QStringLiteral("IN%1").arg(input)
                                                   : QStringLiteral("XIN%1").arg(input - OwnInputCount);
        table.SetFieldValue(c_Id, QStringLiteral("IN%1").arg(input));
        table.SetFieldValue(c_Xid, xid);
        table.SetFieldValue(c_Name, xid);
        table.SetFieldValue(c_Part, QStringLiteral("01"));
        // The zone is the input number padded to three digits, so input 12 gets "012".
        table.SetFieldValue(c_Zone, QStringLiteral("%1").arg(input, 3, 10, QLatin1Char('0')));
        table.SetFieldValue(c_Status, int(ssNew));
        table.Post();
    }
    table.First();
    table.EnableControls();
}

bool TInputs::ModifyInput()
{
    TMemTable& table = Table();
    // Fails on an empty table or when a pending edit cannot be settled first.
    if (table.IsEmpty() || !table.CheckBrowseMode())
        return false;
    return table.Edit();
}

bool TInputs::PostInput(int _recordStatus)
{
    TMemTable& table = Table();
    if (!table.Editing())
        return false;
    // A row still marked ssNew keeps that status, so it is sent as new; other rows take
    // _recordStatus.
    if (table.FieldValue(c_Status).toInt() != ssNew)
        table.SetFieldValue(c_Status, _recordStatus);
    return table.Post();
}

void TInputs::CancelInput()
{
    Table().Cancel();
}

TInputParameters TInputs::GetInputParameters(int _id)
{
    TInputParameters parameters { QStringLiteral("?"), QStringLiteral("000"), QStringLiteral("00") };
    TMemTable& table = Table();
    if (!table.Active())
        return parameters;
    // Pending edits are settled first, so stored values are current.
    table.CheckBrowseMode();
    const QString id = QStringLiteral("IN%1").arg(_id);
    const int idField = table.FieldIndex(c_Id);
    const int statusField = table.FieldIndex(c_Status);
    for (int record = 0; record < table.TotalRecordCount(); ++record) {
        // Rows with status ssDeleted or above are skipped, and the first live match supplies the
        // values.
        if (table.StoredValue(record, idField).toString() != id
            || table.StoredValue(record, statusField).toInt() >= ssDeleted)
            continue;
        parameters.Name = table.StoredValue(record, table.FieldIndex(c_Name)).toString();
        parameters.Zone = table.StoredValue(record, table.FieldIndex(c_Zone)).toString();
        parameters.Partition = table.StoredValue(record, table.FieldIndex(c_Part)).toString();
        break;
    }
    return parameters;
}

int TInputs::InputIndex(const QString& _id)
{
    // Only the characters after the first two are checked, so "IN12" gives 12 and "AB5" gives 5.
    // "IN" gives 0, and so does "XIN3", because "N3" is not all digits.
    if (_id.size() <= 2)
        return 0;
    const QString digits = _id.mid(2);
    for (const QChar ch : digits)
        if (ch < u'0' || ch > u'9')
            return 0;
    bool number = false;
    const int index = digits.toInt(&number);
    // A digit string too long for int fails the conversion and gives 0.
    return number ? index : 0;
}

std::optional<TSensitivityBound> TInputs::SensitivityBound(qint64 _display, int _rate)
{
    // For example, 50 at rate 1 is 50 ms, below the minimum, giving 100 milliseconds. 11 at rate
    // 60000 is 660000 ms, above the maximum, giving 10 minutes. Values exactly on a bound pass.
    const qint64 milliseconds = _display * _rate;
    if (milliseconds < MinSensitivity)
        return TSensitivityBound { MinSensitivity, tuMillisecond };
    if (milliseconds > MaxSensitivity)
        return TSensitivityBound { MaxSensitivity / RateOfUnit(tuMinute), tuMinute };
    return std::nullopt;
}

std::optional<QString> TInputs::ApplySensitivityRange(const QString& _quantity)
{
    TMemTable& table = Table();
    // A row that cannot be put into edit mode is left alone without a message.
    if (!table.Editing() && !table.Edit())
        return std::nullopt;
    const qint64 display = table.FieldValue(_quantity + c_Display).toLongLong();
    // The rate is taken as at least 1, so a zero or missing rate still gives a millisecond count.
    const int rate = std::max(1, table.FieldValue(_quantity + c_Rate).toInt());
    const std::optional<TSensitivityBound> bound = SensitivityBound(display, rate);
    if (!bound)
        return std::nullopt;
    const int boundRate = RateOfUnit(bound->Unit);
    // m_InitPhase is not set here, so the attached quantity handlers run on each of these writes.
    // For example, 11 minutes becomes unit minute, rate 60000, raw 600000 and display 10.
    table.SetFieldValue(_quantity + c_Unit, bound->Unit);
    table.SetFieldValue(_quantity + c_Rate, boundRate);
    table.SetFieldValue(_quantity, bound->Display * boundRate);
    table.SetFieldValue(_quantity + c_Display, bound->Display);
    return Tr(Texts::TimePeriodValidationError1);
}
