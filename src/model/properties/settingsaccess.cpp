/*
 * Reads and writes the settings record by field name. A field the record lacks reads as false or
 * 0, and a failed write is logged with the table's last error. The operation-status helpers step
 * that counter up or reset it through the same path.
 */
#include "model/properties/settingsaccess.h"

#include "common/memtable.h"
#include "core/logger.h"

namespace {

const TMemField* FieldOf(const TMemTable& _settings, const QString& _name)
{
    // The index check comes first so that a missing name gives null rather than calling
    // FieldByName on it.
    return _settings.FieldIndex(_name) >= 0 ? _settings.FieldByName(_name) : nullptr;
}

} // namespace

bool SettingBool(const TMemTable& _settings, const QString& _name)
{
    const TMemField* field = FieldOf(_settings, _name);
    return field && field->AsBoolean();
}

int SettingInt(const TMemTable& _settings, const QString& _name)
{
    const TMemField* field = FieldOf(_settings, _name);
    return field ? field->AsInteger() : 0;
}

bool SetSetting(TMemTable& _settings, const QString& _name, const QVariant& _value)
{
    // Edit is called only when the record is not already editing, and the value is set only once
    // edit state is reached. A failure at either step is logged and reported as false.
    const bool stored = (_settings.Editing() || _settings.Edit()) && _settings.SetFieldValue(_name, _value);
    if (!stored)
        Log(ltError, QStringLiteral("SetSetting (dmMain)"),
            _name + QStringLiteral(": ") + _settings.LastError());
    return stored;
}

void StepOperationStatus(TMemTable& _settings)
{
    // A missing status field reads 0, so the write of 1 is attempted, fails and is logged.
    SetSetting(_settings, Settings::ReadWriteOperationStatus,
        SettingInt(_settings, Settings::ReadWriteOperationStatus) + 1);
}

void ResetOperationStatus(TMemTable& _settings)
{
    SetSetting(_settings, Settings::ReadWriteOperationStatus, 0);
}
