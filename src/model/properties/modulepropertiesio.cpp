// Reading and writing the properties record, and the single commands the user sends.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "core/logsecretmask.h"
#include "files/memdatafile.h"
#include "model/properties/cfgreply.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"
#include "model/properties/propertywritetodo.h"
#include "model/properties/settingsaccess.h"
#include "model/properties/synctimestamp.h"
#include "protocol/dataslot.h"

#include <QRegularExpression>

namespace {

// Sender names for the log and for messages: read, write and single commands.
const QString c_ReadSender = QStringLiteral("RefreshModuleProperties (dmMain)");
const QString c_WriteSender = QStringLiteral("WriteModuleProperties (dmMain)");
const QString c_CommandSender = QStringLiteral("SendCommand (dmMain)");

} // namespace

// The object's own slot when one is set, otherwise the global g_DataSlot; both may be null.
TDataSlot* TModuleProperties::Slot() const
{
    return m_Slot ? m_Slot : g_DataSlot;
}

// Returns false only when there is no slot; otherwise the job goes to the worker and its handle is
// kept in m_LastJob.
bool TModuleProperties::SubmitJob(const TJob& _job)
{
    TDataSlot* slot = Slot();
    if (!slot) {
        Log(ltError, QStringLiteral("SubmitJob (dmMain)"), QStringLiteral("There is no data worker"));
        return false;
    }
    // The worker queues it behind any job still running; nothing here waits.
    m_LastJob = slot->Submit(_job);
    return true;
}

// Steps the operation status before submitting. The success callback stores the reply, and both
// the failure callback and a refused submission reset the status.
bool TModuleProperties::ReadModuleProperties()
{
    StepOperationStatus(m_Settings);
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    job.ProgressbarText = Tr(Texts::ReadProperties);
    job.CallbackProcedure = [this] { RefreshModuleProperties(); };
    job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatus(m_Settings); };
    if (SubmitJob(job))
        return true;
    ResetOperationStatus(m_Settings);
    return false;
}

// With no slot the reply is parsed from an empty string.
void TModuleProperties::RefreshModuleProperties()
{
    TDataSlot* slot = Slot();
    StoreReadReply(slot ? slot->ResultText() : QString());
}

// Parses the reply, logs malformed rows with secrets masked, and stores each value in the one
// record inside a single edit. Controls stay disabled meanwhile. m_HandlerError is cleared so that
// an error a handler records during this pass ends the read.
bool TModuleProperties::StoreReadReply(const QString& _result)
{
    const TCfgReply reply = ParseCfgReply(_result);
    for (const QString& row : reply.MalformedRows)
        Log(ltWarning, c_ReadSender,
            QStringLiteral("Row without group or values skipped: ") + MaskLogSecrets(row));

    m_Properties.DisableControls();
    // Values from the module choose their units, whoever asked for them.
    const bool onReadWriteData = m_OnReadWriteData;
    m_OnReadWriteData = true;
    m_HandlerError.clear();
    QString failure;
    if (!m_Properties.Editing() && !m_Properties.Edit())
        failure = m_Properties.LastError();
    // The loop ends at the first failure: a field that rejects its value, or a handler that
    // recorded an error. Keys the record does not hold are skipped.
    for (size_t i = 0; i < reply.Values.size() && failure.isEmpty(); ++i) {
        const TCfgValue& value = reply.Values[i];
        const int index = m_Properties.FieldIndex(value.Key);
        if (index < 0)
            continue;
        TMemField* field = m_Properties.Field(index);
        // Locked properties and their displays keep the module's fixed values.
        if (field->Tag() >= c_MarkLockedDerived)
            continue;
        // An empty value clears the field instead of storing an empty string.
        const bool stored = value.Value.isEmpty() ? field->Clear() : field->SetAsString(value.Value);
        failure = !stored ? m_Properties.LastError() : m_HandlerError;
    }
    // Restored before Post, so handlers fired by the post already see the caller's mode.
    m_OnReadWriteData = onReadWriteData;
    if (failure.isEmpty() && !m_Properties.Post())
        failure = m_Properties.LastError();

    // Success marks the record as holding a configuration, steps the status, refreshes the mirror
    // and calls the hook. Failure cancels the edit and resets everything through
    // ReadOperationFailed.
    const bool succeeded = failure.isEmpty();
    if (succeeded) {
        m_HoldsConfiguration = true;
        StepOperationStatus(m_Settings);
        InitModulePropertiesMirror();
        if (m_Hooks.PropertiesRead)
            m_Hooks.PropertiesRead();
    } else {
        Log(ltError, c_ReadSender, failure + QStringLiteral("\r\n"));
        m_Properties.Cancel();
        ReadOperationFailed();
    }
    m_Properties.EnableControls();
    return succeeded;
}

