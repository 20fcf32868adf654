/*
 * Keeps the one-record properties table and its comparison base in step. The constructor builds
 * both field sets, gives each new record its defaults, clears the edit set whenever the record is
 * reset and then recreates both records. An edit is detected by comparing each module field with
 * the mirror, or after an import by the m_Edited set that TrackEdits fills by snapshotting module
 * fields around a change. SetPropertyValue is the entry for editor text: lock check, pass-through
 * of unchanged module values, value rules, then StoreValue inside TrackEdits.
 */
#include "model/properties/moduleproperties.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"
#include "model/properties/propertyfields.h"
#include "model/properties/propertyrules.h"
#include "model/properties/settingsaccess.h"

#include <QHash>

namespace {
const QString c_Sender = QStringLiteral("SetPropertyValue (dmMain)");
} // namespace

TModuleProperties::TModuleProperties(TMemTable& _settings)
    : m_Settings(_settings)
    , m_Properties(QStringLiteral("mdModuleProperties"))
    , m_Mirror(QStringLiteral("mdModulePropertiesMirror"))
{
    CreatePropertyFields(m_Properties, false);
    CreatePropertyFields(m_Mirror, true);
    // Every Append, including the one in InitModuleProperties, fills the defaults through this
    // callback.
    m_Properties.SetOnNewRecord([](TMemTable& _table) { ApplyPropertyDefaults(_table); });
    // A record recreated or loaded whole holds no edits of the user.
    QObject::connect(&m_Properties, &TMemTable::TableReset, [this] { m_Edited.clear(); });
    AttachHandlers();
    InitModuleProperties();
}

void TModuleProperties::InitModuleProperties()
{
    // The previous flag is restored afterwards, so a call made during an outer init phase leaves
    // it set; meanwhile the quantity, unit and account-code handlers stay quiet.
    const bool initPhase = m_InitPhase;
    m_InitPhase = true;
    m_HoldsConfiguration = false;
    m_Properties.DisableControls();
    m_Properties.Close();
    m_Properties.Open();
    m_Properties.Append();
    SyncDerivedDefaults();
    // A failed post is only logged; the mirror is still rebuilt from what the record holds.
    if (!m_Properties.Post())
        Log(ltError, QStringLiteral("InitModuleProperties (dmMain)"), m_Properties.LastError());
    m_Properties.EnableControls();
    m_InitPhase = initPhase;
    StoreLockedValues();
    InitModulePropertiesMirror();
}

void TModuleProperties::SyncDerivedDefaults()
{
    // The defaults are set while the account-code handlers are held back, and the SMS limits are
    // emptied after their displays; both displays are brought in line with the values they show.
    for (int n = 1; n <= c_ReceiverCount; ++n)
        SplitUserCodeOf(n);
    for (const char* key : { "GSM:CONF.SLM", "GSM:CONF.SLMF" }) {
        // A key the record lacks gives null and that pair is passed by.
        TMemField* raw = Sibling(m_Properties, QLatin1String(key));
        TMemField* shown = Sibling(m_Properties, QLatin1String(key) + QStringLiteral(".DISPLAY"));
        if (raw && shown)
            SmsLimitFromRaw(*raw, *shown);
    }
}

void TModuleProperties::InitModulePropertiesMirror()
{
    m_Edited.clear();
    m_Mirror.DisableControls();
    m_Mirror.Close();
    m_Mirror.Open();
    m_Mirror.Append();
    for (int index = 0; index < m_Properties.FieldCount(); ++index) {
        const TMemField* field = m_Properties.Field(index);
        // Only fields whose tag equals c_MarkModule are copied, so derived fields and fields
        // locked with a raised mark get no value from the record.
        if (field->Tag() != c_MarkModule)
            continue;
        const int base = m_Mirror.FieldIndex(field->FieldName());
        if (base >= 0)
            m_Mirror.WriteField(base, field->Value());
    }
    if (!m_Mirror.Post())
        Log(ltError, QStringLiteral("InitModulePropertiesMirror (dmMain)"), m_Mirror.LastError());
    m_Mirror.EnableControls();
}

TMemField* TModuleProperties::Sibling(const TMemTable& _table, const QString& _key) const
{
    // Testing the index first turns an unknown key into null.
    return _table.FieldIndex(_key) >= 0 ? _table.FieldByName(_key) : nullptr;
}

