#pragma once

#include "sim/eventgenerator.h"
#include "sim/informationgenerator.h"
#include "sim/moduleinterpreter.h"
#include "sim/simoptions.h"
#include "sim/udpmoduleendpoint.h"

#include <memory>

class TCloudServer;
class THIDSocketEndpoint;
class TCentralServer;
class TOrbitonServer;

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The simulator program: a module interpreter behind a direct IP endpoint,
// with the link-level faults, the restarts and the state file.
class TSimProgram : public QObject
{
    Q_OBJECT
public:
    TSimProgram(const TSimOptions& _options, const TModuleState& _state, QObject* _parent = nullptr);
    ~TSimProgram() override;

    bool Start(QString* _error = nullptr);
    // The server's port when one is served, else the module's.
    quint16 Port() const;
    // Writes the state when asked to; false with a reason when that failed.
    bool SaveState(QString* _error = nullptr) const;
    TModuleInterpreter& Interpreter() { return m_Interpreter; }
    // The server played with --serve cloud; none otherwise.
    TCloudServer* CloudServer() { return m_CloudServer.get(); }

private:
    bool StartCloudServer(QString* _error);
    QByteArray Answer(const QByteArray& _request);
    bool StartOrbitonServer(QString* _error);
    void GoSilent(int _seconds);
    void OnRestartRequested(int _delayMs);
    // Sends the information frames due by now at the configured rate.
    void SendFramesDue();
    // The module's event traffic: a new event every EventEverySeconds, the pending ones move on every second.
    void EventTick();

    TSimOptions m_Options;
    TModuleInterpreter m_Interpreter;
    TUDPModuleEndpoint m_Endpoint;
    std::unique_ptr<THIDSocketEndpoint> m_UsbEndpoint;
    std::unique_ptr<TCentralServer> m_CentralServer;
    QDeadlineTimer m_SilentUntil;
    std::unique_ptr<TCloudServer> m_CloudServer;
    std::unique_ptr<TOrbitonServer> m_OrbitonServer;
    TInformationGenerator m_Generator { m_Interpreter };
    QTimer m_FrameTimer;
    QElapsedTimer m_FramesSince;
    qint64 m_FramesSent = 0;
    TEventGenerator m_Events { m_Interpreter };
    QTimer m_EventTimer;
    int m_EventSeconds = 0;
};
