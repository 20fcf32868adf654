/*
 * Routes the module's live information frames from an attached queue to the status list, the debug
 * messages and an optional event handler, then emits at most one signal per kind of result for
 * each batch. It also submits status, debug-log and AT-log jobs to a data slot. Job callbacks
 * capture a QPointer, so they do nothing once the center is gone. The module logger is owned here
 * and lent to the debug messages as a raw pointer, which is cleared before the logger is
 * destroyed.
 */
#include "engine/informationcenter.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/dmmain.h"
#include "protocol/dataslot.h"
#include "protocol/informationqueue.h"

namespace {
const QString c_Sender = QStringLiteral("InformationCenter (dmMain)");
} // namespace

TInformationCenter::TInformationCenter(TdmMain& _dmMain, QObject* _parent)
    : QObject(_parent)
    , m_DmMain(_dmMain)
{
    // The hooks returned by ModuleStatusHooks are kept except for these three, which re-emit as
    // this object's signals.
    TModuleStatus::THooks hooks = m_DmMain.ModuleStatusHooks();
    hooks.TidChanged = [this](const QString& _tid) { Q_EMIT tidChanged(_tid); };
    hooks.CaptionsChanged = [this] { Q_EMIT captionsChanged(); };
    hooks.ExpansionIndicator = [this](bool _present) { Q_EMIT expansionIndicatorChanged(_present); };
    m_DmMain.ModuleStatus().SetHooks(std::move(hooks));
}

TInformationCenter::~TInformationCenter()
{
    // Disconnecting first means no batch arrives during destruction. Stopping the logger then
    // clears the debug messages' pointer to it.
    Attach(nullptr);
    StopModuleLogger();
}

void TInformationCenter::Attach(TInformationQueue* _queue)
{
    // Only one queue connection exists at a time. Attaching again replaces it, so a batch is never
    // dispatched twice.
    if (m_QueueConnection)
        disconnect(m_QueueConnection);
    m_Queue = _queue;
    if (_queue)
        m_QueueConnection
            = connect(_queue, &TInformationQueue::framesArrived, this, &TInformationCenter::Dispatch);
}

void TInformationCenter::Dispatch(const TInformationFrames& _frames)
{
    if (_frames.isEmpty())
        return;
    const int level = m_DmMain.AccessLevel();
    TModuleStatus& status = m_DmMain.ModuleStatus();
    TDebugMessages& debug = m_DmMain.DebugMessages();
    int statusTaken = 0;
    int debugTaken = 0;
    TInformationFrames events;
    // The status controls stay disabled and the debug batch stays open for the whole loop. Each
    // frame's exception is caught inside the loop, so both are closed again after a failing frame.
    status.List().DisableControls();
    debug.BeginBatch();
    for (const TInformationFrame& frame : _frames) {
        try {
            switch (frame.Kind) {
            case ikStatus:
                // Only frames the status list accepts are counted, so statusUpdated fires only
                // when at least one value was taken.
                statusTaken
                    += status.ReceiveModuleStatusInformation(frame.Tag, frame.Information, level) ? 1 : 0;
                break;
            case ikDebug:
                debugTaken += debug.ReceiveDebugInformation(
                                  frame.Tag, frame.Information, frame.Arrived, -1, false, level)
                    ? 1
                    : 0;
                break;
            case ikEvent:
                // Event frames are collected whether or not a handler is set, so
                // eventFramesArrived still carries them.
                events.append(frame);
                if (m_EventHandler)
                    m_EventHandler(frame.Tag, frame.Information);
                break;
            case ikLog:
            case ikNone:
                break;
            }
        } catch (const std::exception& _exception) {
            // The frame is lost, the next one is handled.
            Log(ltError, QStringLiteral("Execute (InformationSlot)"),
                QString::fromLocal8Bit(_exception.what()));
        }
    }
    debug.EndBatch();
    status.List().EnableControls();
    // Emitted for every non-empty batch, after the controls are enabled again.
    Q_EMIT framesArrived(_frames);
    if (statusTaken > 0)
        Q_EMIT statusUpdated();
    if (debugTaken > 0)
        Q_EMIT debugMessagesAdded(debugTaken);
    if (!events.isEmpty())
        Q_EMIT eventFramesArrived(events);
}

void TInformationCenter::StartModuleLogger(
    const QString& _logPath, const QString& _configurationFileName, const TLogStartFacts& _facts)
{
    Log(ltDebug, QStringLiteral("StartLoggers (dmMain)"), QStringLiteral("Start module logger.."));
    // Stopping first takes the old logger away from the debug messages before the new one replaces
    // it.
    StopModuleLogger();
    m_ModuleLogger = std::make_unique<TLogger>(
        _logPath, QString(), QStringLiteral("module"), _configurationFileName, _facts);
    m_DmMain.DebugMessages().SetModuleLogger(m_ModuleLogger.get());
}

