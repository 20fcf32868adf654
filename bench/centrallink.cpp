// A property read through the central-server mode (data worker, central
// connector, TCP on loopback, the simulated server and module) against a bare
// TCP echo round trip measured in the same run, and the CPU a connected, idle
// link costs.
#include "protocol/dataslot.h"
#include "sim/centralserver.h"
#include "sim/moduleinterpreter.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "support/tcpecho.h"
#include "transports/central/qorconnector.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString c_DefaultScenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// The server side runs on its own thread with its own event loop, as the
// simulator program would in its own process; a bare TCP echo beside it.
struct TServerThread
{
    TServerThread()
    {
        loaded = interpreter.State().LoadFile(c_DefaultScenario);
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                server = new TCentralServer(QHostAddress::LocalHost, 0);
                server->Start();
                server->SetHandler([this](const QByteArray& _request) {
                    ++requests;
                    return interpreter.Handle(QString::fromUtf8(_request));
                });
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
    bool loaded = false;
    std::atomic<int> requests { 0 };
    TCentralServer* server = nullptr;
    QTcpServer* echo = nullptr;
};

struct TToolSide
{
    explicit TToolSide(quint16 _port)
    {
        connector = TConnector::Make<TQorConnector>();
        context.SetConnector(connector);
        context.SetMode(cmQOR);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        TConnectorConfig config;
        config.Mode = cmQOR;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = _port;
        config.OwnIdentifier = 0x0AAFFE;
        config.ModuleIdentifier = 0x0AA123;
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
    bool Read(const QString& _keys)
    {
        TJob job;
        job.JobType = jtRead;
        job.Todo = _keys;
        return RunJobAndWait(*slot, job);
    }
    TFakeConnectionContext context;
    std::shared_ptr<TQorConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

void BM_BareTcpEcho(benchmark::State& _state)
{
    TServerThread server;
    // As many bytes as a one-packet request travels in: three records.
    RunTcpEchoRoundTrips(_state, server.echo->serverPort(), 54);
}

void BM_PropertyReadOverCentral(benchmark::State& _state)
{
    TServerThread server;
    TToolSide tool(server.server->Port());
    if (!server.loaded || !tool.connector->GetIsConnected()) {
        _state.SkipWithError("no link");
        return;
    }
    for (auto _ : _state)
        if (!tool.Read(QStringLiteral("ID:UID?")))
            _state.SkipWithError("read failed");
}

void BM_CentralConnectedIdleCpu(benchmark::State& _state)
{
    TServerThread server;
    TToolSide tool(server.server->Port());
    for (auto _ : _state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        _state.counters["cpu_percent"] = (ProcessCpuSeconds() - before) / 10.0 * 100.0;
        _state.counters["still_connected"] = tool.connector->GetIsConnected() ? 1 : 0;
    }
}

} // namespace

// First: the shipped logger writes the lines of the other benchmarks once a second, which
// would count as the idle link's processor time.
BENCHMARK(BM_CentralConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTcpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverCentral)->Unit(benchmark::kMicrosecond);
