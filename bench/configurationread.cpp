// The whole configuration read as the window runs it (the driver: the properties, then the eight
// tables one select after another) over the direct-IP link on loopback, for the default scenario
// and for the expansion board's (30 inputs, 60 input events and their operations). ratio: the
// read's time over as many bare echo round trips as it made requests.
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "support/udprig.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QByteArray Scenario(const char* _name)
{
    QFile file(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/") + QString::fromLatin1(_name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void ConfigurationRead(benchmark::State& _state, const char* _scenario)
{
    TModuleThread module(Scenario(_scenario));
    TToolSide tool(module.endpoint->Port());
    if (!module.loaded || !tool.connector->GetIsConnected()) {
        _state.SkipWithError("no scenario or no link");
        return;
    }
    QTemporaryDir folder;
    TSettingsPaths paths;
    paths.m_UserIniFile = folder.filePath(QStringLiteral("veridan-remoter.local"));
    paths.m_SharedIniFile = folder.filePath(QStringLiteral("veridan-remoter.common"));
    paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
    paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
    TdmMain dmMain(paths, true);
    TOperationDriver driver(dmMain);
    driver.SetDataSlot(tool.slot.get());
    bool finished = false;
    bool succeeded = false;
    QObject::connect(&driver, &TOperationDriver::OperationFinished, &driver, [&](int, bool _succeeded) {
        finished = true;
        succeeded = _succeeded;
    });

    const double roundTrip = TEchoClient(module).Measure(2000);
    const int before = module.requests.load();
    const double cpuBefore = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : _state) {
        finished = false;
        driver.StartRead();
        // The benchmark's thread is the GUI thread: it runs the driver's steps and the callbacks.
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!succeeded)
            _state.SkipWithError("the read failed");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()
        / double(_state.iterations());
    _state.counters["cpu_ms"] = (ProcessCpuSeconds() - cpuBefore) * 1e3 / double(_state.iterations());
    const double requests = double(module.requests.load() - before) / double(_state.iterations());
    int rows = 0;
    for (const TMirroredTable* table : dmMain.ConfigurationTables().ReadOrder())
        rows += table->LiveCount();
    _state.counters["requests"] = requests;
    _state.counters["read_ms"] = seconds * 1e3;
    _state.counters["echo_us"] = roundTrip * 1e6;
    _state.counters["ratio"] = seconds / (requests * roundTrip);
    _state.counters["table_rows"] = rows;
    driver.Stop();
}

void BM_ConfigurationReadDefault(benchmark::State& _state)
{
    ConfigurationRead(_state, "default-scenario.json");
}

void BM_ConfigurationReadExpansion(benchmark::State& _state)
{
    ConfigurationRead(_state, "expansion-scenario.json");
}

} // namespace

BENCHMARK(BM_ConfigurationReadDefault)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigurationReadExpansion)->Unit(benchmark::kMillisecond);