bool TModuleProperties::Assign(TMemField* _field, const QVariant& _value, const QString& _sender)
{
    // A failure is logged and its first reason kept in m_HandlerError, so StoreValue can refuse a
    // change a handler could not carry through; a null field fails with "missing field".
    if (_field && _field->SetValue(_value))
        return true;
    const QString reason = _field ? _field->Table().LastError() : QStringLiteral("missing field");
    Log(ltError, _sender,
        QStringLiteral("(%1) %2\r\n").arg(_field ? _field->Table().Name() : m_Properties.Name(), reason));
    if (m_HandlerError.isEmpty())
        m_HandlerError = reason;
    return false;
}

void TModuleProperties::Report(TMessageType _type, const QString& _sender, const QString& _text)
{
    Log(_type == mtError ? ltError : ltInfo, _sender, _text);
    if (m_Hooks.ShowMessage)
        m_Hooks.ShowMessage(_type, _text);
}

void TModuleProperties::RunModuleReset(bool _withFollowedEvents)
{
    // The hook replaces the plain recreation and must call InitModuleProperties itself.
    if (m_Hooks.ModuleReset)
        m_Hooks.ModuleReset(_withFollowedEvents);
    else
        InitModuleProperties();
}

QString TModuleProperties::PropertyOf(const QString& _key)
{
    QString key = _key;
    // Strips one dotted part at a time until a module-marked declaration matches:
    // "IPC1:CFG.LFQ.DISPLAY" is not one, "IPC1:CFG.LFQ" is and is returned; running out of dots
    // gives empty.
    for (;;) {
        const TPropertyDeclaration* declaration = FindPropertyDeclaration(key);
        if (declaration && declaration->Mark == c_MarkModule)
            return key;
        const qsizetype dot = key.lastIndexOf(u'.');
        if (dot < 0)
            return QString();
        key.truncate(dot);
    }
}

bool TModuleProperties::IsEdited(const QString& _key) const
{
    if (!m_Properties.Active() || m_Properties.IsEmpty())
        return false;
    const QString key = PropertyOf(_key);
    const TMemField* field = key.isEmpty() ? nullptr : Sibling(m_Properties, key);
    if (!field || field->Tag() != c_MarkModule)
        return false;
    // After an import every value goes back to the module, so only changes made since through
    // TrackEdits count.
    if (SettingBool(m_Settings, Settings::Import))
        return m_Edited.contains(key);
    const TMemField* base = m_Mirror.Active() && !m_Mirror.IsEmpty() ? Sibling(m_Mirror, key) : nullptr;
    // Without a mirror record every module field counts as edited.
    return !base || MemValueCompare(field->Value(), base->Value()) != 0;
}

QStringList TModuleProperties::EditedKeys() const
{
    QStringList keys;
    for (int index = 0; index < m_Properties.FieldCount(); ++index) {
        const QString& key = m_Properties.Field(index)->FieldName();
        if (m_Properties.Field(index)->Tag() == c_MarkModule && IsEdited(key))
            keys.append(key);
    }
    return keys;
}

TWriteTodo TModuleProperties::WriteTodo() const
{
    return BuildWriteTodo(m_Properties, m_Mirror, SettingBool(m_Settings, Settings::Import), m_Edited);
}

// Only module-marked fields are snapshotted; a field whose value differs after the change joins
// m_Edited and stays there until the set is cleared, even if later set back.
template<typename TChange> auto TModuleProperties::TrackEdits(TChange _change)
{
    QHash<QString, QVariant> before;
    for (int index = 0; index < m_Properties.FieldCount(); ++index) {
        const TMemField* field = m_Properties.Field(index);
        if (field->Tag() == c_MarkModule)
            before.insert(field->FieldName(), field->Value());
    }
    auto result = _change();
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (MemValueCompare(m_Properties.FieldByName(it.key())->Value(), it.value()) != 0)
            m_Edited.insert(it.key());
    return result;
}

