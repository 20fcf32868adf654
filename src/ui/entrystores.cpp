/*
 * Turns an editor's text into a stored value plus a TStoreResult for the caller to show. Property
 * entries pass CheckPropertyValue before SetPropertyValue; setting entries go straight into a
 * TMemField of the settings table. A default-constructed result means stored with nothing to
 * report, and Refused carries an error text.
 */
#include "ui/entrystores.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"

TStoreResult StorePropertyEntry(TModuleProperties& _properties, const QString& _key, const QString& _text)
{
    // A value the rules refuse never reaches the record.
    if (auto refused = CheckPropertyValue(_key, _text))
        return TStoreResult::Refused(mtError, *refused);
    const std::optional<QString> message = _properties.SetPropertyValue(_key, _text);
    if (!message)
        return {};
    // The only message after a value that passed its rules is the life-signal correction of the
    // receiver's period, which was stored at its bound.
    const int receiver = ReceiverOfKey(_key);
    // The correction message starts with the receiver's LFQ key followed by ": ", and only the
    // text after that prefix is returned. A key that belongs to no receiver (0 or less) is never
    // read as this case.
    const QString period = ReceiverKey(receiver, QStringLiteral("LFQ")) + QStringLiteral(": ");
    if (receiver > 0 && message->startsWith(period))
        return { true, mtInformation, message->mid(period.size()) };
    return TStoreResult::Refused(mtError, *message);
}

TStoreResult StoreSettingEntry(TMemTable& _settings, const QString& _field, const QString& _text)
{
    TMemField* field = _settings.FieldIndex(_field) >= 0 ? _settings.FieldByName(_field) : nullptr;
    if (!field)
        return TStoreResult::Refused(mtError, _field + QStringLiteral(": ") + _settings.LastError());
    // The record is put into edit state only when it is not already editing, and it is left in
    // that state for later entries.
    if (!_settings.Editing() && !_settings.Edit())
        return TStoreResult::Refused(mtError, _field + QStringLiteral(": ") + _settings.LastError());
    const bool stored = _text.isEmpty() ? field->Clear() : field->SetAsString(_text);
    if (!stored)
        return TStoreResult::Refused(mtError, _field + QStringLiteral(": ") + _settings.LastError());
    return {};
}

TFieldBinder* NewSettingsBinder(TMemTable& _settings, QObject* _parent)
{
    return new TFieldBinder(
        _settings,
        [&_settings](const QString& _field, const QString& _text) {
            // The lambda holds a reference, so the settings table must outlive the binder.
            return StoreSettingEntry(_settings, _field, _text);
        },
        _parent);
}
