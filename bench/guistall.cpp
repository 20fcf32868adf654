// The longest stall of the GUI thread when the user starts an action while a
// job of a silent module runs: before the job queue the action waited, on the
// GUI thread, for the worker to take its job (up to the running job's
// time-out). Measured as the largest gap between ticks of a 1 ms timer.
#include "common/memtable.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/settingsaccess.h"
#include "protocol/dataslot.h"
#include "support/propertysettings.h"
#include "support/scriptedconnector.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Runs the event loop for _ms and returns the largest gap between two ticks.
double LargestGapMs(int _ms)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 largest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        largest = std::max(largest, now - last);
        last = now;
    });
    tick.start(1);
    while (clock.elapsed() < _ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return double(largest) / 1e6;
}

void BM_GuiStallWhileAJobRuns(benchmark::State& _state)
{
    auto connector = TConnector::Make<TScriptedConnector>();
    connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; }); // silent
    TFakeConnectionContext context;
    context.SetConnector(connector);
    context.SetMode(cmUDP);
    TDataSlot slot(&context);
    slot.Start();
    auto settings = MakeSettings();
    TModuleProperties properties(*settings);
    properties.SetHooks({});
    properties.InitModuleProperties();
    properties.SetDataSlot(&slot);

    double action = 0;
    double gap = 0;
    for (auto _ : _state) {
        // A restart nobody answers holds the worker for its whole time-out.
        properties.RestartModule();
        while (connector->RequestCount() == 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QElapsedTimer timer;
        timer.start();
        properties.ReadModuleProperties(); // the user presses Read meanwhile
        action += double(timer.nsecsElapsed()) / 1e6;
        gap = std::max(gap, LargestGapMs(300));
        slot.SetCancel(true);
        slot.WaitIdle(TDataSlot::Clock::now() + std::chrono::seconds(5));
        connector->ClearRequests();
    }
    _state.counters["action_ms"] = action / double(_state.iterations());
    _state.counters["largest_gap_ms"] = gap;
    slot.Stop();
    context.SetConnector(nullptr);
}

} // namespace

BENCHMARK(BM_GuiStallWhileAJobRuns)->Iterations(5)->Unit(benchmark::kMillisecond);
