#pragma once

#include "model/tables/mirroredtable.h"

#include <QList>
#include <QString>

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
    // After a read: every identifier that more than one row of a table holds is logged. Returns the
    // number of such identifiers; nothing is marked or removed.
    int LogDuplicateIdentifiers() const;

private:
    std::vector<std::unique_ptr<TMirroredTable>> m_Tables;
    QList<TMirroredTable*> m_ReadOrder;
    QList<TMirroredTable*> m_WriteOrder;
    QList<TMirroredTable*> m_ResetOrder;
};
