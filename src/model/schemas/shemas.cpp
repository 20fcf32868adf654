/*
 * Manages the schema table mirrored from the module. Each schema has a name, a status and four
 * priorities of the form "mN,R". Each priority is split into a channel part and a required part,
 * and change handlers keep the two forms in step behind a re-entry flag. Calculated caption fields
 * show each channel, but they are switched off while rows are stored from the module and switched
 * on again afterwards. Deletion of a schema the module has only marks its status. The channel and
 * channel-type lookup tables are rebuilt on Localize.
 */
#include "model/schemas/shemas.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/tables/dbhelper.h"
#include "model/tables/tablevaluecheck.h"

#include <QRegularExpression>

#include <QScopedValueRollback>
#include <array>

namespace {

const QString c_Status = QStringLiteral("STATUS");
const QString c_Name = QStringLiteral("NAME");

QString Priority(int _channel)
{
    return QStringLiteral("PR%1").arg(_channel);
}

QString ChannelPart(int _channel)
{
    return QStringLiteral("PR%1_CHANNEL").arg(_channel);
}

QString RequiredPart(int _channel)
{
    return QStringLiteral("PR%1_REQUIRED").arg(_channel);
}

// The channel number of a PRn, PRn_CHANNEL or PRn_REQUIRED field.
int ChannelOf(const TMemField& _field)
{
    // Takes the single character after "PR", e.g. "PR3_CHANNEL" gives 3, so it works only for
    // channel numbers 1 to 9.
    return _field.FieldName().mid(2, 1).toInt();
}

struct TBuiltInShema
{
    const char* Name;
    std::array<const char*, TShemas::ChannelCount> Priorities;
};

// The four schemas that InitShemas creates and that cannot be deleted. EMPTY has no priorities
// set.
constexpr std::array c_BuiltInShemas {
    TBuiltInShema { "DEFAULT", { "m1,1", "m2,1", "m3,1", "m4,1" } },
    TBuiltInShema { "EMPTY", { "", "", "", "" } },
    TBuiltInShema { "1A1B", { "m1,1", "m3,1", "", "" } },
    TBuiltInShema { "2A2B", { "m2,1", "m4,1", "", "" } },
};

std::optional<QString> CheckShemaNameValue(const QString& _value)
{
    if (_value.isEmpty())
        return Tr(Texts::ShemaNameRequired);
    return CheckNameCharacters(_value);
}

std::optional<QString> CheckPriorityValue(const QString& _value)
{
    // Accepts an empty value or exactly m1 to m4, a comma, then 0 or 1: "m2,0" passes, while
    // "m5,1" and "m2,2" are refused.
    static const QRegularExpression channel(QStringLiteral("^m[1-4],[01]$"));
    if (_value.isEmpty() || channel.match(_value).hasMatch())
        return std::nullopt;
    return Tr(Texts::ShemaChannelInvalid).arg(_value);
}

} // namespace

TShemas::TShemas()
    : TMirroredTable(QStringLiteral("EVSCH"), QStringLiteral("mdShemas"), QStringLiteral("name"))
    , m_Channels(std::make_unique<TMemTable>(QStringLiteral("mdChannels")))
    , m_ChannelTypes(std::make_unique<TMemTable>(QStringLiteral("mdChannelTypes")))
{
    SetRefreshSender(QStringLiteral("RefreshShemas (dmMain)"));
    TMemTable& table = Table();
    table.AddField(c_Status, ftInteger);
    table.AddField(c_Name, ftString, 20)->SetTag(c_TagIdentifier);
    SetColumnRule(c_Name, CheckShemaNameValue);
    QStringList readColumns { c_Name };
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        TMemField* priority = table.AddField(Priority(channel), ftString, 8);
        priority->SetTag(c_TagModule);
        priority->SetOnChange([this](TMemField& _sender) { PriorityChange(_sender); });
        // The CHANNEL part is 8 wide and the REQUIRED part 5. Both share one handler, which
        // rebuilds the priority from them.
        for (const QString& part : { ChannelPart(channel), RequiredPart(channel) })
            table.AddField(part, ftString, part.endsWith(QLatin1String("CHANNEL")) ? 8 : 5)
                ->SetOnChange([this](TMemField& _sender) { PriorityPartChange(_sender); });
        SetColumnRule(Priority(channel), CheckPriorityValue);
        readColumns << Priority(channel);
    }
    for (int channel = 1; channel <= ChannelCount; ++channel)
        table.AddCalcField(
            QStringLiteral("PR%1_CAPTION").arg(channel), ftString,
            [this, channel](const TMemTable& _table) -> QVariant {
                // Null while m_CanCalcFields is false. The constructor runs before Init sets it,
                // and StoreRow clears it while rows are stored.
                if (!m_CanCalcFields)
                    return QVariant();
                return ChannelCaption(_table, channel);
            },
            50);
    table.SetOnNewRecord([](TMemTable& _table) { TDBHelper::InitFieldsOnNewRecord(_table); });
    // Only NAME and PR1 to PR4 are read from the module; the parts and captions are derived from
    // them.
    SetReadColumns(readColumns);
    Init();

    m_Channels->AddField(c_Name, ftString, 5);
    m_Channels->AddField(QStringLiteral("FRIENDLY_NAME"), ftString, 50);
    m_ChannelTypes->AddField(QStringLiteral("ID"), ftString, 5);
    m_ChannelTypes->AddField(QStringLiteral("CAPTION"), ftString, 25);
}

