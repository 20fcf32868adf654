// The module status, debug and debug-log pages and their actions.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "model/status/tidqrcode.h"
#include "protocol/dataslot.h"
#include "ui/debuglogpage.h"
#include "ui/debugpage.h"
#include "ui/frmmain.h"
#include "ui/statuspage.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QListWidget>

namespace {

// The module streams its status always and its event notices while they are followed; the debug
// channels are the user's choice.
const QString c_StatusChannel = QStringLiteral("STATE");
const QString c_EventChannel = QStringLiteral("DBEV");

// Scans the group table row by row for the first row whose VALUE field equals the group and
// returns that row's CAPTION display text. An inactive table, a missing field (FieldIndex below
// zero) or no matching row all end in the localized fallback with the number filled in; for
// example, group 7 with no row for it gives the fallback text carrying 7.
QString GroupCaption(const TMemTable& _groups, int _group)
{
    const int value = _groups.FieldIndex(QStringLiteral("VALUE"));
    const int caption = _groups.FieldIndex(QStringLiteral("CAPTION"));
    // The table and field checks sit in the loop condition, so an inactive table or a missing
    // field ends the scan before any row is read.
    for (int row = 0; _groups.Active() && value >= 0 && caption >= 0 && row < _groups.RecordCount(); ++row)
        if (_groups.RowValue(row, value).toInt() == _group)
            return _groups.RowDisplayText(row, caption);
    return Tr(Texts::StatusGroupFallback).arg(_group);
}

} // namespace

void TfrmMain::CreateInfoPages()
{
    TModuleStatus& status = m_DmMain.ModuleStatus();
    // The lambda keeps a pointer to the module status's group table and reads it on every call, so
    // captions follow the table's current rows. The table must outlive the status page for as long
    // as the page can call the lambda.
    TMemTable* groups = &status.Groups();
    m_StatusPage = new TStatusPage(
        status.List(), [groups](int _group) { return GroupCaption(*groups, _group); }, this);
    // The view draws the quiet zone itself, at whole modules.
    m_StatusPage->SetQrEncoder([](const QString& _text, int& _width, std::vector<bool>& _modules) {
        // An empty matrix makes the encoder return false and leaves both out-parameters untouched.
        TQrMatrix matrix = TidQrCode(_text, 0);
        if (matrix.IsEmpty())
            return false;
        _width = matrix.Size;
        // The dark flags are moved into the caller's vector, so the matrix is not read after this
        // line.
        _modules = std::move(matrix.Dark);
        return true;
    });
    TDebugMessages& debug = m_DmMain.DebugMessages();
    m_DebugPage = new TDebugPage(debug.Table(), &debug.Types(), this);
    m_DebugLogPage = new TDebugLogPage(m_DmMain.DebugLog().Table(), this);

    // Each page action is registered in m_BusyActions. Only the two query actions carry
    // c_Sensitive; the save and modem-log actions pass no flag.
    m_BusyActions.Add(m_StatusPage->ActGetStatus(), TBusyActions::c_Sensitive);
    m_BusyActions.Add(m_DebugLogPage->ActEventStatus(), TBusyActions::c_Sensitive);
    m_BusyActions.Add(m_DebugLogPage->ActSaveToFile(), 0);
    m_BusyActions.Add(m_DebugPage->ActATLogA(), 0);
    m_BusyActions.Add(m_DebugPage->ActATLogB(), 0);
    // Each page request goes to a Do* handler, which asks Guard before handing the request to the
    // information engine.
    connect(m_StatusPage, &TStatusPage::QueryRequested, this, &TfrmMain::DoGetStatus);
    connect(m_DebugLogPage, &TDebugLogPage::QueryRequested, this, &TfrmMain::DoGetDebugLog);
    connect(m_DebugPage, &TDebugPage::ATLogSwitched, this, &TfrmMain::DoSetATLog);
    connect(m_DebugPage, &TDebugPage::ChannelsChanged, this, &TfrmMain::DoSetSlogChannels);
}

void TfrmMain::AttachInformation()
{
    // Without a connection manager nothing is attached, so this has effect only once
    // g_ConnectionManager exists.
    if (g_ConnectionManager)
        m_DmMain.Information().Attach(g_ConnectionManager->InformationQueue());
}

