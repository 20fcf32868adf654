#pragma once

#include <QList>
#include <QPointer>

class QAction;

// Tags of the window's actions: 1 marks a busy-sensitive action. Switching off turns every
// enabled tag-1 action into tag 2 and disables it; switching on turns them back into tag 1 and
// allows the window to be enabled again. The window's own enabling rules consult Allowed().
class TBusyActions
{
public:
    static constexpr int c_Sensitive = 1;
    static constexpr int c_SwitchedOff = 2;

    void Add(QAction* _action, int _tag);
    static int Tag(const QAction* _action);

    void SwitchOff();
    void SwitchOn();
    // False between SwitchOff and SwitchOn: the window may not be enabled meanwhile.
    bool CanEnable() const { return m_CanEnable; }
    // False while the action is switched off.
    static bool Allowed(const QAction* _action) { return Tag(_action) != c_SwitchedOff; }

private:
    static void SetTag(QAction* _action, int _tag);

    QList<QPointer<QAction>> m_Actions;
    bool m_CanEnable = true;
};