TShemas::~TShemas() = default;

void TShemas::SetReceiverCaptionFunction(TReceiverCaptionFunction _function)
{
    m_ReceiverCaption = std::move(_function);
}

QString TShemas::ReceiverCaption(int _receiver) const
{
    // A non-empty result of the set function wins. Otherwise receivers 1 to 3 get their own texts
    // and any other number gets the M4 text.
    if (m_ReceiverCaption) {
        const QString caption = m_ReceiverCaption(_receiver);
        if (!caption.isEmpty())
            return caption;
    }
    switch (_receiver) {
    case 1:
        return Tr(Texts::M1);
    case 2:
        return Tr(Texts::M2);
    case 3:
        return Tr(Texts::M3);
    default:
        return Tr(Texts::M4);
    }
}

QString TShemas::ChannelCaption(const TMemTable& _table, int _channel) const
{
    const QString channel = _table.FieldValue(ChannelPart(_channel)).toString();
    if (channel.isEmpty())
        return u'(' + Tr(Texts::None) + u')';
    // The module knows four receivers; whatever else a channel names is shown as the last one.
    int receiver = 4;
    if (channel == u"m1")
        receiver = 1;
    else if (channel == u"m2")
        receiver = 2;
    else if (channel == u"m3")
        receiver = 3;
    // Only "1" counts as required; an empty value or "0" shows the reserved text.
    const bool required = _table.FieldValue(RequiredPart(_channel)).toString() == u"1";
    return ReceiverCaption(receiver) + QStringLiteral(" (") + Tr(required ? Texts::Required : Texts::Reserved)
        + u')';
}

// Splits a priority into its parts. For example, "m3,1" sets CHANNEL to "m3" and REQUIRED to "1".
// A value without a comma clears both parts. For "m3,x" the part after the comma is not a number,
// so the fault is kept for StoreRow and the parts stay unchanged.
void TShemas::PriorityChange(TMemField& _sender)
{
    if (m_OnPriorityChange)
        return;
    // The rollback restores the flag on every return. While it is set, the part writes below call
    // PriorityPartChange, which returns at once, so the two handlers do not recurse into each
    // other.
    const QScopedValueRollback scope(m_OnPriorityChange, true);
    TMemTable& table = _sender.Table();
    const int channel = ChannelOf(_sender);
    const QString value = _sender.AsString();
    const qsizetype comma = value.indexOf(u',');
    if (comma < 0) {
        table.SetFieldValue(ChannelPart(channel), QVariant());
        table.SetFieldValue(RequiredPart(channel), QVariant());
        return;
    }
    bool number = false;
    const int required = value.mid(comma + 1).toInt(&number);
    if (!number) {
        m_PriorityFault = Tr(Texts::ShemaChannelInvalid).arg(value);
        return;
    }
    table.SetFieldValue(ChannelPart(channel), value.left(comma));
    // The required part is renumbered, so "m3,01" stores REQUIRED as "1".
    table.SetFieldValue(RequiredPart(channel), QString::number(required));
}

