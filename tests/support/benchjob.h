#pragma once

#include "protocol/dataslot.h"

#include <QCoreApplication>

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
    while (!_slot.CreateJob(_job))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return ok;
}
