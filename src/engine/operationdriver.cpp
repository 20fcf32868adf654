#include "engine/operationdriver.h"

#include "core/logger.h"
#include "protocol/dataslot.h"
#include "engine/dmmain.h"

#include <QThread>

namespace {

const QString c_Type = QStringLiteral("READ_WRITE_OPERATION_TYPE");
const QString c_Status = QStringLiteral("READ_WRITE_OPERATION_STATUS");
const QString c_PostOp = QStringLiteral("READ_WRITE_OPERATION_POST_OP");
const QString c_Import = QStringLiteral("IMPORT");

// Read steps (odd statuses) after the properties: schemas, inputs, the event tables. Not built yet.
constexpr int c_FirstTableReadStep = 3;
// Write steps: 1 empties the module's tables after an import, 3 writes the schemas (not built),
// 5 the properties, 7 to 19 the event tables and the inputs (not built).
constexpr int c_WriteSchemasStep = 3;
constexpr int c_WritePropertiesStep = 5;
constexpr int c_FirstTableWriteStep = 7;

} // namespace

TOperationDriver::TOperationDriver(TdmMain& _dmMain, QObject* _parent)
    : QObject(_parent)
    , m_DmMain(_dmMain)
{
    m_Timer.setInterval(c_Interval);
    connect(&m_Timer, &QTimer::timeout, this, &TOperationDriver::Tick);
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

void TOperationDriver::StartRead(bool _followAfter)
{
    if (m_Host.SwitchOffBusySensitiveActions)
        m_Host.SwitchOffBusySensitiveActions();
    m_DmMain.SetSetting(c_Type, c_TypeRead);
    SetStatus(1);
    m_DmMain.SetSetting(c_Import, false);
    if (_followAfter)
        m_DmMain.SetSetting(c_PostOp, 1);
    m_Timer.start();
}

void TOperationDriver::StartWrite()
{
    if (m_Host.SwitchOffBusySensitiveActions)
        m_Host.SwitchOffBusySensitiveActions();
    m_DmMain.SetSetting(c_Type, c_TypeWrite);
    SetStatus(1);
    m_Timer.start();
}

void TOperationDriver::Tick()
{
    m_Timer.stop();
    m_OnReadWriteData = true;
    m_DmMain.Properties().SetOnReadWriteData(true);
    const int type = Type();
    const int status = Status();
    if (type == c_TypeRead)
        DispatchRead(status);
    else if (type == c_TypeWrite)
        DispatchWrite(status);

    const bool ended = type != c_TypeNone && Status() == 0;
    if (ended) {
        m_DmMain.SetSetting(c_Type, c_TypeNone);
        m_DmMain.SetSetting(c_Import, false);
        if (m_Host.SwitchOnBusySensitiveActions)
            m_Host.SwitchOnBusySensitiveActions();
    }
    const bool running = Status() != 0;
    if (running)
        m_Timer.start();
    m_OnReadWriteData = running;
    m_DmMain.Properties().SetOnReadWriteData(running);
    if (!running && m_Host.Refresh)
        m_Host.Refresh();
    if (ended)
        Q_EMIT OperationEnded();
}

void TOperationDriver::DispatchRead(int _status)
{
    if (_status == 1) {
        m_DmMain.InitBeforeRead();
        m_DmMain.Properties().ReadModuleProperties();
    } else if (_status >= c_FirstTableReadStep && _status % 2 == 1) {
        // The tables are read by later steps, which are not built: the properties are the read.
        m_DmMain.SuccessReadOperationStatusCallback();
    }
}

void TOperationDriver::DispatchWrite(int _status)
{
    if (_status == 1) {
        ResetTables();
    } else if (_status == c_WriteSchemasStep) {
        SetStatus(c_WritePropertiesStep);
    } else if (_status == c_WritePropertiesStep) {
        m_DmMain.Properties().WriteModuleProperties();
    } else if (_status >= c_FirstTableWriteStep && _status % 2 == 1) {
        m_DmMain.SuccessWriteOperationStatusCallback();
    }
}

void TOperationDriver::ResetTables()
{
    SetStatus(Status() + 1);
    if (!m_DmMain.SettingBool(c_Import)) {
        SetStatus(Status() + 1);
        return;
    }
    TDataSlot* slot = g_DataSlot;
    if (!slot) {
        Log(ltError, QStringLiteral("ResetTables (frmMain)"), QStringLiteral("There is no data worker"));
        m_DmMain.ResetOperationStatusCallback();
        return;
    }
    TJob job;
    job.JobType = jtReset;
    job.Todo = QStringLiteral("INCF;EVSCH;INEV;INEVEX;SRVEV;SRVEVEX;TAMEV;TAMEVEX");
    job.CallbackProcedure = [this] { m_DmMain.StepOperationStatusCallback(); };
    job.CallbackProcedureCaseOfFailure = [this] { m_DmMain.ResetOperationStatusCallback(); };
    while (!slot->CreateJob(job))
        QThread::msleep(10);
}
