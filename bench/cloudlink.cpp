// A property read through the whole cloud stack (data worker, cloud connector,
// TCP on loopback, the simulated cloud service, simulated module) against a
// bare TCP echo round trip measured in the same run, and the CPU a connected,
// idle cloud link costs.
#include "protocol/dataslot.h"
#include "sim/cloudserver.h"
#include "sim/moduleinterpreter.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "support/tcpecho.h"
#include "transports/cloud/tcpconnector.h"

#include <QCoreApplication>
#include <QThread>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString c_Scenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// The service and a bare TCP echo on a thread of their own, as the service
// would run in its own process.
struct TServiceThread
{
    TServiceThread()
    {
        interpreter.State().LoadFile(c_Scenario);
        anchor.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                server = new TCloudServer(QHostAddress::LocalHost, 0);
                server->SetHandler([this](const QByteArray& _request) {
                    return interpreter.Handle(QString::fromUtf8(_request));
                });
                server->Start();
                echo = MakeTcpEchoServer();
            },
            Qt::BlockingQueuedConnection);
    }
    ~TServiceThread()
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
    TCloudServer* server = nullptr;
    QTcpServer* echo = nullptr;
};

struct TToolSide
{
    explicit TToolSide(quint16 _port)
    {
        connector = TConnector::Make<TTCPConnector>();
        context.SetConnector(connector);
        context.SetMode(cmMarvikApi);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        TConnectorConfig config;
        config.ServerAddress = QStringLiteral("127.0.0.1");
        config.ServerPort = _port;
        config.SimIdentifier = QStringLiteral("01:02:03:04:05:06");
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
    std::shared_ptr<TTCPConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

void BM_BareTcpEcho(benchmark::State& _state)
{
    TServiceThread service;
    RunTcpEchoRoundTrips(_state, service.echo->serverPort(), 48);
}

void BM_PropertyReadOverCloud(benchmark::State& _state)
{
    TServiceThread service;
    TToolSide tool(service.server->Port());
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

void BM_ConnectedIdleCpuCloud(benchmark::State& _state)
{
    TServiceThread service;
    TToolSide tool(service.server->Port());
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
BENCHMARK(BM_ConnectedIdleCpuCloud)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTcpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverCloud)->Unit(benchmark::kMicrosecond);