// Rebuilds the priority from its parts. A channel without a required value gets "1", and a
// required value without a channel is cleared. For example, CHANNEL "m2" with an empty REQUIRED
// gives REQUIRED "1" and PR "m2,1". An empty channel clears the priority.
void TShemas::PriorityPartChange(TMemField& _sender)
{
    if (m_OnPriorityChange)
        return;
    const QScopedValueRollback scope(m_OnPriorityChange, true);
    TMemTable& table = _sender.Table();
    const int channel = ChannelOf(_sender);
    const QString channelValue = table.FieldValue(ChannelPart(channel)).toString();
    QString required = table.FieldValue(RequiredPart(channel)).toString();
    if (!channelValue.isEmpty() && required.isEmpty())
        required = QStringLiteral("1");
    else if (channelValue.isEmpty() && !required.isEmpty())
        required.clear();
    table.SetFieldValue(RequiredPart(channel), required.isEmpty() ? QVariant() : QVariant(required));
    if (!channelValue.isEmpty() && !required.isEmpty())
        table.SetFieldValue(Priority(channel), channelValue + u',' + required);
    else
        table.SetFieldValue(Priority(channel), QVariant());
}

void TShemas::Init()
{
    TMirroredTable::Init();
    // Calculated fields start only once the base Init has run.
    m_CanCalcFields = true;
}

void TShemas::AddShema(const QString& _name, const QStringList& _priorities)
{
    TMemTable& table = Table();
    // If Append fails, nothing is added.
    if (!table.Append())
        return;
    table.SetFieldValue(c_Name, _name);
    for (int channel = 1; channel <= ChannelCount; ++channel)
        table.SetFieldValue(Priority(channel), _priorities.value(channel - 1));
    table.SetFieldValue(c_Status, int(ssNone));
    table.Post();
}

// Init runs first so the table is reset before any defaults are added. With _noDefaults the table
// stays without the built-in schemas.
void TShemas::InitShemas(bool _noDefaults)
{
    Init();
    if (_noDefaults)
        return;
    TMemTable& table = Table();
    table.DisableControls();
    for (const TBuiltInShema& shema : c_BuiltInShemas) {
        QStringList priorities;
        for (const char* priority : shema.Priorities)
            priorities << QString::fromLatin1(priority);
        AddShema(QString::fromLatin1(shema.Name), priorities);
    }
    table.First();
    table.EnableControls();
}

// Compares names exactly, so case matters.
bool TShemas::IsDefaultShema(const QString& _name)
{
    for (const TBuiltInShema& shema : c_BuiltInShemas)
        if (_name == QLatin1String(shema.Name))
            return true;
    return false;
}

bool TShemas::AppendShema()
{
    TMemTable& table = Table();
    table.CheckBrowseMode();
    // The name list is taken before the new record exists, so a later uniqueness check compares
    // against the names already stored.
    m_Names.InitNames(table, c_Name);
    return table.Append();
}

bool TShemas::CloneShema()
{
    TMemTable& table = Table();
    if (table.IsEmpty())
        return false;
    m_Names.InitNames(table, c_Name);
    return TDBHelper::CloneRecord(table);
}

bool TShemas::ModifyShema()
{
    TMemTable& table = Table();
    if (table.IsEmpty())
        return false;
    table.CheckBrowseMode();
    m_Names.InitNames(table, c_Name);
    return table.Edit();
}

bool TShemas::PostShema(int _recordStatus)
{
    TMemTable& table = Table();
    if (!table.Editing())
        return false;
    // Applies the same pairing rule as PriorityPartChange once more before posting, in case only
    // one part was set.
    for (int channel = 1; channel <= ChannelCount; ++channel) {
        const bool hasChannel = !table.FieldValue(ChannelPart(channel)).toString().isEmpty();
        const bool hasRequired = !table.FieldValue(RequiredPart(channel)).toString().isEmpty();
        if (!hasChannel && hasRequired)
            table.SetFieldValue(RequiredPart(channel), QVariant());
        else if (hasChannel && !hasRequired)
            table.SetFieldValue(RequiredPart(channel), QStringLiteral("1"));
    }
    // A record that is still new keeps ssNew whatever status the caller passes, so that
    // DeleteShema can still drop it outright.
    if (table.FieldValue(c_Status).toInt() != ssNew)
        table.SetFieldValue(c_Status, _recordStatus);
    return table.Post();
}

