// What a caller pays to log: a 200-character debug line through the shipped
// logger (debug lines on, enciphered), and the same line in expert mode.
#include "core/logger.h"

#include <benchmark/benchmark.h>

namespace {

const QString c_Sender = QStringLiteral("Run (DataSlot)");

QString DebugLine()
{
    QString line = QStringLiteral("Run -> PROP => IPC1:CFG.IP? <- IPC1:CFG.IP=192.0.2.10");
    while (line.size() < 200)
        line += QStringLiteral(" abcdefghij");
    return line.left(200);
}

void LogDebugLine(benchmark::State& _state, bool _expertMode)
{
    TLogger* logger = g_Logger;
    const bool expertMode = logger->ExpertMode();
    logger->SetParameters(_expertMode, true);
    const QString line = DebugLine();
    for (auto _ : _state)
        logger->Log(ltDebug, c_Sender, line);
    logger->SetParameters(expertMode, true);
}

void BM_LogDebugLine(benchmark::State& _state)
{
    LogDebugLine(_state, false);
}

void BM_LogDebugLineExpert(benchmark::State& _state)
{
    LogDebugLine(_state, true);
}

} // namespace

BENCHMARK(BM_LogDebugLine);
BENCHMARK(BM_LogDebugLineExpert);
