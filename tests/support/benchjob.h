#pragma once

#include "protocol/dataslot.h"

#include <QCoreApplication>

#include <ctime>

// Queues a job and spins the calling (GUI) thread until its callback has run;
// true when it succeeded. For benchmarks, which measure without time-outs.
inline bool RunJobAndSpin(TDataSlot& _slot, TJob _job)
{
    bool done = false;
    bool ok = false;
    _job.CallbackProcedure = [&] {
        ok = true;
        done = true;
    };
    _job.CallbackProcedureCaseOfFailure = [&] { done = true; };
    _slot.Submit(_job);
    // The benchmark's own thread is the GUI thread: it serves the callback.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ok;
}

// CPU time the whole process has used, for idle-cost figures.
inline double ProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
