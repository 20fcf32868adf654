// A 256 KiB firmware image through the whole stack (upload job, direct-IP
// connector, UDP on loopback, module endpoint, simulated module) against its
// floor: the 30 ms the module is given after every block plus one bare UDP
// round trip per request, measured in the same run. ratio 1.0 would be an
// upload that costs nothing beyond what the module must see.
#include "protocol/firmwareblocks.h"
#include "support/udprig.h"

#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int c_ImageBytes = 256 * 1024;

QString Image()
{
    QString image;
    image.reserve(c_ImageBytes * 2);
    for (int i = 0; i < c_ImageBytes; ++i)
        image += QString::number((i * 31 + 7) % 256, 16).toUpper().rightJustified(2, u'0');
    return image;
}

void BM_FirmwareUploadOverUdp(benchmark::State& _state)
{
    TModuleThread module;
    TToolSide tool(module.endpoint->Port());
    if (!module.loaded || !tool.connector->GetIsConnected()) {
        _state.SkipWithError("no scenario or no link");
        return;
    }
    const double roundTrip = TEchoClient(module).Measure(2000);
    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = Image();
    const int blocks = (int(job.Todo.size()) + FirmwareBlockLength(cmUDP) - 1) / FirmwareBlockLength(cmUDP);
    double uploadSeconds = 0;
    int requests = 0;
    for (auto _ : _state) {
        const int before = module.requests.load();
        const auto start = std::chrono::steady_clock::now();
        const TJobHandle::TPtr handle = tool.slot->Submit(job);
        // The upload ends where the module takes over: checksum accepted, waiting for its restart.
        // Woken by the job's own reports, so that this thread takes no processor from the two
        // it measures; the timer only bounds a hung run.
        {
            QEventLoop loop;
            QObject::connect(handle.get(), &TJobHandle::progress, &loop, [&] {
                if (tool.slot->Progress().Mode == tmInitialize2)
                    loop.quit();
            });
            QObject::connect(handle.get(), &TJobHandle::ended, &loop, &QEventLoop::quit);
            QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
            loop.exec();
        }
        uploadSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        requests += module.requests.load() - before;
        // The link loss of the restart, as the connection manager reports it, ends the job.
        tool.slot->SetWaitingRequest(true);
        WaitUntilEnded(handle);
        tool.slot->SetWaitingRequest(false);
        if (tool.slot->LastOutcome() != joSucceeded)
            _state.SkipWithError("upload failed");
    }
    const double iterations = double(_state.iterations());
    const double seconds = uploadSeconds / iterations;
    const double floor = blocks * c_FirmwareBlockPauseMs / 1000.0 + (blocks + 2) * roundTrip;
    _state.counters["blocks"] = blocks;
    _state.counters["requests"] = requests / iterations;
    _state.counters["echo_us"] = roundTrip * 1e6;
    _state.counters["upload_s"] = seconds;
    _state.counters["floor_s"] = floor;
    _state.counters["ratio"] = seconds / floor;
}

} // namespace

BENCHMARK(BM_FirmwareUploadOverUdp)->Iterations(1)->Unit(benchmark::kSecond);
