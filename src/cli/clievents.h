#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <functional>

class TCliSession;

// events: the module's queue of reported events with their transmissions and operations; with
// --follow the changes the module reports, as they arrive, until interrupted or --seconds.
void RunEventsCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
