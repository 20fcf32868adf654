#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

class TCliSession;

// read and write: the configuration record through the same code the GUI
// uses (the CFG table select, the properties record with its handlers and
// rules, the write to-do of the changed properties).
TCliExitCode RunReadCommand(const TCliOptions& _options, TCliSession& _session, TCliIo& _io);
TCliExitCode RunWriteCommand(const TCliOptions& _options, TCliSession& _session, TCliIo& _io);
// Refuses a raw value the command syntax would misread (set).
TCliExitCode CheckRawAssignments(const TCliOptions& _options, TCliIo& _io);
