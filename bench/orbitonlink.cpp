// A property read through the monitoring-server mode (data worker, monitoring
// connector and client, TCP on loopback, simulated server, simulated module)
// against a bare TCP echo round trip in the same run, and the CPU a connected,
// idle link costs.
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/orbitonserver.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "support/tcpecho.h"
#include "transports/monitoring/orbitonconnector.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString c_Scenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// The server side on its own thread with its own event loop, as the simulator
// would run in its own process, with a bare TCP echo beside it.
struct TServerThread
{
    TServerThread()
    {
        interpreter.State().LoadFile(c_Scenario);
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                server = new TOrbitonServer(QHostAddress::LocalHost, 0);
                server->SetHandler([this](const QByteArray& _request) {
                    return interpreter.Handle(QString::fromUtf8(_request));
                });
                server->Start();
                echo = MakeTcpEchoServer();
            },
            Qt::BlockingQueuedConnection);
    }
    ~TServerThread()
    {
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                delete server;
                delete echo;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject anchor;
    TModuleInterpreter interpreter;
    TOrbitonServer* server = nullptr;
    QTcpServer* echo = nullptr;
};

struct TToolSide
{
    explicit TToolSide(quint16 _port)
    {
        connector = TConnector::Make<TOrbitonConnector>();
        context.SetConnector(connector);
        context.SetMode(cmOrbiton);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        TConnectorConfig config;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = _port;
        config.PartnerIdentifier = QStringLiteral("0000");
        config.ModuleMacAddress = QStringLiteral("00:11:22:33:44:55");
        connector->Open(config);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!connector->GetIsConnected() && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~TToolSide()
    {
        slot->Stop();
        slot.reset();
        context.SetConnector(nullptr);
    }
    TFakeConnectionContext context;
    std::shared_ptr<TOrbitonConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

void BM_BareTcpEcho(benchmark::State& _state)
{
    TServerThread server;
    // About a request packet's size.
    RunTcpEchoRoundTrips(_state, server.echo->serverPort(), 96);
}

void BM_PropertyReadOverMonitoringServer(benchmark::State& _state)
{
    TServerThread server;
    TToolSide tool(server.server->Port());
    if (!tool.connector->GetIsConnected()) {
        _state.SkipWithError("no link");
        return;
    }
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    for (auto _ : _state)
        if (!RunJobAndWait(*tool.slot, job))
            _state.SkipWithError("read failed");
}

void BM_ConnectedIdleCpu(benchmark::State& _state)
{
    TServerThread server;
    TToolSide tool(server.server->Port());
    for (auto _ : _state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // Both sides in this process: the tool's share is at most this.
        _state.counters["cpu_percent"] = (ProcessCpuSeconds() - before) / 10.0 * 100.0;
        _state.counters["still_connected"] = tool.connector->GetIsConnected() ? 1 : 0;
    }
}

} // namespace

// First: the shipped logger writes the lines of the other benchmarks once a second, which
// would count as the idle link's processor time.
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTcpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverMonitoringServer)->Unit(benchmark::kMicrosecond);
