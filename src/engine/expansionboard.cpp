/*
 * Makes the tables follow the expansion board switch and reports the record counts it changed. Off
 * removes extension events from the input and tamper event modules. On fills the inputs to the
 * full count, then fills both event modules. Each count is the difference in stored records
 * measured around the fill.
 */
#include "engine/expansionboard.h"

#include "common/memtable.h"
#include "engine/configurationtables.h"

namespace {

int StoredRows(TdmBase& _events)
{
    return _events.EventTable().Table().TotalRecordCount();
}

} // namespace

TExpansionBoardChange ApplyExpansionBoard(TConfigurationTables& _tables, bool _enabled)
{
    TExpansionBoardChange change;
    TdmInputEventBase* const modules[] = { &_tables.InEvents(), &_tables.TamEvents() };
    if (!_enabled) {
        for (TdmInputEventBase* events : modules)
            change.EventsRemoved += events->RemoveExtensionEvents();
        return change;
    }
    TMemTable& inputs = _tables.Inputs().Table();
    // An inactive or empty input table means nothing is filled, and all counts stay 0.
    if (!inputs.Active() || inputs.IsEmpty())
        return change;
    const int inputsBefore = inputs.TotalRecordCount();
    _tables.Inputs().FillInputs(TInputs::AllInputCount);
    change.InputsAdded = inputs.TotalRecordCount() - inputsBefore;
    for (TdmInputEventBase* events : modules) {
        const int before = StoredRows(*events);
        events->FillEvents(true);
        change.EventsAdded += StoredRows(*events) - before;
    }
    return change;
}
