#pragma once

#include "sim/moduleinterpreter.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <mutex>

// A module interpreter shared by the in-process connectors of a test: the
// connection manager replaces its connector on a change of mode, while the
// module and its state stay. Every access goes through one lock, since the
// connectors ask from their own threads and the test looks from its own.
//
// A restart the module decides on (restart command, factory reset, accepted
// firmware) takes it away as the simulator program does: after the delay the
// module asks for, it is unreachable for RestartTime, then starts its session over.
class TSimulatedModule
{
public:
    using TClock = std::chrono::steady_clock;

    explicit TSimulatedModule(const TModuleState& _state = TModuleState());

    // One request line including its CR LF; the module's reply bytes.
    QByteArray Handle(const QString& _line);
    // The tool's session ends: a link closed or a new one came up.
    void EndSession();
    // False while the module is away for a restart.
    bool Reachable(TClock::time_point _now);
    // When the module next changes its reachability; max() when it will not.
    TClock::time_point NextChange() const;

    void SetFaults(const TInterpreterFaults& _faults);
    void SetRestartTime(std::chrono::milliseconds _time);
    // Runs _function on the interpreter under the module's lock.
    void WithInterpreter(const std::function<void(TModuleInterpreter&)>& _function);
    // A configuration value as the module holds it now ("IPC1:CFG.LFQ"); a
    // copy that shares nothing with the module's state.
    QString ConfigurationValue(const QString& _key) const;

private:
    void OnRestartRequested(int _delayMs);

    mutable std::mutex m_Lock;
    TModuleInterpreter m_Interpreter;
    std::chrono::milliseconds m_RestartTime { 8000 };
    TClock::time_point m_AwayFrom = TClock::time_point::max();
    TClock::time_point m_AwayUntil = TClock::time_point::max();
};
