// The events page and its actions: following the module's reported events.
#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "ui/eventqueuepage.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/tablegrid.h"

#include <QAction>

// Five page actions are registered with the busy set. Following, stopping and event status are
// busy-sensitive; saving to a file and manual alarm cancelling are registered with 0 and are not.
void TfrmMain::CreateFollowPage()
{
    m_EventQueuePage = new TEventQueuePage(m_DmMain.Events(), this);
    m_BusyActions.Add(m_EventQueuePage->ActFollowEvents(), TBusyActions::c_Sensitive);
    m_BusyActions.Add(m_EventQueuePage->ActStopFollowEvents(), TBusyActions::c_Sensitive);
    m_BusyActions.Add(m_EventQueuePage->ActEventStatus(), TBusyActions::c_Sensitive);
    m_BusyActions.Add(m_EventQueuePage->ActSaveToFile(), 0);
    m_BusyActions.Add(m_EventQueuePage->ActManualCancelAlarms(), 0);
    connect(m_EventQueuePage, &TEventQueuePage::FollowRequested, this, &TfrmMain::DoFollowEvents);
    connect(m_EventQueuePage, &TEventQueuePage::StopFollowRequested, this, &TfrmMain::DoStopFollowEvents);
    connect(m_EventQueuePage, &TEventQueuePage::EventStatusRequested, this, &TfrmMain::DoEventStatus);
    connect(m_EventQueuePage, &TEventQueuePage::ManualCancelAlarmsRequested, this,
        &TfrmMain::DoManualCancelAlarms);
}

// For example, over USB on the events page while not following, Follow is enabled for admins, Stop
// is disabled, and Event status stays hidden.
void TfrmMain::UpdateFollowActions(bool _enabledWindow)
{
    if (!m_EventQueuePage)
        return;
    const bool eventsPage = CurrentPage() == pgEvents;
    const bool usb = m_ConnectionMode == cmUSB;
    // The EVENTS_FOLLOW setting decides which of Follow and Stop can be used; the two are never
    // enabled together by these rules.
    const bool following = m_DmMain.SettingBool(QStringLiteral("EVENTS_FOLLOW"));
    const auto set = [_enabledWindow](QAction* _action, bool _visible, bool _enabled) {
        _action->setVisible(_visible);
        _action->setEnabled(_enabled && _enabledWindow && TBusyActions::Allowed(_action));
    };
    // Over USB the module reports its changes; a network link is asked once for the state.
    set(m_EventQueuePage->ActFollowEvents(), m_Connected && usb && eventsPage,
        m_HasAdminPrivileges && !following);
    set(m_EventQueuePage->ActStopFollowEvents(), m_Connected && usb && eventsPage, following);
    set(m_EventQueuePage->ActEventStatus(), m_Connected && !usb && eventsPage, m_HasAdminPrivileges);
    set(m_EventQueuePage->ActSaveToFile(), eventsPage, m_HasAdminPrivileges);
    set(m_EventQueuePage->ActManualCancelAlarms(), m_Connected && eventsPage, m_HasAdminPrivileges);
}

void TfrmMain::LocalizeFollowPage()
{
    if (m_EventQueuePage)
        m_EventQueuePage->Localize();
}

// The ENABLE_WRITE setting stands for a completed read. In either case the count is stored on the
// events first.
void TfrmMain::DoFollowEvents(const QString& _count)
{
    if (!Guard(QStringLiteral("actFollowEvents")))
        return;
    const bool readDone = m_DmMain.SettingBool(QStringLiteral("ENABLE_WRITE"));
    // The events are named from the event tables, which a read fills.
    if (!readDone && ShowQuestion(this, Tr(Texts::ReadPropertiesQuestion)) != mrYes)
        return;
    m_DmMain.Events().SetFollowEventsCount(_count);
    // After a read, following starts at once. Otherwise a read is started instead of following.
    if (readDone)
        m_DmMain.FollowEvents(_count);
    else
        m_Driver->StartRead(true);
}

void TfrmMain::DoStopFollowEvents()
{
    if (!Guard(QStringLiteral("actStopFollowEvents")))
        return;
    m_DmMain.StopFollowEvents();
}

void TfrmMain::DoEventStatus(const QString& _count)
{
    if (!Guard(QStringLiteral("actEventStatus")))
        return;
    // Uses the same FollowEvents call as following, but without the read check or the question.
    m_DmMain.FollowEvents(_count);
}

void TfrmMain::DoManualCancelAlarms()
{
    // The result of StopAlarm is discarded on purpose.
    if (!Guard(QStringLiteral("actManualCancelAlarms")))
        return;
    // A refusal is reported by the properties themselves.
    static_cast<void>(m_DmMain.Properties().StopAlarm());
}
