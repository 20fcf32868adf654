#include "model/properties/moduleproperties.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"
#include "model/properties/propertyfields.h"
#include "model/properties/propertyrules.h"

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
    m_Properties.SetOnNewRecord([](TMemTable& _table) { ApplyPropertyDefaults(_table); });
    AttachHandlers();
    InitModuleProperties();
}

void TModuleProperties::InitModuleProperties()
{
    const bool initPhase = m_InitPhase;
    m_InitPhase = true;
    m_Properties.DisableControls();
    m_Properties.Close();
    m_Properties.Open();
    m_Properties.Append();
    SyncDerivedDefaults();
    if (!m_Properties.Post())
        Log(ltError, QStringLiteral("InitModuleProperties (dmMain)"), m_Properties.LastError());
    m_Properties.EnableControls();
    m_InitPhase = initPhase;
    InitModulePropertiesMirror();
}

void TModuleProperties::SyncDerivedDefaults()
{
    // The defaults are set while the account-code handlers are held back, and the SMS limits are
    // emptied after their displays; both displays are brought in line with the values they show.
    for (int n = 1; n <= c_ReceiverCount; ++n)
        SplitUserCodeOf(n);
    for (const char* key : { "GSM:CONF.SLM", "GSM:CONF.SLMF" }) {
        TMemField* raw = Sibling(m_Properties, QLatin1String(key));
        TMemField* shown = Sibling(m_Properties, QLatin1String(key) + QStringLiteral(".DISPLAY"));
        if (raw && shown)
            SmsLimitFromRaw(*raw, *shown);
    }
}

void TModuleProperties::InitModulePropertiesMirror()
{
    m_Mirror.DisableControls();
    m_Mirror.Close();
    m_Mirror.Open();
    m_Mirror.Append();
    for (int index = 0; index < m_Properties.FieldCount(); ++index) {
        const TMemField* field = m_Properties.Field(index);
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
    return _table.FieldIndex(_key) >= 0 ? _table.FieldByName(_key) : nullptr;
}

bool TModuleProperties::Assign(TMemField* _field, const QVariant& _value, const QString& _sender)
{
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
    if (m_Hooks.ModuleReset)
        m_Hooks.ModuleReset(_withFollowedEvents);
    else
        InitModuleProperties();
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
    if (field->Tag() >= c_MarkLockedDerived)
        return refusal(Tr(Texts::PropertyLocked));
    if (auto refused = CheckPropertyValue(key, _text))
        return refused;
    const bool ownEdit = !m_Properties.Editing();
    if (ownEdit && !m_Properties.Edit())
        return refusal(Tr(Texts::PropertyNotStored).arg(m_Properties.LastError()));
    m_HandlerError.clear();
    const bool stored = _text.isEmpty() ? field->Clear() : field->SetAsString(_text);
    const QString failure = !stored ? m_Properties.LastError() : m_HandlerError;
    if (!failure.isEmpty()) {
        Log(ltError, c_Sender, key + QStringLiteral(": ") + failure);
        if (ownEdit)
            m_Properties.Cancel();
        return refusal(Tr(Texts::PropertyNotStored).arg(failure));
    }
    std::optional<QString> result;
    const int receiver = ReceiverOfKey(key);
    if (receiver > 0 && key.startsWith(ReceiverKey(receiver, QStringLiteral("LFQ"))))
        result = ApplyLifeSignRule(receiver);
    if (ownEdit)
        m_Properties.Post();
    return result;
}

std::optional<QString> TModuleProperties::ApplyLifeSignRule(int _receiver)
{
    const auto field = [this, _receiver](const char* _name) {
        return Sibling(m_Properties, ReceiverKey(_receiver, QLatin1String(_name)));
    };
    TMemField* force = field("FORCE");
    TMemField* shown = field("LFQ.DISPLAY");
    TMemField* unit = field("LFQ.ME");
    TMemField* protocol = field("PROTO");
    if (!force || !shown || !unit || !protocol || force->AsInteger() != 1)
        return std::nullopt;
    const TLifeSignVerdict verdict
        = CheckLifeSignPeriod(shown->AsFloat(), GetRateForLS(unit->AsInteger()), protocol->AsString());
    if (verdict.Accepted)
        return std::nullopt;
    const bool ownEdit = !m_Properties.Editing();
    if (ownEdit)
        m_Properties.Edit();
    Assign(unit, verdict.Unit, c_Sender);
    Assign(shown, verdict.Display, c_Sender);
    if (ownEdit)
        m_Properties.Post();
    return ReceiverKey(_receiver, QStringLiteral("LFQ")) + QStringLiteral(": ") + verdict.Message;
}
