#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <functional>

class TCliSession;

// firmware FILE: checks the file against the connected module, asks (unless
// --yes; _readAnswer gives the user's line), uploads, waits for the module's
// restart and reports the firmware version it comes back with.
void RunFirmwareCommand(const TCliOptions& _options, TCliSession& _session, TCliIo& _io,
    std::function<QString()> _readAnswer, std::function<void(int)> _done);
