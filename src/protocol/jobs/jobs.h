#pragma once

#include "protocol/jobhandler.h"

#include <memory>

// One factory per job type; each handler lives in its own file.
std::unique_ptr<TJobHandler> MakeReadPropertiesJob();
std::unique_ptr<TJobHandler> MakeWritePropertiesJob();
std::unique_ptr<TJobHandler> MakeSelectJob();
std::unique_ptr<TJobHandler> MakeResetJob();
std::unique_ptr<TJobHandler> MakeMultiTodoJob();
std::unique_ptr<TJobHandler> MakeCheckPasswordJob();
std::unique_ptr<TJobHandler> MakeFcfgCheckingJob();
