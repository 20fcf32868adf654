#pragma once

#include "ui/fieldbinder.h"

class TMemTable;
class TModuleProperties;

// An editor's entry into a module property, after the property's value rules; the change handlers
// follow. A life-signal period outside its bounds is stored at the nearest bound and reported as
// an information.
TStoreResult StorePropertyEntry(TModuleProperties& _properties, const QString& _key, const QString& _text);

// An editor's entry into a field of the settings record (kept in edit state); an empty entry
// empties the field.
TStoreResult StoreSettingEntry(TMemTable& _settings, const QString& _field, const QString& _text);

// A binder whose editors store into the settings record through StoreSettingEntry.
TFieldBinder* NewSettingsBinder(TMemTable& _settings, QObject* _parent);