// Resets the status and the factory-reset, events-follow and import settings, runs the module
// reset, then reports the failure to the user.
void TModuleProperties::ReadOperationFailed()
{
    ResetOperationStatus(m_Settings);
    SetSetting(m_Settings, Settings::OnFactoryReset, false);
    SetSetting(m_Settings, Settings::EventsFollow, false);
    SetSetting(m_Settings, Settings::Import, false);
    RunModuleReset(true);
    Report(mtError, QStringLiteral("ReadOperationFailed (dmMain)"), Tr(Texts::SelectFailure));
}

// Returns nullopt once the job is submitted, otherwise the reason. With a WriteRefused hook a
// refusal goes to the hook with its key and is not reported. Every path except a submitted job
// resets the status here; after a submit the job's callbacks step it or reset it.
std::optional<QString> TModuleProperties::WriteModuleProperties()
{
    StepOperationStatus(m_Settings);
    std::optional<QString> refusal;
    if (!m_Properties.Active() || m_Properties.IsEmpty()) {
        // Without a record there is nothing to send, and no job would ever end the operation.
        refusal = Tr(Texts::PropertyRecordMissing);
    } else {
        const TWriteTodo todo = WriteTodo();
        refusal = todo.Refusal;
        if (refusal && m_Hooks.WriteRefused) {
            ResetOperationStatus(m_Settings);
            Log(ltError, c_WriteSender, *refusal);
            m_Hooks.WriteRefused(todo.RefusedKey, *refusal);
            return refusal;
        }
        if (!refusal) {
            // Kept before submitting, so the keys of this write are recorded when its callbacks
            // run.
            m_LastWriteKeys = todo.Keys;
            TJob job;
            job.JobType = jtWrite;
            job.Items = todo.Lines;
            job.ProgressbarText = Tr(Texts::WriteProperties);
            job.CallbackProcedure = [this] { StepOperationStatus(m_Settings); };
            job.CallbackProcedureCaseOfFailure = [this] { ResetOperationStatus(m_Settings); };
            if (SubmitJob(job))
                return std::nullopt;
            refusal = Tr(Texts::WritingFailure);
        }
    }
    ResetOperationStatus(m_Settings);
    Report(mtError, c_WriteSender, *refusal);
    return refusal;
}

// Checks the characters first, then turns the caller's job into a silent write of "key=value". The
// caller supplies the progress text and callbacks.
std::optional<QString> TModuleProperties::SubmitCommand(const QString& _key, const QString& _value, TJob _job)
{
    if (auto refused = CheckCommandCharacters(_key, _value)) {
        Report(mtError, c_CommandSender, *refused);
        return refused;
    }
    _job.JobType = jtWrite;
    _job.Todo = _key + u'=' + _value;
    _job.SilentMode = true;
    if (!SubmitJob(_job))
        return Tr(Texts::WritingFailure);
    return std::nullopt;
}

std::optional<QString> TModuleProperties::RestartModule()
{
    TJob job;
    job.ProgressbarText = Tr(Texts::SendRestartRequest);
    // A refused restart leaves everything as it was; the worker tells the user either way.
    job.CallbackProcedure = [this] {
        SetSetting(m_Settings, Settings::EnableWrite, false);
        RunModuleReset(false);
    };
    // After a successful send the callback turns off writing and runs a module reset with false.
    return SubmitCommand(QStringLiteral("IPState:SRTime"), QStringLiteral("86395"), job);
}

