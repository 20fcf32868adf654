#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <functional>

class TCliSession;

// status: the module's status report, raw and as the status page lists it.
void RunStatusCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
// debuglog: the newest lines of the module's stored debug log, newest last.
void RunDebugLogCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
// monitor: the information frames as they arrive, until interrupted or --seconds.
void RunMonitorCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
