// A property read through the whole stack (data worker, direct-IP connector,
// UDP on loopback, module endpoint, simulated module) against a bare UDP echo
// round trip measured in the same run; the whole configuration read of the
// default scenario and of a large one, against their requests' worth of bare
// round trips; and the CPU a connected, idle link costs.
#include "protocol/dataslot.h"
#include "sim/moduleinterpreter.h"
#include "sim/udpmoduleendpoint.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"
#include "transports/udp/udpconnector.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
const QString c_DefaultScenario = QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json");

// The default scenario with 150 more configuration groups of ten keys each,
// near the module's limit of rows, as a well-used installation would have.
QByteArray LargeScenario()
{
    QFile file(c_DefaultScenario);
    file.open(QIODevice::ReadOnly);
    QJsonObject scenario = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject tables = scenario.value(QStringLiteral("tables")).toObject();
    QJsonArray cfg = tables.value(QStringLiteral("CFG")).toArray();
    for (int group = 1; group <= 150; ++group) {
        QJsonArray pairs;
        for (int key = 1; key <= 10; ++key)
            pairs.append(QJsonArray {
                QStringLiteral("K%1").arg(key), QStringLiteral("value %1.%2").arg(group).arg(key) });
        cfg.append(QJsonObject { { QStringLiteral("group"), QStringLiteral("BENCH%1:CFG").arg(group) },
            { QStringLiteral("pairs"), pairs } });
    }
    tables.insert(QStringLiteral("CFG"), cfg);
    scenario.insert(QStringLiteral("tables"), tables);
    return QJsonDocument(scenario).toJson(QJsonDocument::Compact);
}

// The module side runs on its own thread with its own event loop, as the
// simulator program would in its own process.
struct TModuleThread
{
    explicit TModuleThread(const QByteArray& _scenario = {})
    {
        loaded = _scenario.isEmpty() ? interpreter.State().LoadFile(c_DefaultScenario)
                                     : interpreter.State().LoadJson(_scenario);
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
    bool loaded = false;
    std::atomic<int> requests { 0 };
    TUDPModuleEndpoint* endpoint = nullptr;
    QUdpSocket* echo = nullptr;
    bool moved = [this] {
        anchor.moveToThread(&thread);
        return true;
    }();
};

// A plain socket against the module thread's echo: the floor any request
// over this link pays.
struct TEchoClient
{
    explicit TEchoClient(const TModuleThread& _module)
    {
        to.sin_family = AF_INET;
        to.sin_port = htons(_module.echo->localPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~TEchoClient() { close(fd); }
    void RoundTrip()
    {
        sendto(
            fd, request.constData(), size_t(request.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        benchmark::DoNotOptimize(recv(fd, reply, sizeof(reply), 0));
    }
    // Mean seconds of one round trip over _count of them.
    double Measure(int _count)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < _count; ++i)
            RoundTrip();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / _count;
    }
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    const QByteArray request = QByteArray(48, 'x');
    char reply[2048];
};

void BM_BareUdpEcho(benchmark::State& _state)
{
    TModuleThread module;
    TEchoClient echo(module);
    for (auto _ : _state)
        echo.RoundTrip();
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

// The whole configuration table, page by page as the direct-IP mode asks for
// it. ratio: the read's time over as many bare echo round trips as it made
// requests (1.0 would be a stack that costs nothing).
void FullPropertiesRead(benchmark::State& _state, const QByteArray& _scenario)
{
    TModuleThread module(_scenario);
    TToolSide tool(module.endpoint->Port());
    if (!module.loaded || !tool.connector->GetIsConnected()) {
        _state.SkipWithError("no scenario or no link");
        return;
    }
    const double roundTrip = TEchoClient(module).Measure(2000);
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    const int rows = module.interpreter.State().Table(QStringLiteral("CFG"))->RowCount();
    const int before = module.requests.load();
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : _state)
        if (!tool.Run(job))
            _state.SkipWithError("select failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / double(_state.iterations());
    // Every thread of both sides: on a shared machine steadier than the time.
    _state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuBefore) * 1e3 / double(_state.iterations());
    const double requests = double(module.requests.load() - before) / double(_state.iterations());
    _state.counters["requests"] = requests;
    _state.counters["read_ms"] = seconds * 1e3;
    _state.counters["echo_us"] = roundTrip * 1e6;
    _state.counters["ratio"] = seconds / (requests * roundTrip);
    _state.counters["rows"] = rows;
    _state.counters["ms_per_row"] = seconds * 1e3 / rows;
}

void BM_FullPropertiesRead(benchmark::State& _state)
{
    FullPropertiesRead(_state, {});
}

void BM_FullPropertiesReadLarge(benchmark::State& _state)
{
    FullPropertiesRead(_state, LargeScenario());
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
BENCHMARK(BM_FullPropertiesReadLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