std::optional<QString> TModuleProperties::FactoryResetModule()
{
    TJob job;
    job.ProgressbarText = Tr(Texts::SendFactoryResetRequest);
    // The setting is raised as soon as the command is queued, not when the worker reports.
    auto refused = SubmitCommand(QStringLiteral("REM:FRESET"), QStringLiteral("1"), job);
    // The module may reset before it answers, so the next identification treats it as new
    // whatever the worker reports.
    if (!refused)
        SetSetting(m_Settings, Settings::OnFactoryReset, true);
    return refused;
}

std::optional<QString> TModuleProperties::SyncTime(const QString& _value)
{
    // The module takes its layout, a "|" and the time: a character the other commands refuse is
    // part of this one, so the whole value is held to that form instead.
    if (!IsSyncTimeStamp(_value)) {
        const QString refused = QStringLiteral("DateTime:NowStr: ")
            + Tr(Texts::PropertyValueMask).arg(QStringLiteral("YYYY.MM.DD. hh:mm:ss|yyyy.MM.dd. HH:mm:ss"));
        Report(mtError, c_CommandSender, refused);
        return refused;
    }
    // Built here, not through SubmitCommand, so the character check that would refuse "|" is
    // bypassed; the time-stamp form above is the only check.
    TJob job;
    job.JobType = jtWrite;
    job.Todo = QStringLiteral("DateTime:NowStr=") + _value;
    job.SilentMode = true;
    job.CallbackProcedure = [this] { SyncTimeSuccess(); };
    job.CallbackProcedureCaseOfFailure = [this] { SyncTimeFailed(); };
    if (!SubmitJob(job))
        return Tr(Texts::WritingFailure);
    return std::nullopt;
}

void TModuleProperties::SyncTimeFailed()
{
    Report(mtInformation, QStringLiteral("SyncTimeFailed (dmMain)"), Tr(Texts::SyncTimeFailedFailed));
}

std::optional<QString> TModuleProperties::SendTestMessage()
{
    return SubmitCommand(QStringLiteral("EVP:TESTR"), QStringLiteral("1"), TJob());
}

std::optional<QString> TModuleProperties::StopAlarm()
{
    return SubmitCommand(QStringLiteral("EVP:ASTOP"), QStringLiteral("1"), TJob());
}

std::optional<QString> TModuleProperties::FirmwareUpload(const QString& _firmware)
{
    // Anchored and static: the whole text must be one or more hexadecimal digits, and the pattern
    // is compiled once.
    static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]+")));
    if (!hex.match(_firmware).hasMatch()) {
        const QString refused
            = QStringLiteral("FIRMWARE: ") + Tr(Texts::PropertyValueMask).arg(hex.pattern());
        Report(mtError, QStringLiteral("FirmwareUpload (dmMain)"), refused);
        return refused;
    }
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = _firmware;
    job.ProgressbarText = Tr(Texts::FirmwareUpload);
    if (!SubmitJob(job))
        return Tr(Texts::WritingFailure);
    return std::nullopt;
}

// Loads the file into a one-column table. A load error or an empty table gives false. True only
// when the first row's value is exactly "1".
bool IsVmin31(const QString& _fileName)
{
    const QString column = QStringLiteral("SVER:INFO.VMIN31");
    TMemTable table(QStringLiteral("IsVmin31"));
    table.AddField(column, ftString, 50);
    QString error;
    if (!LoadMemdataFromFile(table, _fileName, QString(), QString(), &error)) {
        Log(ltError, QStringLiteral("IsVmin31 (dmMain)"), error);
        return false;
    }
    if (!table.Active() || table.IsEmpty())
        return false;
    table.First();
    return table.FieldValue(column).toString() == QLatin1String("1");
}
