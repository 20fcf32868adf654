#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <memory>

class TSettingsModule;

// The commands on configuration archives that need no module: archive show
// (an export's identification and configuration, printed as read prints a
// module's) and backups (the automatic backups under the work folder).
// Each returns its exit status.
int RunArchiveShow(const TCliOptions& _options, TCliIo& _io);
int RunBackupsCommand(
    const TCliOptions& _options, TCliIo& _io, const std::shared_ptr<TSettingsModule>& _settings);
