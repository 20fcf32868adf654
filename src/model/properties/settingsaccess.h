#pragma once

#include <QString>
#include <QVariant>

class TMemTable;

// The settings record is built elsewhere; the properties reach its fields by name only. A field
// the record does not have reads as empty, and a write to it is logged and dropped.
namespace Settings {
inline const QString Import = QStringLiteral("IMPORT");
inline const QString ReadWriteOperationStatus = QStringLiteral("READ_WRITE_OPERATION_STATUS");
inline const QString OnFactoryReset = QStringLiteral("ON_FACTORY_RESET");
inline const QString EnableWrite = QStringLiteral("ENABLE_WRITE");
inline const QString EventsFollow = QStringLiteral("EVENTS_FOLLOW");
} // namespace Settings

bool SettingBool(const TMemTable& _settings, const QString& _name);
int SettingInt(const TMemTable& _settings, const QString& _name);
// Puts the record into edit state when it is not (the settings record is kept editing).
bool SetSetting(TMemTable& _settings, const QString& _name, const QVariant& _value);

// The read/write operation status steps of the operation driver.
void StepOperationStatus(TMemTable& _settings);
void ResetOperationStatus(TMemTable& _settings);
