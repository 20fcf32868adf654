#pragma once

#include "protocol/dataslot.h"
#include "protocol/jobhandle.h"

#include <QEventLoop>
#include <QObject>

#include <ctime>

// Queues a job and runs the calling (GUI) thread's event loop until the job's
// handle has ended; true when it succeeded. The thread sleeps until the
// worker's report arrives, so it takes no processor from the threads being
// measured. The job's own request time-outs bound the wait.
inline bool RunJobAndWait(TDataSlot& _slot, const TJob& _job)
{
    const TJobHandle::TPtr handle = _slot.Submit(_job);
    if (!handle->IsEnded()) {
        QEventLoop loop;
        QObject::connect(handle.get(), &TJobHandle::ended, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return handle->Outcome() == joSucceeded;
}

// CPU time the whole process has used, for idle-cost figures.
inline double ProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
