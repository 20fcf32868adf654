/*
 * Runs the simulated module and connects it to whichever transports the options ask for. One
 * interpreter answers every request through Answer, whether it comes from the UDP endpoint, from
 * the cloud or monitoring server that takes the endpoint's place, from an optional USB socket or
 * from a central server beside the endpoint. On the endpoint, USB and monitoring links, both
 * connect and disconnect end the interpreter session; the central server ends it only on
 * disconnect. Timers drive the USB information frames, periodic events, restarts and silent
 * periods, and Start sets them up.
 */
#include "sim/simprogram.h"

#include "sim/centralserver.h"
#include "sim/cloudserver.h"
#include "sim/hidsocketendpoint.h"
#include "sim/orbitonserver.h"

#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {
void PrintErr(const QString& _text)
{
    std::fprintf(stderr, "%s\n", _text.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Line ends shown, so a reply reads on one line.
QString Visible(QString _text)
{
    // "OK\r\n" becomes OK followed by a literal backslash-r and backslash-n, so a reply prints on
    // one line.
    return _text.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}
} // namespace

TSimProgram::TSimProgram(const TSimOptions& _options, const TModuleState& _state, QObject* _parent)
    : QObject(_parent)
    , m_Options(_options)
    , m_Interpreter(_state)
    , m_Endpoint(_options.Address, _options.Port, _options.LinkKey, this)
{
    m_Interpreter.SetFaults(_options.InterpreterFaults);
    m_Interpreter.SetRestartHandler([this](int _delayMs) { OnRestartRequested(_delayMs); });
    m_Endpoint.SetHandler([this](const QByteArray& _request) { return Answer(_request); });
    connect(&m_Endpoint, &TUDPModuleEndpoint::PeerConnected, this, [this] {
        // A new tool starts without the rights the previous one was granted.
        m_Interpreter.EndSession();
        PrintErr(QStringLiteral("peer connected"));
    });
    connect(&m_Endpoint, &TUDPModuleEndpoint::PeerDisconnected, this, [this] {
        m_Interpreter.EndSession();
        PrintErr(QStringLiteral("peer disconnected"));
    });
}

TSimProgram::~TSimProgram() = default;

// The central server is checked first because it shares the endpoint's port number; the monitoring
// and cloud servers replace the endpoint, which is the fallback.
quint16 TSimProgram::Port() const
{
    if (m_CentralServer)
        return m_CentralServer->Port();
    if (m_OrbitonServer)
        return m_OrbitonServer->Port();
    return m_CloudServer ? m_CloudServer->Port() : m_Endpoint.Port();
}

bool TSimProgram::Start(QString* _error)
{
    if (m_Options.DebugLogLines > 0)
        m_Interpreter.FillDebugLog(m_Options.DebugLogLines);
    // The module's own pace: frames go out in small bunches, as many as are due.
    m_FrameTimer.setInterval(20);
    // With 20 ms ticks, a rate of 50 frames a second comes out at about one frame per tick.
    connect(&m_FrameTimer, &QTimer::timeout, this, &TSimProgram::SendFramesDue);
    // Installs the drop and delay faults on the endpoint with no silence and leaves m_SilentUntil
    // already expired, so the central handler answers from the start.
    GoSilent(0);
    if (m_Options.EventEverySeconds > 0) {
        m_EventTimer.setInterval(1000);
        connect(&m_EventTimer, &QTimer::timeout, this, &TSimProgram::EventTick);
        m_EventTimer.start();
    }
    // Exactly one of the cloud server, the monitoring server or the direct IP endpoint listens for
    // tools; in central mode the endpoint starts here as well.
    if (m_Options.Serve == QStringLiteral("cloud")) {
        if (!StartCloudServer(_error))
            return false;
    } else if (m_Options.Serve == QStringLiteral("monitoring")) {
        if (!StartOrbitonServer(_error))
            return false;
    } else if (!m_Endpoint.Start(_error)) {
        return false;
    }
    if (!m_Options.UsbSocketPath.isEmpty()) {
        m_UsbEndpoint = std::make_unique<THIDSocketEndpoint>(m_Options.UsbSocketPath);
        m_UsbEndpoint->SetHandler([this](const QByteArray& _request) { return Answer(_request); });
        // A tool that plugs the module in afresh starts without earlier rights.
        connect(m_UsbEndpoint.get(), &THIDSocketEndpoint::PeerConnected, this, [this] {
            m_Interpreter.EndSession();
            PrintErr(QStringLiteral("usb peer connected"));
            if (m_Options.FramesPerSecond > 0) {
                // Frame counting restarts with each connect, so frames due are measured from this
                // moment and a new tool inherits no backlog.
                m_FramesSince.start();
                m_FramesSent = 0;
                m_FrameTimer.start();
            }
        });
        connect(m_UsbEndpoint.get(), &THIDSocketEndpoint::PeerDisconnected, this, [this] {
            m_Interpreter.EndSession();
            m_FrameTimer.stop();
            PrintErr(QStringLiteral("usb peer disconnected"));
        });
        if (!m_UsbEndpoint->Start(_error))
            return false;
    }
    if (m_Options.Serve == QStringLiteral("central")) {
        m_CentralServer = std::make_unique<TCentralServer>(m_Options.Address, m_Options.Port);
        m_CentralServer->SetFaults(m_Options.CentralFaults);
        // Behind the server the module is away while it is silent for the direct link.
        m_CentralServer->SetHandler([this](const QByteArray& _request) {
            // While the module is silent, this returns an empty reply instead of calling the
            // interpreter.
            return m_SilentUntil.hasExpired() ? Answer(_request) : QByteArray();
        });
        connect(m_CentralServer.get(), &TCentralServer::PeerConnected, this,
            [] { PrintErr(QStringLiteral("central peer connected")); });
        connect(m_CentralServer.get(), &TCentralServer::PeerDisconnected, this, [this] {
            m_Interpreter.EndSession();
            PrintErr(QStringLiteral("central peer disconnected"));
        });
        if (!m_CentralServer->Start(_error))
            return false;
    }
    if (m_Options.SilentForSeconds > 0) {
        // With --silent-for alone the delay is 0, so the silence begins on the next pass of the
        // event loop.
        QTimer::singleShot(m_Options.SilentAfterSeconds * 1000, this, [this] {
            PrintErr(QStringLiteral("silent for %1 s").arg(m_Options.SilentForSeconds));
            GoSilent(m_Options.SilentForSeconds);
        });
    }
    return true;
}

bool TSimProgram::StartOrbitonServer(QString* _error)
{
    TOrbitonServerFaults faults;
    QString error;
    // The list is parsed again from its text. ParseSimOptions already checked it, but a
    // TSimOptions built by hand reaches only this check.
    if (!ParseOrbitonServerFaults(m_Options.ServerFaults, faults, error)) {
        if (_error)
            *_error = error;
        return false;
    }
    m_OrbitonServer = std::make_unique<TOrbitonServer>(m_Options.Address, m_Options.Port);
    m_OrbitonServer->SetFaults(faults);
    m_OrbitonServer->SetHandler([this](const QByteArray& _request) { return Answer(_request); });
    connect(m_OrbitonServer.get(), &TOrbitonServer::PeerConnected, this, [this] {
        m_Interpreter.EndSession();
        PrintErr(QStringLiteral("monitoring peer connected"));
    });
    connect(m_OrbitonServer.get(), &TOrbitonServer::PeerDisconnected, this, [this] {
        m_Interpreter.EndSession();
        PrintErr(QStringLiteral("monitoring peer disconnected"));
    });
    return m_OrbitonServer->Start(_error);
}

bool TSimProgram::SaveState(QString* _error) const
{
    if (m_Options.SaveStatePath.isEmpty())
        return true;
    return m_Interpreter.State().SaveFile(m_Options.SaveStatePath, _error);
}

QByteArray TSimProgram::Answer(const QByteArray& _request)
{
    // Request and reply are handled as UTF-8; the same path serves the UDP, USB, central, cloud
    // and monitoring handlers set up here.
    const QByteArray reply = m_Interpreter.Handle(QString::fromUtf8(_request));
    if (m_Options.Verbose)
        PrintErr(QStringLiteral("<- %1\n-> %2")
                     .arg(Visible(QString::fromUtf8(_request)), Visible(QString::fromUtf8(reply))));
    return reply;
}

void TSimProgram::GoSilent(int _seconds)
{
    TUDPModuleFaults faults;
    faults.DropEveryNth = m_Options.DropEveryNth;
    faults.ReplyDelayMs = m_Options.ReplyDelayMs;
    faults.SilentForSeconds = _seconds;
    m_Endpoint.SetFaults(faults);
    // Zero seconds leaves the deadline already expired, which ends the central server's silence.
    m_SilentUntil.setRemainingTime(std::chrono::seconds(_seconds));
    if (m_CloudServer)
        m_CloudServer->SetModuleSilentFor(_seconds * 1000);
}

void TSimProgram::OnRestartRequested(int _delayMs)
{
    PrintErr(QStringLiteral("restart in %1 ms").arg(_delayMs));
    // Works in two stages: after _delayMs the module goes silent for RestartSeconds, and only when
    // that time runs out does the interpreter restart, so the silence covers the whole restart.
    QTimer::singleShot(_delayMs, this, [this] {
        PrintErr(QStringLiteral("restarting"));
        GoSilent(m_Options.RestartSeconds);
        QTimer::singleShot(m_Options.RestartSeconds * 1000, this, [this] {
            m_Interpreter.Restart();
            PrintErr(QStringLiteral("restarted"));
        });
    });
}

void TSimProgram::SendFramesDue()
{
    if (!m_UsbEndpoint || !m_UsbEndpoint->HasPeer())
        return;
    // Frames owed since the connect, minus frames already counted: at 50 a second, after 1000 ms
    // with 10 counted, due is 40.
    const qint64 due = m_FramesSince.elapsed() * m_Options.FramesPerSecond / 1000 - m_FramesSent;
    if (due <= 0)
        return;
    // After a stall the module does not make up for a whole second at once.
    const int count = int(std::min<qint64>(due, std::max(1, m_Options.FramesPerSecond / 10)));
    // The cap is a tenth of the rate, at least 1, so at 50 a second only 5 frames go out.
    // m_FramesSent still adds all 40, so the other 35 are skipped for good.
    for (const QByteArray& frame : m_Generator.NextFrames(count))
        m_UsbEndpoint->SendUnasked(10, frame);
    m_FramesSent += due;
}

void TSimProgram::EventTick()
{
    QList<QByteArray> frames = m_Events.Advance();
    // Advance runs every second and new events are added even with no USB peer, so event states
    // keep changing while nobody listens. With EventEverySeconds 5, a new event joins on ticks 5,
    // 10, 15.
    if (++m_EventSeconds >= m_Options.EventEverySeconds) {
        m_EventSeconds = 0;
        frames += m_Events.AddEvent(QDateTime::currentDateTime());
    }
    // The notices travel over USB only; the other links carry none.
    if (!m_UsbEndpoint || !m_UsbEndpoint->HasPeer())
        return;
    for (const QByteArray& frame : frames)
        m_UsbEndpoint->SendUnasked(10, frame);
}
