#pragma once

#include "protocol/dataslot.h"
#include "protocol/jobhandle.h"

#include <QEventLoop>
#include <QObject>

#include <ctime>

// Runs the calling (GUI) thread's event loop until the job's handle has ended.
// The thread sleeps until the worker's report arrives, so it takes no
// processor from the threads being measured. The job's own request time-outs
// bound the wait.
inline void WaitUntilEnded(const TJobHandle::TPtr& _handle)
{
    if (_handle->IsEnded())
        return;
    QEventLoop loop;
    QObject::connect(_handle.get(), &TJobHandle::ended, &loop, &QEventLoop::quit);
    loop.exec();
}

// Queues a job and waits until it has ended; true when it succeeded.
inline bool RunJobAndWait(TDataSlot& _slot, const TJob& _job)
{
    const TJobHandle::TPtr handle = _slot.Submit(_job);
    WaitUntilEnded(handle);
    return handle->Outcome() == joSucceeded;
}

// CPU time the whole process has used, for idle-cost figures.
inline double ProcessCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
