#pragma once

#include "engine/configurationtables.h"
#include "model/properties/moduleproperties.h"
#include "model/settings/settings.h"

// A whole configuration (the properties record and the eight tables) of its
// own, apart from the one the window shows: an archive is loaded into it and
// checked before anything live changes, and two configurations can be
// compared. Its settings record is private too and says IMPORT, so that the
// change handlers treat loaded values as an archive's. Lives in the GUI thread.
class TDetachedConfiguration
{
public:
    TDetachedConfiguration();
    ~TDetachedConfiguration();
    TDetachedConfiguration(const TDetachedConfiguration&) = delete;
    TDetachedConfiguration& operator=(const TDetachedConfiguration&) = delete;

    TModuleProperties& Properties() { return m_Properties; }
    TMemTable& PropertiesTable() { return m_Properties.Properties(); }
    TConfigurationTables& Tables() { return m_Tables; }
    TMemTable& SettingsTable() { return m_Settings.Table(); }

private:
    TSettings m_Settings;
    TModuleProperties m_Properties;
    TConfigurationTables m_Tables;
};
