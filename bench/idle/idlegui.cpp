// The processor time a connected, idle GUI takes. Starts the program (offscreen is fine), connects
// it over direct IP to the module given as "address:port" (a veridan-sim), lets it settle, then
// reads the process's user and system time over a quiet period and prints it as a share of one
// core. scripts/idle-cpu runs it against a fresh simulator.
//
//   bench_idlegui ADDRESS:PORT [SECONDS]      the password comes from VERIDAN_PASSWORD (1234)
#include "ui/connectionpage.h"
#include "ui/frmmain.h"
#include "ui/remoterprogram.h"
#include "ui/screenshotwalker.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int c_SettleMs = 5000;

// User plus system time of a process or thread from its stat file, in clock ticks; -1 when
// unreadable.
long long Ticks(const QString& _statFile)
{
    QFile stat(_statFile);
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name may hold blanks; the fields after its closing parenthesis are fixed.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

long long ProcessTicks()
{
    return Ticks(QStringLiteral("/proc/self/stat"));
}

// Ticks per thread ("tid name"), to tell which thread spends the time.
QMap<QString, long long> ThreadTicks()
{
    QMap<QString, long long> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        const QString name
            = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
        threads.insert(tid + u' ' + name, Ticks(tasks.filePath(tid + QStringLiteral("/stat"))));
    }
    return threads;
}

void PrintThreads(const QMap<QString, long long>& _before, const QMap<QString, long long>& _after)
{
    for (auto it = _after.constBegin(); it != _after.constEnd(); ++it) {
        const long long spent = it.value() - _before.value(it.key(), 0);
        if (spent > 0)
            std::printf("  thread %s: %lld ticks\n", qPrintable(it.key()), spent);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_idlegui ADDRESS:PORT [SECONDS]\n");
        return 2;
    }
    const QString module = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::stoi(argv[2]) : 10;
    int result = 1;
    const int exitCode = RunRemoter(argc, argv, [&](TfrmMain& _window) {
        TScreenshotWalker::FillInModule(_window, module);
        _window.ConnectionPage()->PasswordEditor()->setText(
            qEnvironmentVariable("VERIDAN_PASSWORD", QStringLiteral("1234")));
        _window.ActConnect()->trigger();
        QTimer::singleShot(c_SettleMs, &_window, [&_window, seconds, &result] {
            if (!_window.Connected()) {
                std::fprintf(stderr, "bench_idlegui: not connected after %d ms\n", c_SettleMs);
                _window.close();
                return;
            }
            const long long ticks = ProcessTicks();
            const QMap<QString, long long> threads = ThreadTicks();
            auto* elapsed = new QElapsedTimer;
            elapsed->start();
            QTimer::singleShot(seconds * 1000, &_window, [&_window, ticks, threads, elapsed, &result] {
                const double wall = double(elapsed->nsecsElapsed()) / 1e9;
                delete elapsed;
                const double cpu = double(ProcessTicks() - ticks) / double(sysconf(_SC_CLK_TCK));
                std::printf("idle CPU of the connected GUI: %.3f s over %.1f s = %.2f %% of a core (%s)\n",
                    cpu, wall, 100.0 * cpu / wall, _window.Connected() ? "still connected" : "disconnected");
                PrintThreads(threads, ThreadTicks());
                std::fflush(stdout);
                result = _window.Connected() ? 0 : 1;
                _window.close();
            });
        });
    });
    return exitCode != 0 ? exitCode : result;
}