void TfrmMain::UpdateInfoActions(bool _enabledWindow)
{
    // Before CreateInfoPages has built the pages there is nothing to update.
    if (!m_StatusPage)
        return;
    const TPage page = CurrentPage();
    const bool usb = m_ConnectionMode == cmUSB;
    // An action is enabled only when its own condition, the window state and TBusyActions::Allowed
    // all agree. For example, on the status page over a network link, Get Status is shown; over
    // USB it is hidden.
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    // Over USB the module sends its status by itself; a network link asks for it.
    set(m_StatusPage->ActGetStatus(), m_Connected && !usb && page == pgStatus, true);
    set(m_DebugLogPage->ActEventStatus(), m_Connected && page == pgDebugLog, m_HasAdminPrivileges);
    set(m_DebugLogPage->ActSaveToFile(), page == pgDebugLog, m_HasAdminPrivileges);
    // The modem logs and the channel list belong only to a connected USB link.
    const bool debugShown = m_Connected && usb;
    set(m_DebugPage->ActATLogA(), debugShown && page == pgDebug, true);
    set(m_DebugPage->ActATLogB(), debugShown && page == pgDebug, m_HasAdminPrivileges);
    m_DebugPage->SetChannelsEnabled(debugShown && m_HasAdminPrivileges && _enabledWindow);
    // The debug item is hidden when the debug page is unavailable, except while it is the current
    // page, so a selected item does not vanish from under the user.
    if (QListWidgetItem* item = m_Navigation->item(pgDebug))
        item->setHidden(!debugShown && CurrentPage() != pgDebug);
}

void TfrmMain::InfoPageEntered(TPage _page)
{
    if (_page == pgStatus) {
        // Captions follow the inputs and receivers as they are now; the values stay.
        m_DmMain.ModuleStatus().BuildModuleStatus2(false);
        // The setting is read each time the page is entered, so a change shows on the next entry.
        m_StatusPage->SetQrCodeShown(m_DmMain.SettingBool(QStringLiteral("STATUS_TID_QRCODE")));
        m_StatusPage->RenewIdentifier();
    } else if (_page == pgDebug) {
        // The stored SLOG_CHANNELS value is the full list written by DoSetSlogChannels, status
        // channel and possibly event channel included. An empty setting splits into a list of one
        // empty string.
        m_DebugPage->SetChannels(m_DmMain.DebugMessages().DebugTagList(),
            m_DmMain.Setting(QStringLiteral("SLOG_CHANNELS")).toString().split(u','));
    }
}

void TfrmMain::LocalizeInfoPages()
{
    m_StatusPage->Localize();
    m_DebugPage->Localize();
    m_DebugLogPage->Localize();
}

void TfrmMain::DoGetStatus()
{
    if (!Guard(QStringLiteral("actGetStatus")))
        return;
    // The outcome comes as the worker's progress and message, as for every job.
    m_DmMain.Information().GetStatus();
}

void TfrmMain::DoGetDebugLog(const QString& _count)
{
    if (!Guard(QStringLiteral("actEventStatus")))
        return;
    m_DmMain.Information().GetDebugLog(_count);
}

void TfrmMain::DoSetATLog(int _modem, bool _on)
{
    // Modem 1 maps to the A action's name; every other value is guarded as the B action.
    if (!Guard(_modem == 1 ? QStringLiteral("actATLogA") : QStringLiteral("actATLogB")))
        return;
    m_DmMain.Information().SetATLog(_modem, _on);
}

// Builds the channel list in a fixed order: the status channel, then the event channel only when
// EVENTS_FOLLOW is set, then the user's channels as given, without removing duplicates. For
// example, {"GPS","NET"} with following on gives "STATE,DBEV,GPS,NET".
void TfrmMain::DoSetSlogChannels(const QStringList& _debugChannels)
{
    // Without a data slot nothing is stored or sent.
    if (!Guard(QStringLiteral("SlogChannels")) || !g_DataSlot)
        return;
    QStringList channels { c_StatusChannel };
    if (m_DmMain.SettingBool(QStringLiteral("EVENTS_FOLLOW")))
        channels << c_EventChannel;
    channels << _debugChannels;
    const QString list = channels.join(u',');
    // The setting is saved before the job is submitted, so it holds the requested list whatever
    // the write's outcome.
    m_DmMain.SetSetting(QStringLiteral("SLOG_CHANNELS"), list);
    TJob job;
    job.JobType = jtWrite;
    job.Direction = odWrite;
    job.SilentMode = true;
    job.Items = { QStringLiteral("SLOG:ENABLED=") + list };
    g_DataSlot->Submit(job);
}
