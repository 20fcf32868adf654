// Cost of the data worker on top of the link: a property read and a 100-row
// paged select through the worker, against the bare delivery of the same
// scripted link; and the CPU the idle worker burns.
#include "protocol/dataslot.h"
#include "support/benchjob.h"
#include "support/scriptedconnector.h"

#include <QRegularExpression>

#include <benchmark/benchmark.h>

#include <thread>

namespace {

// Stands in for the module, and the checks are tried in order. The ID:UID property read gets a
// fixed value. Any request with __ROWCNT? reports 100 rows. A page request "[+start,count]" gets
// rows start up to min(100, start+count)-1, one line each; "[+90,20]" gives rows 90 to 99.
// Anything else gets an error.
std::vector<TScriptedChunk> Module(const QString& _request)
{
    if (_request.startsWith(QStringLiteral("PROP => ID:UID?")))
        return { TScriptedConnector::Ok(QStringLiteral("ID:UID=0123ABCD")) };
    if (_request.contains(QStringLiteral("__ROWCNT?")))
        return { TScriptedConnector::Ok(QStringLiteral("__ROWCNT=100,__ROWMAX=100")) };
    // Static, so the pattern is built only once across calls.
    static const QRegularExpression page(QStringLiteral("\\[\\+(\\d+),(\\d+)\\]"));
    const auto match = page.match(_request);
    if (match.hasMatch()) {
        QString reply;
        const int start = match.captured(1).toInt();
        for (int i = start; i < std::min(100, start + match.captured(2).toInt()); ++i)
            reply += QStringLiteral("<%1><UID=%1><EN=1><NAME=row %1>\r\n").arg(i);
        return { TScriptedConnector::Ok(reply) };
    }
    return { TScriptedConnector::Error() };
}

// A data worker over the scripted connector.
struct TRig
{
    TRig(TConnectionMode _mode)
    {
        connector = TConnector::Make<TScriptedConnector>();
        connector->SetResponder(Module);
        context.SetConnector(connector);
        context.SetMode(_mode);
        slot = std::make_unique<TDataSlot>(&context);
        slot->Start();
    }
    // The worker is stopped while the connector is still set in the context, and only then is the
    // connector detached.
    ~TRig()
    {
        slot->Stop();
        slot.reset();
        context.SetConnector(nullptr);
    }
    // Blocks until the job ends and returns whether it succeeded.
    bool RunJob(const TJob& _job) { return RunJobAndWait(*slot, _job); }
    TFakeConnectionContext context;
    std::shared_ptr<TScriptedConnector> connector;
    std::unique_ptr<TDataSlot> slot;
};

// Sends the same request as BM_PropertyRead, with no worker in between. The difference between the
// two is the worker's cost.
void BM_BareDelivery(benchmark::State& _state)
{
    auto connector = TConnector::Make<TScriptedConnector>();
    connector->SetResponder(Module);
    // Stand in for a worker so the dispatch reaches this channel.
    struct TProbe : TSlot
    {
        using TSlot::TSlot;
        void Execute() override { BindChannel(); }
    };
    TFakeConnectionContext context;
    context.SetConnector(connector);
    TProbe probe(6, smData, &context);
    probe.Start();
    probe.Stop();
    for (auto _ : _state) {
        // The channel is fetched and checked on each iteration; the benchmark stops at the first
        // iteration that finds none.
        const auto ch = probe.Channel();
        if (!ch) {
            _state.SkipWithError("no channel");
            break;
        }
        ch->Write(QStringLiteral("PROP => ID:UID?\r\n"));
        QString frame;
        // Waits in one-second slices until Read yields a frame.
        while (!ch->Read(frame))
            ch->WaitForInput(std::chrono::steady_clock::now() + std::chrono::seconds(1));
        // Keeps the received frame from being optimized away.
        benchmark::DoNotOptimize(frame);
    }
}

void BM_PropertyRead(benchmark::State& _state)
{
    TRig rig(cmUDP);
    TJob job;
    job.JobType = jtRead;
    job.Todo = QStringLiteral("ID:UID?");
    for (auto _ : _state)
        if (!rig.RunJob(job))
            _state.SkipWithError("read failed");
}

// The scripted module reports 100 rows, so the select pages through all of them.
void BM_Select100Rows(benchmark::State& _state)
{
    TRig rig(cmUSB);
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("INEV");
    for (auto _ : _state)
        if (!rig.RunJob(job))
            _state.SkipWithError("select failed");
    // RequestCount adds up over every iteration, so it is divided by the iteration count to give
    // the requests one select makes, count query included.
    _state.counters["requests"]
        = benchmark::Counter(double(rig.connector->RequestCount()) / double(_state.iterations()));
}

// Measures the CPU of the whole process, every thread included. For example, 0.01 s of CPU in the
// 2 s sleep gives 0.5 percent.
void BM_IdleWorkerCpu(benchmark::State& _state)
{
    TRig rig(cmUDP);
    for (auto _ : _state) {
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double used = ProcessCpuSeconds() - before;
        _state.counters["cpu_percent"] = used / 2.0 * 100.0;
    }
}

} // namespace

// First: the shipped logger writes the lines of the other benchmarks once a second, which
// would count as the idle worker's processor time.
BENCHMARK(BM_IdleWorkerCpu)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDelivery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PropertyRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Select100Rows)->Unit(benchmark::kMicrosecond);
