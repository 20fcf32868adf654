#pragma once

#include "protocol/job.h"

#include <map>
#include <memory>

class TDataSlot;

// What the worker does for one job type. Each type is a small class of its
// own (protocol/jobs/); the worker looks the handler up by type, so a new job
// type is a new handler, not a new branch of the worker.
//
// Execute runs on the worker's thread (or on the connection manager's, for a
// waiting request). It talks to the module through the worker's request
// primitives and ends every path with TDataSlot::Finish.
class TJobHandler
{
public:
    virtual ~TJobHandler() = default;
    virtual void Execute(TDataSlot& _slot, TJob& _job) = 0;
};

using TJobHandlers = std::map<TJobType, std::unique_ptr<TJobHandler>>;

// The handlers of every job type this build knows.
TJobHandlers MakeJobHandlers();
