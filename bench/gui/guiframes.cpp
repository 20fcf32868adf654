// How many information frames a second the tool takes in with its window shown on the debug page,
// whether the information queue had to drop any, and how much of a core the GUI thread spends.
// A producer thread stands in for the information worker: it pushes debug lines, with a status
// frame among every ten, into the queue at a set rate for a few seconds; the window's own data
// module takes the batches the queue delivers, exactly as when connected.
//
//   bench_guiframes [--benchmark_filter=...]      offscreen unless QT_QPA_PLATFORM says otherwise
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "protocol/informationqueue.h"
#include "ui/frmmain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace {

constexpr int c_Seconds = 3;

double ThreadCpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The main window over its data module, with settings of its own, shown on the debug page.
struct TShownWindow
{
    TShownWindow()
    {
        TSettingsPaths paths;
        paths.m_UserIniFile = Folder.filePath(QStringLiteral("veridan-remoter.local"));
        paths.m_SharedIniFile = Folder.filePath(QStringLiteral("veridan-remoter.common"));
        paths.m_LocalizationFolder = QStringLiteral(VERIDAN_BIN_DIR "/Localization");
        paths.m_TimeZoneFile = QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.tzi");
        DmMain = std::make_unique<TdmMain>(paths);
        Window = std::make_unique<TfrmMain>(*DmMain);
        DmMain->DoAfterCreated();
        Window->DoAfterCreated();
        // Frames are kept only with an access level; offline the tool has the full one.
        DmMain->SetOfflineAccessLevel();
        Window->show();
        Window->ShowPage(pgDebug);
        QCoreApplication::processEvents();
    }

    QTemporaryDir Folder;
    std::unique_ptr<TdmMain> DmMain;
    std::unique_ptr<TfrmMain> Window;
};

TInformationFrame Frame(uint64_t _serial)
{
    TInformationFrame frame;
    frame.Arrived = QDateTime::currentDateTime();
    if (_serial % 10 == 9) {
        frame.Tag = QStringLiteral("STATE");
        frame.Information = QStringLiteral("{IN2=%1}").arg(_serial % 2);
        frame.Kind = ikStatus;
    } else {
        static const char* const tags[] = { "DEBUG", "MSG", "GSMA", "GSMB" };
        frame.Tag = QLatin1String(tags[_serial % 4]);
        frame.Information
            = QStringLiteral("(%1)GPRS socket 3: %2 bytes queued, link up").arg(_serial % 97).arg(_serial);
        frame.Kind = ikDebug;
    }
    return frame;
}

void BM_GuiAbsorbsInformationFrames(benchmark::State& _state)
{
    static TShownWindow window;
    const int rate = int(_state.range(0));
    TInformationQueue queue;
    window.DmMain->Information().Attach(&queue);
    uint64_t absorbed = 0;
    uint64_t batches = 0;
    QObject::connect(
        &queue, &TInformationQueue::framesArrived, &queue, [&](const TInformationFrames& _frames) {
            absorbed += uint64_t(_frames.size());
            ++batches;
        });
    double cpu = 0;
    double wall = 0;
    uint64_t pushed = 0;
    for (auto _ : _state) {
        std::atomic<bool> done { false };
        std::thread producer([&queue, &done, &pushed, rate] {
            // Paced by the millisecond, as a module streams; the pace is the module's, not a wait
            // for a result.
            using TClock = std::chrono::steady_clock;
            const TClock::time_point start = TClock::now();
            uint64_t serial = 0;
            for (int ms = 1; ms <= c_Seconds * 1000; ++ms) {
                const uint64_t due = uint64_t(rate) * uint64_t(ms) / 1000;
                while (serial < due)
                    queue.Push(Frame(serial++));
                std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            }
            pushed += serial;
            done = true;
        });
        QElapsedTimer clock;
        clock.start();
        const double cpuStart = ThreadCpuSeconds();
        while (!done.load() || queue.PendingCount() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        producer.join();
        QCoreApplication::processEvents();
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += double(clock.nsecsElapsed()) / 1e9;
    }
    window.DmMain->Information().Attach(nullptr);
    _state.counters["frames_per_s"] = double(absorbed) / wall;
    _state.counters["absorbed"] = double(absorbed);
    _state.counters["pushed"] = double(pushed);
    _state.counters["dropped"] = double(queue.DroppedCount());
    _state.counters["batches"] = double(batches);
    _state.counters["gui_cpu_percent"] = 100.0 * cpu / wall;
    _state.counters["debug_rows"] = window.DmMain->DebugMessages().Table().RecordCount();
}
BENCHMARK(BM_GuiAbsorbsInformationFrames)
    ->Arg(2000)
    ->Arg(5000)
    ->Arg(10000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
