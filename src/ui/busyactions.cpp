/*
 * Stores each action's busy tag as a dynamic property on the action itself, so the static Tag and
 * Allowed work on any action without the list.
 */
#include "ui/busyactions.h"

#include <QAction>

namespace {
const char* const c_TagProperty = "veridanTag";
} // namespace

void TBusyActions::Add(QAction* _action, int _tag)
{
    SetTag(_action, _tag);
    m_Actions.append(_action);
}

int TBusyActions::Tag(const QAction* _action)
{
    // A null action, or one never tagged, reads as 0.
    return _action ? _action->property(c_TagProperty).toInt() : 0;
}

void TBusyActions::SetTag(QAction* _action, int _tag)
{
    _action->setProperty(c_TagProperty, _tag);
}

void TBusyActions::SwitchOff()
{
    m_CanEnable = false;
    // Entries whose actions were deleted are null through QPointer and are skipped.
    for (const QPointer<QAction>& action : m_Actions) {
        // Only actions enabled at this moment are switched off, so one already disabled keeps tag
        // 1 and SwitchOn leaves it disabled.
        if (action && Tag(action) == c_Sensitive && action->isEnabled()) {
            SetTag(action, c_SwitchedOff);
            action->setEnabled(false);
        }
    }
}

void TBusyActions::SwitchOn()
{
    for (const QPointer<QAction>& action : m_Actions) {
        if (action && Tag(action) == c_SwitchedOff) {
            SetTag(action, c_Sensitive);
            action->setEnabled(true);
        }
    }
    m_CanEnable = true;
}
