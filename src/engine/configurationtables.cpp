/*
 * Owns the configuration's module tables: the schemas, the inputs, and the input, tamper and
 * service event modules, each with an event and an operation table. The constructor links them:
 * both input-based event modules read the inputs table, the schemas ask the event modules whether
 * a schema is in use, and each event module refills the shared name register through a preparer.
 * It then fixes three orders of the same eight tables for reading, writing and resetting. Lookups
 * by module name or by event table walk these lists in order.
 */
#include "engine/configurationtables.h"

#include "common/memtable.h"

TConfigurationTables::TConfigurationTables()
    : m_Shemas(std::make_unique<TShemas>())
    , m_Inputs(std::make_unique<TInputs>())
    , m_InEvents(std::make_unique<TdmInEvents>(m_Inputs->Table()))
    , m_TamEvents(std::make_unique<TdmTamEvents>(m_Inputs->Table()))
    , m_ServiceEvents(std::make_unique<TdmServiceEvents>())
{
    // The lambda keeps `this`; copying is deleted, so it stays valid for as long as this object
    // owns m_Shemas.
    m_Shemas->IsUsed = [this](const QString& _name) { return IsUsedShema(_name); };
    m_ReadOrder = { m_Shemas.get(), m_Inputs.get(), &m_InEvents->EventTable(), &m_InEvents->OperationTable(),
        &m_ServiceEvents->EventTable(), &m_ServiceEvents->OperationTable(), &m_TamEvents->EventTable(),
        &m_TamEvents->OperationTable() };
    // m_Tables copies the read order, so Table and InitAll walk the tables in the order
    // ModuleTableNames lists them.
    m_Tables = m_ReadOrder;
    m_WriteOrder = { m_Shemas.get(), &m_InEvents->EventTable(), &m_InEvents->OperationTable(),
        &m_ServiceEvents->EventTable(), &m_ServiceEvents->OperationTable(), &m_TamEvents->EventTable(),
        &m_TamEvents->OperationTable(), m_Inputs.get() };
    m_ResetOrder = { m_Shemas.get(), m_Inputs.get(), &m_InEvents->EventTable(), &m_InEvents->OperationTable(),
        &m_TamEvents->EventTable(), &m_TamEvents->OperationTable(), &m_ServiceEvents->EventTable(),
        &m_ServiceEvents->OperationTable() };
    // This empties every table, so it must run after m_Tables is filled and before the built-in
    // schemas are seeded.
    InitAll();
    for (TdmBase* events : EventModules())
        events->SetNamePreparer([this](TMemTable& _table, const QString& _nameField) {
            // The register is cleared first, so it holds the names of only the table being edited.
            m_Names.ClearNames();
            m_Names.InitNames(_table, _nameField);
        });
    // Without a module the built-in schemas are there to start from.
    m_Shemas->InitShemas(false);
    m_Shemas->InitChannelTypes();
    m_Shemas->InitChannels();
}

TConfigurationTables::~TConfigurationTables() = default;

void TConfigurationTables::Localize()
{
    m_Shemas->Localize();
    m_InputLookups.Localize();
    for (TdmBase* events : EventModules())
        events->InitEventTypes();
    m_ServiceEvents->InitErrorTypes();
    // The CID list is localized only when its table is open.
    if (m_CidList.Table().Active())
        m_CidList.Localize();
}

QList<TdmBase*> TConfigurationTables::EventModules() const
{
    return { m_InEvents.get(), m_TamEvents.get(), m_ServiceEvents.get() };
}

bool TConfigurationTables::IsUsedShema(const QString& _name) const
{
    for (const TdmBase* events : EventModules())
        if (events->IsUsedShema(_name))
            return true;
    return false;
}

QStringList TConfigurationTables::ModuleTableNames()
{
    // Keep this in step with m_ReadOrder in the constructor.
    return { QStringLiteral("EVSCH"), QStringLiteral("INCF"), QStringLiteral("INEV"),
        QStringLiteral("INEVEX"), QStringLiteral("SRVEV"), QStringLiteral("SRVEVEX"), QStringLiteral("TAMEV"),
        QStringLiteral("TAMEVEX") };
}

TMirroredTable* TConfigurationTables::Table(const QString& _moduleTable) const
{
    // The first table with a matching name wins; an unknown name falls through to nullptr.
    for (TMirroredTable* table : m_Tables)
        if (table->ModuleTable() == _moduleTable)
            return table;
    return nullptr;
}

TMirroredTable* TConfigurationTables::OperationTableOf(const TMirroredTable& _eventTable) const
{
    for (TdmBase* events : EventModules())
        if (&events->EventTable() == &_eventTable)
            return &events->OperationTable();
    return nullptr;
}

void TConfigurationTables::InitAll()
{
    for (TMirroredTable* table : m_Tables)
        table->Init();
}

int TConfigurationTables::LogDuplicateIdentifiers() const
{
    int duplicates = 0;
    // The counts add up across modules; for example 2, 0 and 1 give 3.
    for (const TdmBase* events : EventModules())
        duplicates += events->CollectGarbage();
    return duplicates;
}
