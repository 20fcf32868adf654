#pragma once

#include "engine/connectorfactory.h"
#include "sim/simoptions.h"
#include "sim/simulatedconnector.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <mutex>

// The simulator's module inside the test's own process: the connector factory
// hands the connection manager an in-process connector for the direct IP mode,
// so a window test needs no child process, socket or handshake. It takes the
// simulator program's arguments, so a test switches between the two by its
// fixture alone.
class TInProcessModule
{
public:
    // _arguments as the simulator program takes them (without its name).
    bool Start(const QStringList& _arguments, QString* _error)
    {
        TSimOptions options;
        QString message;
        if (ParseSimOptions(QStringList { QStringLiteral("veridan-sim") } + _arguments, options, message)
            != orRun)
            return Fail(_error, message);
        const QString scenario = options.ScenarioPath.isEmpty()
            ? QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json")
            : options.ScenarioPath;
        TModuleState state;
        if (!state.LoadFile(scenario, &message))
            return Fail(_error, message);
        auto module = std::make_shared<TSimulatedModule>(state);
        module->SetFaults(options.InterpreterFaults);
        module->SetRestartTime(std::chrono::seconds(options.RestartSeconds));
        std::lock_guard lock(m_Lock);
        m_Options = options;
        m_Module = std::move(module);
        m_Started = TSimulatedConnector::TClock::now();
        return true;
    }

    // Direct IP gets the in-process module (none before Start); the other modes
    // keep the build's transports.
    TConnectorFactory Factory()
    {
        return [this](TConnectionMode _mode) -> std::shared_ptr<TConnector> {
            if (_mode != cmUDP)
                return CreateConnectorOfMode(_mode);
            std::lock_guard lock(m_Lock);
            if (!m_Module)
                return nullptr;
            auto connector = TConnector::Make<TSimulatedConnector>(m_Module);
            TSimulatedLinkFaults faults;
            faults.DropEveryNth = m_Options.DropEveryNth;
            faults.ReplyDelayMs = m_Options.ReplyDelayMs;
            connector->SetFaults(faults);
            if (m_Options.SilentForSeconds > 0) {
                const auto from = m_Started + std::chrono::seconds(m_Options.SilentAfterSeconds);
                connector->GoSilentBetween(from, from + std::chrono::seconds(m_Options.SilentForSeconds));
            }
            m_Link = connector;
            return connector;
        };
    }

    // What the connection page is given; the in-process link does not use it.
    quint16 Port() const
    {
        std::lock_guard lock(m_Lock);
        return m_Options.Port != 0 ? m_Options.Port : quint16(6789);
    }
    std::shared_ptr<TSimulatedModule> Module() const
    {
        std::lock_guard lock(m_Lock);
        return m_Module;
    }
    // The connector made last.
    std::shared_ptr<TSimulatedConnector> Link() const
    {
        std::lock_guard lock(m_Lock);
        return m_Link.lock();
    }

private:
    static bool Fail(QString* _error, const QString& _message)
    {
        if (_error)
            *_error = _message;
        return false;
    }

    mutable std::mutex m_Lock;
    TSimOptions m_Options;
    std::shared_ptr<TSimulatedModule> m_Module;
    std::weak_ptr<TSimulatedConnector> m_Link;
    TSimulatedConnector::TClock::time_point m_Started;
};
