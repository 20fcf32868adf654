#include "engine/operationdriver.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "protocol/dataslot.h"

#include <QMetaObject>

#include <utility>

namespace {

const QString c_Type = QStringLiteral("READ_WRITE_OPERATION_TYPE");
const QString c_Status = QStringLiteral("READ_WRITE_OPERATION_STATUS");
const QString c_Import = QStringLiteral("IMPORT");

const QString c_PostOp = QStringLiteral("READ_WRITE_OPERATION_POST_OP");
// Write steps: 1 empties the module's tables after an import, 5 writes the properties; the other
// odd steps write the tables (operationdriver_tables.cpp).
constexpr int c_WritePropertiesStep = 5;

} // namespace

TOperationDriver::TOperationDriver(TdmMain& _dmMain, QObject* _parent)
    : QObject(_parent)
    , m_DmMain(_dmMain)
{ }

void TOperationDriver::Start()
{
    m_Stopped = false;
    Schedule();
}

void TOperationDriver::Stop()
{
    m_Stopped = true;
    if (m_Waiting)
        disconnect(m_Waiting.get(), nullptr, this, nullptr);
    m_Waiting.reset();
}

void TOperationDriver::Schedule()
{
    if (m_Scheduled || m_Stopped)
        return;
    m_Scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_Scheduled = false;
            if (!m_Stopped)
                Tick();
        },
        Qt::QueuedConnection);
}

void TOperationDriver::JobEnded(TJobOutcome _outcome, int _statusAtSubmit)
{
    m_Waiting.reset();
    // A cancelled job runs no callback, so nothing moved the status on: the operation ends here
    // rather than waiting for a job that will never come.
    if (_outcome != joSucceeded && Status() == _statusAtSubmit && Status() != 0)
        m_DmMain.ResetOperationStatusCallback();
    Schedule();
}

int TOperationDriver::Type() const
{
    return m_DmMain.SettingInt(c_Type);
}

int TOperationDriver::Status() const
{
    return m_DmMain.SettingInt(c_Status);
}

void TOperationDriver::SetStatus(int _status)
{
    m_DmMain.SetSetting(c_Status, _status);
}

TDataSlot* TOperationDriver::Slot() const
{
    return m_Slot ? m_Slot : g_DataSlot;
}

void TOperationDriver::StartRead(bool _followAfter)
{
    if (m_Host.SwitchOffBusySensitiveActions)
        m_Host.SwitchOffBusySensitiveActions();
    m_DmMain.SetOperationSucceeded(false);
    m_DmMain.SetSetting(c_Type, c_TypeRead);
    SetStatus(1);
    // IMPORT stays: a read that fails has not replaced the imported configuration in the module.
    if (_followAfter)
        m_DmMain.SetSetting(c_PostOp, 1);
    Schedule();
}

void TOperationDriver::StartWrite()
{
    if (m_Host.SwitchOffBusySensitiveActions)
        m_Host.SwitchOffBusySensitiveActions();
    // What the module holds now is kept before the write replaces it.
    m_DmMain.SaveAutomaticBackup(QStringLiteral("write"));
    m_DmMain.SetOperationSucceeded(false);
    m_DmMain.SetSetting(c_Type, c_TypeWrite);
    SetStatus(1);
    Schedule();
}

void TOperationDriver::Tick()
{
    if (m_Waiting)
        return; // the job's end schedules the next step
    m_OnReadWriteData = true;
    m_DmMain.Properties().SetOnReadWriteData(true);
    const int type = Type();
    const int status = Status();
    const TJobHandle::TPtr before = m_DmMain.Properties().LastJob();
    m_Submitted.reset();
    if (type == c_TypeRead)
        DispatchRead(status);
    else if (type == c_TypeWrite)
        DispatchWrite(status);
    TJobHandle::TPtr submitted = std::exchange(m_Submitted, nullptr);
    if (!submitted && m_DmMain.Properties().LastJob() != before)
        submitted = m_DmMain.Properties().LastJob();
    if (submitted && !submitted->IsEnded()) {
        m_Waiting = submitted;
        const int statusAtSubmit = Status();
        connect(submitted.get(), &TJobHandle::ended, this,
            [this, statusAtSubmit](TJobOutcome _outcome) { JobEnded(_outcome, statusAtSubmit); });
        Q_EMIT JobSubmitted(submitted);
    }

    const bool ended = type != c_TypeNone && Status() == 0;
    if (ended) {
        m_DmMain.SetSetting(c_Type, c_TypeNone);
        // IMPORT is cleared by the success steps alone: after a failed write the next one must
        // still empty the module's tables first.
        if (m_DmMain.SettingInt(c_PostOp) != -1)
            m_DmMain.SetSetting(c_PostOp, -1);
        if (m_Host.SwitchOnBusySensitiveActions)
            m_Host.SwitchOnBusySensitiveActions();
    }
    const bool running = Status() != 0;
    if (running && !m_Waiting)
        Schedule();
    m_OnReadWriteData = running;
    m_DmMain.Properties().SetOnReadWriteData(running);
    if (!running && m_Host.Refresh)
        m_Host.Refresh();
    if (ended) {
        Q_EMIT OperationEnded();
        Q_EMIT OperationFinished(type, m_DmMain.OperationSucceeded());
    }
}

void TOperationDriver::DispatchRead(int _status)
{
    if (_status == 1) {
        m_DmMain.InitBeforeRead();
        m_DmMain.Properties().ReadModuleProperties();
    } else if (_status >= 3 && _status % 2 == 1) {
        ReadTable(_status);
    }
}

void TOperationDriver::DispatchWrite(int _status)
{
    if (_status == 1) {
        // A value the module cannot take stops the write before its first request.
        const TWritePreview preview = PreviewWrite();
        if (preview.Refusal) {
            m_DmMain.ShowMessage(mtError, *preview.Refusal);
            m_DmMain.ResetOperationStatusCallback();
            return;
        }
        ResetTables();
    } else if (_status == c_WritePropertiesStep) {
        m_DmMain.Properties().WriteModuleProperties();
    } else if (_status >= 3 && _status % 2 == 1) {
        WriteTableStep(_status);
    }
}

void TOperationDriver::ResetTables()
{
    SetStatus(Status() + 1);
    if (!m_DmMain.SettingBool(c_Import)) {
        SetStatus(Status() + 1);
        return;
    }
    TDataSlot* slot = Slot();
    if (!slot) {
        Log(ltError, QStringLiteral("ResetTables (frmMain)"), QStringLiteral("There is no data worker"));
        m_DmMain.ResetOperationStatusCallback();
        return;
    }
    TJob job;
    job.JobType = jtReset;
    job.Todo = QStringLiteral("INCF;EVSCH;INEV;INEVEX;SRVEV;SRVEVEX;TAMEV;TAMEVEX");
    job.ProgressbarText = Tr(Texts::ResetTables);
    job.CallbackProcedure = [this] { m_DmMain.StepOperationStatusCallback(); };
    job.CallbackProcedureCaseOfFailure = [this] { m_DmMain.ResetOperationStatusCallback(); };
    m_Submitted = slot->Submit(job);
}
