// A property read through the whole stack (data worker, direct-IP connector,
// UDP on loopback, module endpoint, simulated module) against a bare UDP echo
// round trip measured in the same run; the whole configuration read of the
// default scenario and of a large one, against their requests' worth of bare
// round trips; and the CPU a connected, idle link costs.
#include "support/udprig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace {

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

void BM_BareUdpEcho(benchmark::State& _state)
{
    TModuleThread module;
    TEchoClient echo(module);
    for (auto _ : _state)
        echo.RoundTrip();
}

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

// First: the shipped logger writes the lines of the other benchmarks once a second, which
// would count as the idle link's processor time.
BENCHMARK(BM_ConnectedIdleCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareUdpEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyReadOverUdp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullPropertiesRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullPropertiesReadLarge)->Unit(benchmark::kMillisecond);
