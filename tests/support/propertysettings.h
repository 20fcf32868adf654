#pragma once

#include "common/memtable.h"
#include "model/properties/settingsaccess.h"

#include <memory>

// The fields of the settings record the properties read and write, in edit state as the main data
// module keeps it.
inline std::unique_ptr<TMemTable> MakeSettings()
{
    auto settings = std::make_unique<TMemTable>(QStringLiteral("mdSettings"));
    for (const QString& name :
        { Settings::Import, Settings::OnFactoryReset, Settings::EnableWrite, Settings::EventsFollow })
        settings->AddField(name, ftBoolean);
    settings->AddField(Settings::ReadWriteOperationStatus, ftInteger);
    settings->Open();
    settings->Append();
    for (const QString& name :
        { Settings::Import, Settings::OnFactoryReset, Settings::EnableWrite, Settings::EventsFollow })
        settings->SetFieldValue(name, false);
    settings->SetFieldValue(Settings::ReadWriteOperationStatus, 0);
    settings->Post();
    settings->Edit();
    return settings;
}
