#pragma once

#include "sim/informationgenerator.h"
#include "sim/moduleinterpreter.h"
#include "sim/simoptions.h"
#include "sim/udpmoduleendpoint.h"

#include <memory>

class THIDSocketEndpoint;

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
    quint16 Port() const { return m_Endpoint.Port(); }
    // Writes the state when asked to; false with a reason when that failed.
    bool SaveState(QString* _error = nullptr) const;
    TModuleInterpreter& Interpreter() { return m_Interpreter; }

private:
    QByteArray Answer(const QByteArray& _request);
    void GoSilent(int _seconds);
    void OnRestartRequested(int _delayMs);
    // Sends the information frames due by now at the configured rate.
    void SendFramesDue();

    TSimOptions m_Options;
    TModuleInterpreter m_Interpreter;
    TUDPModuleEndpoint m_Endpoint;
    std::unique_ptr<THIDSocketEndpoint> m_UsbEndpoint;
    TInformationGenerator m_Generator { m_Interpreter };
    QTimer m_FrameTimer;
    QElapsedTimer m_FramesSince;
    qint64 m_FramesSent = 0;
};
