#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <functional>

class TCliSession;

// read and write: the configuration record through the same code the GUI
// uses (the CFG table select, the properties record with its handlers and
// rules, the write to-do of the changed properties).
// Each reports its exit status through _done once its jobs have ended.
void RunReadCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
void RunWriteCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
