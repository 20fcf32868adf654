#pragma once

#include "model/cidlist/cidlist.h"
#include "model/events/dminevents.h"
#include "model/events/dmserviceevents.h"
#include "model/events/dmtamevents.h"
#include "model/inputs/inputlookups.h"
#include "model/inputs/inputs.h"
#include "model/schemas/shemas.h"
#include "model/tables/mirroredtable.h"
#include "model/tables/nameregister.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The module tables a whole configuration read or write carries: the notification schemas, the
// inputs and the three event tables each with its operation table. The driver, the command-line
// tool and their tests reach them only through this class and the TMirroredTable interface, so the
// tables themselves can be the data modules' own without the driver noticing.
//
// Lives in the GUI thread.
class TConfigurationTables
{
public:
    TConfigurationTables();
    ~TConfigurationTables();
    TConfigurationTables(const TConfigurationTables&) = delete;
    TConfigurationTables& operator=(const TConfigurationTables&) = delete;

    TShemas& Shemas() { return *m_Shemas; }
    TInputs& Inputs() { return *m_Inputs; }
    TdmInEvents& InEvents() { return *m_InEvents; }
    TdmTamEvents& TamEvents() { return *m_TamEvents; }
    TdmServiceEvents& ServiceEvents() { return *m_ServiceEvents; }
    TInputLookups& InputLookups() { return m_InputLookups; }
    TCidList& CidList() { return m_CidList; }
    // The name index the edit dialogs check a name against (one table at a time).
    TNameRegister& Names() { return m_Names; }
    // The captions of every lookup and calculated column in the language in use.
    void Localize();
    // Input, tamper and service events: the order a schema's use is asked in.
    QList<TdmBase*> EventModules() const;
    // Whether an operation of any event names the schema.
    bool IsUsedShema(const QString& _name) const;

    // The module names of the tables, in the read order (what Table answers and ReadOrder holds).
    static QStringList ModuleTableNames();
    // By module table name ("EVSCH", "INCF", "INEV", ...); nullptr for another name.
    TMirroredTable* Table(const QString& _moduleTable) const;
    // EVSCH, INCF, INEV, INEVEX, SRVEV, SRVEVEX, TAMEV, TAMEVEX: the order of the read steps.
    const QList<TMirroredTable*>& ReadOrder() const { return m_ReadOrder; }
    // EVSCH, INEV, INEVEX, SRVEV, SRVEVEX, TAMEV, TAMEVEX, INCF: the order of the write steps (the
    // properties go between the schemas and the input events).
    const QList<TMirroredTable*>& WriteOrder() const { return m_WriteOrder; }
    // The order a successful write clears the record statuses in.
    const QList<TMirroredTable*>& ResetOrder() const { return m_ResetOrder; }
    // The operation table of an event table; nullptr for any other table.
    TMirroredTable* OperationTableOf(const TMirroredTable& _eventTable) const;

    // Empties every table.
    void InitAll();
    // After a read: every row whose identifier repeats an earlier row's is logged. Returns how many;
    // nothing is marked or removed.
    int LogDuplicateIdentifiers() const;

private:
    std::unique_ptr<TShemas> m_Shemas;
    std::unique_ptr<TInputs> m_Inputs;
    std::unique_ptr<TdmInEvents> m_InEvents;
    std::unique_ptr<TdmTamEvents> m_TamEvents;
    std::unique_ptr<TdmServiceEvents> m_ServiceEvents;
    QList<TMirroredTable*> m_Tables;
    TInputLookups m_InputLookups;
    TCidList m_CidList;
    TNameRegister m_Names;
    QList<TMirroredTable*> m_ReadOrder;
    QList<TMirroredTable*> m_WriteOrder;
    QList<TMirroredTable*> m_ResetOrder;
};
