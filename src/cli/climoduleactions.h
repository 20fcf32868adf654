#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <QString>

#include <functional>
#include <optional>

class TCliSession;

// What a module action needs from the user before anything connects: the confirmation of a
// restart or factory reset, the passwords of a change. A refusal is the exit status and its
// message; on success _connectPassword is the password to connect with (a change connects with
// the current one) and _options carries the new password.
std::optional<std::pair<int, QString>> PrepareModuleAction(
    TCliOptions& _options, const TCliEnvironment& _environment, TCliIo& _io, QString& _connectPassword);

// restart, factory-reset, time-sync, test-message, cancel-alarms and password change, through the
// main data module's own commands.
void RunModuleActionCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