std::optional<QString> TModuleProperties::SetPropertyValue(const QString& _key, const QString& _text)
{
    TMemField* field = Sibling(m_Properties, _key);
    if (!field)
        return _key + QStringLiteral(": ") + Tr(Texts::PropertyUnknown);
    // Keys are matched as a read matches them, whatever their case.
    const QString key = field->FieldName();
    const auto refusal
        = [&key](const QString& _reason) { return std::optional(key + QStringLiteral(": ") + _reason); };
    // Marks at or above c_MarkLockedDerived refuse the edit before any rule runs.
    if (field->Tag() >= c_MarkLockedDerived)
        return refusal(Tr(Texts::PropertyLocked));
    // What the module (or an archive) gave is handed back as it is; only an edit meets the
    // editor's rules.
    if (!m_Properties.IsEmpty() && field->AsString() == _text && !IsEdited(key))
        return CheckValueShape(key, _text);
    if (auto refused = CheckPropertyValue(key, _text))
        return refused;
    return TrackEdits([this, field, &_text] { return StoreValue(field, _text); });
}

std::optional<QString> TModuleProperties::StoreValue(TMemField* _field, const QString& _text)
{
    const QString key = _field->FieldName();
    const auto refusal
        = [&key](const QString& _reason) { return std::optional(key + QStringLiteral(": ") + _reason); };
    TMemField* field = _field;
    // When the caller already has the record in edit, this neither posts nor cancels and leaves
    // that to the caller.
    const bool ownEdit = !m_Properties.Editing();
    if (ownEdit && !m_Properties.Edit())
        return refusal(Tr(Texts::PropertyNotStored).arg(m_Properties.LastError()));
    m_HandlerError.clear();
    // Empty text clears the field rather than storing an empty string.
    const bool stored = _text.isEmpty() ? field->Clear() : field->SetAsString(_text);
    // A store that succeeded still fails when a change handler logged an error through Assign; the
    // own edit is then cancelled so neither value stays.
    const QString failure = !stored ? m_Properties.LastError() : m_HandlerError;
    if (!failure.isEmpty()) {
        Log(ltError, c_Sender, key + QStringLiteral(": ") + failure);
        if (ownEdit)
            m_Properties.Cancel();
        return refusal(Tr(Texts::PropertyNotStored).arg(failure));
    }
    std::optional<QString> result;
    const int receiver = ReceiverOfKey(key);
    // startsWith covers the receiver's LFQ key and its .DISPLAY and .ME fields; the bounds run
    // inside the same edit, before the post.
    if (receiver > 0 && key.startsWith(ReceiverKey(receiver, QStringLiteral("LFQ"))))
        result = ApplyLifeSignBounds(receiver);
    if (ownEdit)
        m_Properties.Post();
    return result;
}

std::optional<QString> TModuleProperties::ApplyLifeSignRule(int _receiver)
{
    return TrackEdits([this, _receiver] { return ApplyLifeSignBounds(_receiver); });
}

std::optional<QString> TModuleProperties::ApplyLifeSignBounds(int _receiver)
{
    const auto field = [this, _receiver](const char* _name) {
        return Sibling(m_Properties, ReceiverKey(_receiver, QLatin1String(_name)));
    };
    TMemField* force = field("FORCE");
    TMemField* shown = field("LFQ.DISPLAY");
    TMemField* unit = field("LFQ.ME");
    TMemField* protocol = field("PROTO");
    // The bounds apply only when FORCE is 1 and all four fields exist; otherwise nothing changes
    // and nothing is returned.
    if (!force || !shown || !unit || !protocol || force->AsInteger() != 1)
        return std::nullopt;
    const TLifeSignVerdict verdict
        = CheckLifeSignPeriod(shown->AsFloat(), GetRateForLS(unit->AsInteger()), protocol->AsString());
    if (verdict.Accepted)
        return std::nullopt;
    const bool ownEdit = !m_Properties.Editing();
    if (ownEdit)
        m_Properties.Edit();
    // A rejected period gets the verdict's unit and display; Assign failures are logged but the
    // life-signal message is still returned, keyed by the receiver's LFQ key.
    Assign(unit, verdict.Unit, c_Sender);
    Assign(shown, verdict.Display, c_Sender);
    if (ownEdit)
        m_Properties.Post();
    return ReceiverKey(_receiver, QStringLiteral("LFQ")) + QStringLiteral(": ") + verdict.Message;
}
