// A property read through the monitoring-server mode (data worker, monitoring
// connector and client, TCP on loopback, simulated server, simulated module)
// against a bare TCP echo round trip in the same run, and the CPU a connected,
// idle link costs.
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/orbitonserver.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "transports/monitoring/orbitonconnector.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

const QString c_Scenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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
                echo = new QTcpServer;
                echo->listen(QHostAddress::LocalHost, 0);
                QObject::connect(echo, &QTcpServer::newConnection, echo, [this] {
                    QTcpSocket* socket = echo->nextPendingConnection();
                    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                    QObject::connect(socket, &QTcpSocket::readyRead, socket,
                        [socket] { socket->write(socket->readAll()); });
                });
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
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.echo->serverPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        _state.SkipWithError("no echo");
        close(fd);
        return;
    }
    // About a request packet's size.
    const QByteArray request(96, 'x');
    char reply[256];
    for (auto _ : _state) {
        send(fd, request.constData(), size_t(request.size()), 0);
        qsizetype got = 0;
        while (got < request.size()) {
            const ssize_t n = recv(fd, reply, sizeof reply, 0);
            if (n <= 0)
                break;
            got += n;
        }
    }
    close(fd);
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
        if (!RunJobAndSpin(*tool.slot, job))
            _state.SkipWithError("read failed");
}

void BM_ConnectedIdleCpu(benchmark::State& _state)
{
    TServerThread server;
    TToolSide tool(server.server->Port());
    for (auto _ : _state) {
        const double before = CpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // Both sides in this process: the tool's share is at most this.
        _state.counters["cpu_percent"] = (CpuSeconds() - before) / 10.0 * 100.0;
        _state.counters["still_connected"] = tool.connector->GetIsConnected() ? 1 : 0;
    }
}

} // namespace

BENCHMARK(BM_BareTcpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverMonitoringServer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
