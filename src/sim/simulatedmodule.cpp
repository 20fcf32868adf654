/*
 * Wraps a TModuleInterpreter behind one mutex and adds the reachability a restart causes. Every
 * public call takes m_Lock. The interpreter's restart handler is called from inside Handle with
 * that lock already held, and it only records an away window. Reachable reports that window and
 * closes it: it resets the window and restarts the interpreter once the window has passed.
 * NextChange tells a connector when to look again.
 */
#include "sim/simulatedmodule.h"

TSimulatedModule::TSimulatedModule(const TModuleState& _state)
    : m_Interpreter(_state)
{
    // Called from within Handle, under the lock already held.
    m_Interpreter.SetRestartHandler([this](int _delayMs) { OnRestartRequested(_delayMs); });
}

QByteArray TSimulatedModule::Handle(const QString& _line)
{
    // The restart handler can run inside this call, which is why OnRestartRequested takes no lock.
    std::lock_guard lock(m_Lock);
    return m_Interpreter.Handle(_line);
}

void TSimulatedModule::EndSession()
{
    std::lock_guard lock(m_Lock);
    m_Interpreter.EndSession();
}

bool TSimulatedModule::Reachable(TClock::time_point _now)
{
    std::lock_guard lock(m_Lock);
    // Before the window and during it, the answer comes from m_AwayFrom and m_AwayUntil alone; the
    // default max() values keep the first branch true.
    if (_now < m_AwayFrom)
        return true;
    if (_now < m_AwayUntil)
        return false;
    // Back from the restart: the session starts over.
    m_AwayFrom = TClock::time_point::max();
    m_AwayUntil = TClock::time_point::max();
    m_Interpreter.Restart();
    return true;
}

TSimulatedModule::TClock::time_point TSimulatedModule::NextChange() const
{
    std::lock_guard lock(m_Lock);
    // Before the window this returns its start, after that its end; with no restart pending both
    // are max().
    return TClock::now() < m_AwayFrom ? m_AwayFrom : m_AwayUntil;
}

void TSimulatedModule::SetFaults(const TInterpreterFaults& _faults)
{
    std::lock_guard lock(m_Lock);
    m_Interpreter.SetFaults(_faults);
}

void TSimulatedModule::SetRestartTime(std::chrono::milliseconds _time)
{
    std::lock_guard lock(m_Lock);
    m_RestartTime = _time;
}

void TSimulatedModule::WithInterpreter(const std::function<void(TModuleInterpreter&)>& _function)
{
    std::lock_guard lock(m_Lock);
    _function(m_Interpreter);
}

QString TSimulatedModule::ConfigurationValue(const QString& _key) const
{
    std::lock_guard lock(m_Lock);
    const QString value = m_Interpreter.State().ConfigurationValue(_key);
    return QString(value.constData(), value.size());
}

void TSimulatedModule::OnRestartRequested(int _delayMs)
{
    // A later restart request replaces the window. Example: a delay of 500 ms with the default
    // 8000 ms restart time makes the module unreachable from now+0.5 s to now+8.5 s.
    m_AwayFrom = TClock::now() + std::chrono::milliseconds(_delayMs);
    m_AwayUntil = m_AwayFrom + m_RestartTime;
}
