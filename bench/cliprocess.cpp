// What a script pays for veridan-cli against a local simulator: identify end
// to end, and the cost of each further key of a get (the difference between
// 201 keys and one, per key), process start included.
#include "support/spawnedsim.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QString c_Cli = QStringLiteral(VERIDAN_BIN_DIR "/veridan-cli");
const QString c_Sim = QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim");

struct TSimRig
{
    TSimRig()
    {
        // The programs' data and logs go to a folder of the benchmark's own.
        qputenv("XDG_DATA_HOME", QDir(Folder.path()).filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", QDir(Folder.path()).filePath(QStringLiteral("config")).toUtf8());
        qputenv("VERIDAN_PASSWORD", "1234");
        QString error;
        Started = Sim.Start(c_Sim, { QStringLiteral("--port"), QStringLiteral("0") }, 10000, &error);
    }
    ~TSimRig() { Sim.Stop(5000); }

    // Milliseconds of one run, or -1 when it failed.
    double Run(const QStringList& _command)
    {
        QStringList arguments = { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QString::number(Sim.Port()) };
        arguments += _command;
        QElapsedTimer timer;
        timer.start();
        QString stderrText;
        const int status = TSpawnedSim::RunToEnd(c_Cli, arguments, 60000, &stderrText);
        return status == 0 ? double(timer.nsecsElapsed()) / 1e6 : -1.0;
    }

    QTemporaryDir Folder;
    TSpawnedSim Sim;
    bool Started = false;
};

void BM_CliIdentify(benchmark::State& _state)
{
    TSimRig rig;
    if (!rig.Started) {
        _state.SkipWithError("the simulator did not start");
        return;
    }
    double help = 0;
    double identify = 0;
    for (auto _ : _state) {
        help += rig.Run({ QStringLiteral("--help") });
        const double ms = rig.Run({ QStringLiteral("identify") });
        if (ms < 0) {
            _state.SkipWithError("identify failed");
            return;
        }
        identify += ms;
    }
    const double n = double(_state.iterations());
    // A process that does nothing but print its help is the floor of any run.
    _state.counters["process_start_ms"] = help / n;
    _state.counters["identify_ms"] = identify / n;
    _state.counters["identify_over_start_ms"] = (identify - help) / n;
}

void BM_CliGetPerKey(benchmark::State& _state)
{
    TSimRig rig;
    if (!rig.Started) {
        _state.SkipWithError("the simulator did not start");
        return;
    }
    QStringList many = { QStringLiteral("get") };
    for (int i = 0; i < 201; ++i)
        many.append(QStringLiteral("ID:UID"));
    double one = 0;
    double all = 0;
    for (auto _ : _state) {
        const double a = rig.Run({ QStringLiteral("get"), QStringLiteral("ID:UID") });
        const double b = rig.Run(many);
        if (a < 0 || b < 0) {
            _state.SkipWithError("get failed");
            return;
        }
        one += a;
        all += b;
    }
    const double n = double(_state.iterations());
    _state.counters["get_1_ms"] = one / n;
    _state.counters["get_201_ms"] = all / n;
    _state.counters["per_key_ms"] = (all - one) / n / 200.0;
}

} // namespace

BENCHMARK(BM_CliIdentify)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CliGetPerKey)->Iterations(5)->Unit(benchmark::kMillisecond);
