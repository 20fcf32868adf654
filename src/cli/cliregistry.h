#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <functional>
#include <memory>

class TSettingsModule;

// registry list|show|add|remove|export|import: the GUI's module registry without the GUI. _done gets
// the exit status once the secret store has answered every write the command made.
void RunRegistryCommand(const TCliOptions& _options, TCliIo& _io, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, std::function<void(int)> _done);

// --name: the options with the connection of the registered module (mode, address, port,
// identifiers), or the exit status and the reason it cannot be used.
using TRegisteredOptions = std::function<void(int _code, const QString& _error, const TCliOptions& _options)>;
void ResolveRegisteredModule(const TCliOptions& _options, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, TRegisteredOptions _done);
