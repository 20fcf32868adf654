// main() of every benchmark program: the application object is the GUI
// thread that job callbacks land on. The logger is the one the programs ship
// with (debug lines on and enciphered, its own thread writing the file), so
// every figure includes what logging costs them.
#include "core/logger.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir logFolder;
    auto logger = std::make_unique<TLogger>(
        logFolder.path(), QString(), QStringLiteral("bench"), QString(), TLogStartFacts {});
    g_Logger = logger.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_Logger = nullptr;
    logger.reset();
    return 0;
}
