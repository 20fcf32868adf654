// The table steps of the read and the write.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "protocol/dataslot.h"

namespace {

const QString c_Import = QStringLiteral("IMPORT");

// The read steps 3, 5, ... 17 take the tables in TConfigurationTables' read order.
QString ReadProgressText(const QString& _moduleTable)
{
    // EVSCH and INCF share the schema text. Any table not listed falls back to the
    // extension-events text.
    if (_moduleTable == u"EVSCH" || _moduleTable == u"INCF")
        return Tr(Texts::SelectShemas);
    if (_moduleTable == u"INEV")
        return Tr(Texts::SelectInevs);
    if (_moduleTable == u"SRVEV")
        return Tr(Texts::SelectSrvEvents);
    if (_moduleTable == u"TAMEV")
        return Tr(Texts::SelectTamEvs);
    return Tr(Texts::SelectEvex);
}

QString WriteProgressText(const QString& _moduleTable)
{
    // INCF is not listed, so it falls back to the inputs text, as any unlisted table does.
    const struct
    {
        const char16_t* Table;
        const TLocalizedText& Text;
    } texts[] = { { u"EVSCH", Texts::AddAndModShemas }, { u"INEV", Texts::WriteInEvents },
        { u"INEVEX", Texts::WriteInEventsEvex }, { u"SRVEV", Texts::WriteServiceEvents },
        { u"SRVEVEX", Texts::WriteServiceEventsEvex }, { u"TAMEV", Texts::WriteTamEvents },
        { u"TAMEVEX", Texts::WriteTamEventsEvex } };
    for (const auto& text : texts)
        if (_moduleTable == QStringView(text.Table))
            return Tr(text.Text);
    return Tr(Texts::WriteInputs);
}

// The write step of a table: 3 the schemas, 7 to 19 the event tables and the inputs (5 is the
// properties'). -1 for a step that writes no table.
int WriteOrderIndex(int _status)
{
    // Examples: 3 gives 0, 7 gives 1, 9 gives 2 and 19 gives 7; 5 and 21 give -1. WriteOrder
    // entries 1 to 7 are therefore written from step 7 onward.
    if (_status == 3)
        return 0;
    if (_status >= 7 && _status <= 19)
        return (_status - 7) / 2 + 1;
    return -1;
}

} // namespace

void TOperationDriver::SetDataSlot(TDataSlot* _slot)
{
    m_Slot = _slot;
    m_DmMain.Properties().SetDataSlot(_slot);
}

TOperationDriver::TWritePreview TOperationDriver::PreviewWrite() const
{
    TWritePreview preview;
    // The import flag is read once and passed to every BuildTodo of this preview.
    const bool import = m_DmMain.SettingBool(c_Import);
    const TConfigurationTables& tables = m_DmMain.ConfigurationTables();
    const auto add = [&](const TMirroredTable& _table, TWriteMode _mode) {
        TTableTodo todo = _table.BuildTodo(_mode, import);
        if (todo.Refusal && !preview.Refusal)
            preview.Refusal = todo.Refusal;
        // A table with no lines is left out, except in wmAll mode. As a result every write-order
        // table appears, even when it would send nothing.
        if (!todo.Lines.isEmpty() || _mode == wmAll)
            preview.Tables.append({ _table.ModuleTable(), std::move(todo) });
    };
    // In the order the steps send them: an event's operations are deleted before the event.
    QList<const TMirroredTable*> operationTables;
    for (const TMirroredTable* table : tables.WriteOrder()) {
        if (operationTables.contains(table)) {
            add(*table, wnNewAndMod);
            continue;
        }
        if (const TMirroredTable* operations = tables.OperationTableOf(*table)) {
            operationTables.append(operations);
            add(*operations, wmDelete);
        }
        add(*table, wmAll);
    }
    // On any refusal the list is emptied, so the caller sees only the first refusal.
    if (preview.Refusal)
        preview.Tables.clear();
    return preview;
}

