// What the information frames cost the engine: frames per second the worker,
// the queue and the main data module's tables absorb (status changes and debug
// lines, the debug table at its cap), and the processor time the idle worker
// of a connected tool burns while the module sends nothing.
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "protocol/informationqueue.h"
#include "protocol/informationslot.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

struct TRig
{
    TRig()
        : dmMain(TSettingsPaths {}, true)
    {
        connector = TConnector::Make<TScriptedConnector>();
        context.SetConnector(connector);
        dmMain.Information().Attach(&queue);
        slot = std::make_unique<TInformationSlot>(&context, &queue);
        slot->Start();
        // Bytes that come before the worker has bound its channel have nowhere to go.
        const QDeadlineTimer bound(5000);
        while (!slot->Channel() && !bound.hasExpired())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TRig()
    {
        slot->Stop();
        slot.reset();
        context.SetConnector(nullptr);
    }

    TFakeConnectionContext context;
    std::shared_ptr<TScriptedConnector> connector;
    TInformationQueue queue;
    TdmMain dmMain;
    std::unique_ptr<TInformationSlot> slot;
};

// One second's worth of a chatty module: every eighth frame a status change, the rest debug lines.
QByteArray Burst(int _frames)
{
    QByteArray bytes;
    for (int i = 0; i < _frames; ++i) {
        if (i % 8 == 0)
            bytes += QStringLiteral("STATE:{IN2=%1}").arg(i % 2).toUtf8();
        else
            bytes += QStringLiteral("GSMA:(%1)AT+CSQ +CSQ: 21,0 a line of modem traffic").arg(i).toUtf8();
        bytes += '\x03';
    }
    return bytes;
}

// A connected tool whose module sends nothing: the share of one core the process uses. Before the
// frames, whose lines the shipped logger would still be writing.
void BM_IdleConnectedWorker(benchmark::State& _state)
{
    TRig rig;
    for (auto _ : _state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        _state.counters["coreShare%"] = (ProcessCpuSeconds() - before) / 2.0 * 100.0;
    }
}
BENCHMARK(BM_IdleConnectedWorker)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FramesAbsorbed(benchmark::State& _state)
{
    const int frames = int(_state.range(0));
    TRig rig;
    const QByteArray burst = Burst(frames);
    uint64_t read = rig.slot->FramesRead();
    for (auto _ : _state) {
        // The transport hands the frames over in 1 KiB pieces; _state.range(1) spreads them over a
        // second, as a module streaming at that rate does, 0 sends them as one burst.
        const qsizetype pieces = (burst.size() + 1023) / 1024;
        for (qsizetype piece = 0; piece < pieces; ++piece) {
            const auto delay = std::chrono::milliseconds(_state.range(1) ? piece * 1000 / pieces : 0);
            rig.connector->Inject({ burst.mid(piece * 1024, 1024), delay, TInformationSlot::c_ChannelIndex });
        }
        read += uint64_t(frames);
        const QDeadlineTimer bound(30000);
        while ((rig.slot->FramesRead() < read || rig.queue.PendingCount() > 0) && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    _state.SetItemsProcessed(int64_t(_state.iterations()) * frames);
    _state.counters["dropped"] = double(rig.queue.DroppedCount());
    _state.counters["debugRows"] = double(rig.dmMain.DebugMessages().Table().RecordCount());
}
BENCHMARK(BM_FramesAbsorbed)
    ->Args({ 1000, 0 })
    ->Args({ 2000, 1 })
    ->Args({ 4000, 1 })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
