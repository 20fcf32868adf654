// A property read through the whole stack (data worker, direct-IP connector,
// UDP on loopback, module endpoint, simulated module) against a bare UDP echo
// round trip measured in the same run; and the CPU a connected, idle link
// costs.
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/udpmoduleendpoint.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "transports/udp/udpconnector.h"

#include <QCoreApplication>
#include <QThread>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace {

const QByteArray c_LinkKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

// The module side runs on its own thread with its own event loop, as the
// simulator program would in its own process.
struct TModuleThread
{
    TModuleThread()
    {
        interpreter.State().LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"));
        thread.start();
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                endpoint = new TUDPModuleEndpoint(QHostAddress::LocalHost, 0, c_LinkKey);
                endpoint->Start();
                endpoint->SetHandler([this](const QByteArray& _request) {
                    ++requests;
                    return interpreter.Handle(QString::fromUtf8(_request));
                });
                echo = new QUdpSocket;
                echo->bind(QHostAddress::LocalHost, 0);
                QObject::connect(echo, &QUdpSocket::readyRead, echo, [this] {
                    while (echo->hasPendingDatagrams()) {
                        QHostAddress from;
                        quint16 port = 0;
                        QByteArray data(int(echo->pendingDatagramSize()), '\0');
                        echo->readDatagram(data.data(), data.size(), &from, &port);
                        echo->writeDatagram(data, from, port);
                    }
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~TModuleThread()
    {
        QMetaObject::invokeMethod(
            &anchor,
            [this] {
                delete endpoint;
                delete echo;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread thread;
    QObject anchor;
    TModuleInterpreter interpreter;
    std::atomic<int> requests { 0 };
    TUDPModuleEndpoint* endpoint = nullptr;
    QUdpSocket* echo = nullptr;
    bool moved = [this] {
        anchor.moveToThread(&thread);
        return true;
    }();
};

void BM_BareUdpEcho(benchmark::State& _state)
{
    TModuleThread module;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(module.echo->localPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request(48, 'x');
    char reply[2048];
    for (auto _ : _state) {
        sendto(
            fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        benchmark::DoNotOptimize(recv(fd, reply, sizeof(reply), 0));
    }
    close(fd);
}

struct TToolSide
{
    explicit TToolSide(quint16 _port)
    {
        connector = TConnector::Make<TUDPConnector>();
        context.SetConnector(connector);
        context.SetMode(cmUDP);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
        TConnectorConfig config;
        config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        config.ModulePort = _port;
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
        return Run(job);
    }
    bool Run(const TJob& _job) { return RunJobAndSpin(*slot, _job); }
    TFakeConnectionContext context;
    std::shared_ptr<TUDPConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

void BM_PropertyReadOverUdp(benchmark::State& _state)
{
    TModuleThread module;
    TToolSide tool(module.endpoint->Port());
    if (!tool.connector->GetIsConnected()) {
        _state.SkipWithError("no link");
        return;
    }
    for (auto _ : _state)
        if (!tool.Read(QStringLiteral("ID:UID?")))
            _state.SkipWithError("read failed");
}

// The whole configuration table, page by page as the direct-IP mode asks for it.
void BM_FullPropertiesRead(benchmark::State& _state)
{
    TModuleThread module;
    TToolSide tool(module.endpoint->Port());
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    const int before = module.requests.load();
    for (auto _ : _state)
        if (!tool.Run(job))
            _state.SkipWithError("select failed");
    _state.counters["requests"] = double(module.requests.load() - before) / double(_state.iterations());
}

void BM_ConnectedIdleCpu(benchmark::State& _state)
{
    TModuleThread module;
    TToolSide tool(module.endpoint->Port());
    for (auto _ : _state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        _state.counters["cpu_percent"] = (ProcessCpuSeconds() - before) / 10.0 * 100.0;
        _state.counters["still_connected"] = tool.connector->GetIsConnected() ? 1 : 0;
    }
}

} // namespace

BENCHMARK(BM_BareUdpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverUdp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPropertiesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
