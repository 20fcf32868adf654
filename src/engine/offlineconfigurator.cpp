/*
 * Builds a default configuration without a module, replacing what the tool held. It fixes the
 * identity to one module type, clears the import flag and the previous data, then initializes the
 * schemas and inputs and fills the input, tamper and service events in that order. Each event
 * table is moved to its first record. The live row counts are logged and returned.
 */
#include "engine/offlineconfigurator.h"

#include "common/memtable.h"
#include "common/version.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"

namespace {

const QString c_ModuleType = QStringLiteral("Veridan");

int LiveRows(TMirroredTable& _table)
{
    return _table.LiveCount();
}

} // namespace

TOfflineConfiguration RunOfflineConfigurator(TdmMain& _main, TConnectionManager* _connectionManager)
{
    if (_connectionManager)
        _connectionManager->SetConnectedModuleType(c_ModuleType);
    TModuleIdentity& identity = _main.Identity();
    identity.SetModuleType(c_ModuleType, TBuildVersion::Major());
    identity.SetStandardVersion();
    identity.SetModemVersion();

    // Nothing of a previous module or import may survive into the new configuration.
    _main.SetSetting(QStringLiteral("IMPORT"), false);
    _main.ResetReadWriteOperationStatus();
    _main.ResetModuleData(false);

    TConfigurationTables& tables = _main.ConfigurationTables();
    tables.Shemas().InitShemas(false);
    tables.Shemas().Localize();
    tables.Inputs().InitInputs();
    // Only the module's own input count is filled here, not the full count the expansion board
    // uses.
    tables.Inputs().FillInputs(TInputs::OwnInputCount);
    tables.InEvents().FillInEvents(false);
    tables.TamEvents().FillTamEvents(false);
    tables.ServiceEvents().FillServiceEvents();
    for (TdmBase* events : tables.EventModules())
        events->EventTable().Table().First();

    TOfflineConfiguration result;
    result.Shemas = LiveRows(tables.Shemas());
    result.Inputs = LiveRows(tables.Inputs());
    result.InEvents = LiveRows(tables.InEvents().EventTable());
    result.TamEvents = LiveRows(tables.TamEvents().EventTable());
    result.ServiceEvents = LiveRows(tables.ServiceEvents().EventTable());
    Log(ltInfo, QStringLiteral("Configurator (dmMain)"),
        QStringLiteral(
            "Offline configuration: %1 schemas, %2 inputs, %3 input, %4 tamper and %5 service events")
            .arg(result.Shemas)
            .arg(result.Inputs)
            .arg(result.InEvents)
            .arg(result.TamEvents)
            .arg(result.ServiceEvents));
    return result;
}