void TShemas::CancelShema()
{
    Table().Cancel();
}

bool TShemas::DeleteShema()
{
    TMemTable& table = Table();
    if (!table.CheckBrowseMode() || table.IsEmpty())
        return false;
    // A schema the module has never had needs no DEL: it simply goes.
    if (table.FieldValue(c_Status).toInt() == ssNew)
        return table.Delete();
    if (!table.Edit())
        return false;
    // A schema the module has is kept and marked deleted rather than removed.
    table.SetFieldValue(c_Status, int(ssDeleted));
    return table.Post();
}

std::optional<QString> TShemas::CheckCanAddShema(int _liveCount)
{
    // A live count equal to MaxShemaCount is already refused.
    if (_liveCount >= MaxShemaCount)
        return Tr(Texts::ShemaMaxCount);
    return std::nullopt;
}

std::optional<QString> TShemas::CheckCanDeleteShema(const QString& _name) const
{
    if (IsDefaultShema(_name))
        return Tr(Texts::DefaultShemaCanNotDelete);
    // IsUsed is optional; when it is not set, only the built-in schemas are protected.
    if (IsUsed && IsUsed(_name))
        return Tr(Texts::UsedShemaCanNotDelete);
    return std::nullopt;
}

std::optional<QString> TShemas::CheckShemaName(const QString& _name, qint64 _recId) const
{
    if (auto refused = CheckShemaNameValue(_name))
        return refused;
    if (!m_Names.IsNameUnique(_name, _recId))
        return Tr(Texts::NameIsNotUnique);
    return std::nullopt;
}

void TShemas::InitChannels()
{
    TMemTable& channels = *m_Channels;
    channels.DisableControls();
    channels.Close();
    channels.Open();
    const auto add = [&channels](const QString& _name, const QString& _caption) {
        channels.Append();
        channels.SetFieldValue(c_Name, _name);
        channels.SetFieldValue(QStringLiteral("FRIENDLY_NAME"), _caption);
        channels.Post();
    };
    // The first row has an empty name and the "(None)" caption, so a channel can be cleared; rows
    // m1 to m4 follow.
    add(QString(), u'(' + Tr(Texts::None) + u')');
    for (int receiver = 1; receiver <= ChannelCount; ++receiver)
        add(QStringLiteral("m%1").arg(receiver), ReceiverCaption(receiver));
    channels.First();
    channels.EnableControls();
}

void TShemas::InitChannelTypes()
{
    TMemTable& types = *m_ChannelTypes;
    types.DisableControls();
    types.Close();
    types.Open();
    const std::pair<const char*, QString> rows[]
        = { { "1", Tr(Texts::Required) }, { "0", Tr(Texts::Reserved) } };
    for (const auto& [id, caption] : rows) {
        types.Append();
        types.SetFieldValue(QStringLiteral("ID"), QString::fromLatin1(id));
        types.SetFieldValue(QStringLiteral("CAPTION"), caption);
        types.Post();
    }
    types.First();
    types.EnableControls();
}

void TShemas::RefreshCaptions()
{
    // Refiltering recomputes the calculated captions; a closed table is skipped.
    if (Table().Active())
        Refilter();
}

void TShemas::Localize()
{
    // The lookup tables are refilled before the captions are recomputed, so both use the new
    // language.
    InitChannels();
    InitChannelTypes();
    RefreshCaptions();
}

// A fault from the base store takes precedence over a priority fault. Calculated fields are
// switched back on here only on failure; after a successful store AfterStore does it.
std::optional<QString> TShemas::StoreRow(const QStringList& _values)
{
    m_CanCalcFields = false;
    m_PriorityFault.reset();
    std::optional<QString> fault = TMirroredTable::StoreRow(_values);
    if (!fault && m_PriorityFault)
        fault = m_PriorityFault;
    m_PriorityFault.reset();
    if (fault)
        m_CanCalcFields = true;
    return fault;
}

void TShemas::AfterStore()
{
    m_CanCalcFields = true;
    RefreshCaptions();
}