void TInformationCenter::StopModuleLogger()
{
    // The pointer is cleared before the reset, so the debug messages never hold a destroyed
    // logger.
    m_DmMain.DebugMessages().SetModuleLogger(nullptr);
    m_ModuleLogger.reset();
}

TDataSlot* TInformationCenter::SlotOr(TDataSlot* _slot) const
{
    return _slot ? _slot : g_DataSlot;
}

TJobHandle::TPtr TInformationCenter::GetStatus(TDataSlot* _slot)
{
    Log(ltDebug, QStringLiteral("GetStatus (dmMain)"), QStringLiteral("Get.."));
    TDataSlot* slot = SlotOr(_slot);
    TModuleStatus& status = m_DmMain.ModuleStatus();
    // The list is rebuilt before the slot is checked, so without a worker it is left empty and
    // nullptr is returned.
    status.InitModuleStatus();
    status.BuildModuleStatus2(true);
    m_LastStatusValueCount = 0;
    if (!slot)
        return nullptr;
    TJob job;
    job.JobType = jtGetStatus;
    job.Todo = QStringLiteral("REM:STS1?");
    job.ForcedCallback = true;
    job.ProgressbarText = Tr(Texts::ReadStatusInformations);
    QPointer<TInformationCenter> self(this);
    // The slot's ResultText is read when the callback runs, that is, when the answer has arrived.
    job.CallbackProcedure = [self, slot] {
        if (!self)
            return;
        self->m_LastStatusValueCount = self->m_DmMain.ModuleStatus().GetStatusSucces(slot->ResultText());
        if (self->m_LastStatusValueCount > 0)
            Q_EMIT self->statusUpdated();
    };
    return slot->Submit(job);
}

TJobHandle::TPtr TInformationCenter::GetDebugLog(const QString& _count, TDataSlot* _slot)
{
    TDataSlot* slot = SlotOr(_slot);
    TDebugLog& log = m_DmMain.DebugLog();
    // The download starts before the slot check. Without a worker, what the log holds is shown at
    // once and nullptr is returned.
    log.BeginDownload();
    if (!slot) {
        log.ShowDebugLog();
        return nullptr;
    }
    TJob job;
    job.JobType = jtGetDebugLog;
    job.Filter = _count;
    job.ProgressbarText = Tr(Texts::GetDebugLog);
    QPointer<TInformationCenter> self(this);
    job.CallbackProcedure = [self, slot] {
        if (!self)
            return;
        const int rows = self->m_DmMain.DebugLog().RefreshDebugLog(slot->ResultText());
        Q_EMIT self->debugLogPageAdded(rows);
    };
    job.CallbackProcedureCaseOfFailure = [self] {
        if (self)
            self->m_DmMain.DebugLog().ShowDebugLog();
    };
    TJobHandle::TPtr handle = slot->Submit(job);
    // A download that fails or is cancelled shows what came as well.
    connect(handle.get(), &TJobHandle::ended, this, [self] {
        if (self)
            self->m_DmMain.DebugLog().ShowDebugLog();
    });
    return handle;
}

TJobHandle::TPtr TInformationCenter::SetATLog(int _modemIndex, bool _activation, TDataSlot* _slot)
{
    TDataSlot* slot = SlotOr(_slot);
    if (!slot)
        return nullptr;
    TJob job;
    job.JobType = jtWrite;
    job.Direction = odWrite;
    job.SilentMode = true;
    // Modem index 1 selects ATLOG; any other index selects ATLOG1. For example, (2, true) sends
    // "GSMState:ATLOG1=1".
    job.Items = { (_modemIndex == 1 ? QStringLiteral("GSMState:ATLOG=") : QStringLiteral("GSMState:ATLOG1="))
        + (_activation ? u'1' : u'0') };
    return slot->Submit(job);
}

QString TInformationCenter::GetEnabledSlogTags()
{
    TModuleIdentity& identity = m_DmMain.Identity();
    // The current debug tag list is handed to the identity before it builds the channel list. The
    // result is also stored in the settings.
    identity.SetDebugTags(m_DmMain.DebugMessages().DebugTagList());
    const QString channels = identity.GetEnabledSlogTags();
    m_DmMain.SetSetting(QStringLiteral("SLOG_CHANNELS"), channels);
    return channels;
}