void TOperationDriver::ReadTable(int _status)
{
    const QList<TMirroredTable*>& tables = m_DmMain.ConfigurationTables().ReadOrder();
    // Status 3 reads table 0, status 5 table 1, status 17 table 7. An index past the end submits
    // nothing and leaves the status as it is.
    const int index = (_status - 3) / 2;
    if (index >= tables.size())
        return;
    TMirroredTable* table = tables.at(index);
    const bool last = index == tables.size() - 1;
    TDataSlot* slot = Slot();
    // The status moves to the even "running" value before the slot check. Without a slot, the
    // whole operation is reset instead.
    SetStatus(_status + 1);
    if (!slot) {
        Log(ltError, QStringLiteral("Read%1 (dmMain)").arg(table->ModuleTable()),
            QStringLiteral("There is no data worker"));
        m_DmMain.ResetReadWriteOperationStatus();
        return;
    }
    TJob job;
    job.JobType = jtSelect;
    job.Table = table->ModuleTable();
    job.ProgressbarText = ReadProgressText(table->ModuleTable());
    job.CallbackProcedure = [this, table, last, slot] {
        // A true result from StoreSelectResult is treated as failure: the read fails, and the
        // status is not stepped.
        if (table->StoreSelectResult(slot->ResultText())) {
            m_DmMain.ReadOperationFailed();
            return;
        }
        // The last table ends the read through the success callback; any other table steps the
        // status on to the next read step.
        if (last)
            m_DmMain.SuccessReadOperationStatusCallback();
        else
            m_DmMain.StepOperationStatusCallback();
    };
    job.CallbackProcedureCaseOfFailure = [this] { m_DmMain.ResetReadWriteOperationStatus(); };
    m_Submitted = slot->Submit(job);
}

void TOperationDriver::WriteTableStep(int _status)
{
    const TConfigurationTables& tables = m_DmMain.ConfigurationTables();
    const int index = WriteOrderIndex(_status);
    // A step outside the write order submits nothing and leaves the status unchanged.
    if (index < 0 || index >= tables.WriteOrder().size())
        return;
    TMirroredTable& table = *tables.WriteOrder().at(index);
    // An event's operations go before the event itself: the module keeps no operation of an event
    // it no longer has. The status stays, so once they are sent this step runs again and finds none.
    if (TMirroredTable* operations = tables.OperationTableOf(table)) {
        const TTableTodo deletes = operations->BuildTodo(wmDelete, m_DmMain.SettingBool(c_Import));
        if (!deletes.Lines.isEmpty() || deletes.Refusal) {
            SubmitTableWrite(*operations, wmDelete, WriteProgressText(operations->ModuleTable()), [] {});
            return;
        }
    }
    // The status advances only when the table itself is submitted, not when its operation deletes
    // are.
    SetStatus(_status + 1);
    const bool last = index == tables.WriteOrder().size() - 1;
    SubmitTableWrite(table, wmAll, WriteProgressText(table.ModuleTable()), [this, last] {
        if (last)
            m_DmMain.SuccessWriteOperationStatusCallback();
        else
            m_DmMain.StepOperationStatusCallback();
    });
}

void TOperationDriver::SubmitTableWrite(
    TMirroredTable& _table, TWriteMode _mode, const QString& _progressText, std::function<void()> _succeeded)
{
    const QString sender = QStringLiteral("WriteMemdata (dmBase)");
    auto todo = std::make_shared<TTableTodo>(_table.BuildTodo(_mode, m_DmMain.SettingBool(c_Import)));
    if (todo->Refusal) {
        Log(ltError, sender, *todo->Refusal);
        m_DmMain.ShowMessage(mtError, *todo->Refusal);
        m_DmMain.ResetOperationStatusCallback();
        return;
    }
    TDataSlot* slot = Slot();
    if (!slot) {
        Log(ltError, sender, QStringLiteral("There is no data worker"));
        m_DmMain.ResetOperationStatusCallback();
        return;
    }
    TMirroredTable* table = &_table;
    // The callbacks run on this thread after Submit has returned, so the handle is known by then.
    auto handle = std::make_shared<std::weak_ptr<TJobHandle>>();
    TJob job;
    job.JobType = jtMultiTodo;
    job.Direction = odWrite;
    job.Table = _table.ModuleTable();
    job.Todo = todo->Todo;
    job.ProgressbarText = _progressText;
    job.CallbackProcedure = [table, todo, succeeded = std::move(_succeeded)] {
        // On success every line counts as applied. On failure only ItemsDone count, or none if the
        // handle has already expired.
        table->ApplyWrittenItems(*todo, int(todo->Lines.size()));
        succeeded();
    };
    job.CallbackProcedureCaseOfFailure = [this, table, todo, handle] {
        // What reached the module is not sent again by the next write.
        const TJobHandle::TPtr ended = handle->lock();
        table->ApplyWrittenItems(*todo, ended ? ended->ItemsDone() : 0);
        m_DmMain.ResetOperationStatusCallback();
    };
    m_Submitted = slot->Submit(job);
    *handle = m_Submitted;
}
