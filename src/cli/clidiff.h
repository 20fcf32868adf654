#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "model/diff/configurationsnapshot.h"

#include <functional>
#include <memory>
#include <optional>

class TCliSession;
class TSettingsModule;

// diff A B: each side a configuration file (a read --json output or an archive) or the connected
// module, read now; the differences printed as diff prints them, the exit status 0 when equal, 1
// when they differ (ecDiffTrouble when a side could not be had).
struct TCliDiffSources
{
    // The files' configurations; a side that is the module stays empty until it is read.
    TConfigurationSnapshot Sides[2];
    bool FromModule[2] = { false, false };
    bool NeedsModule() const { return FromModule[0] || FromModule[1]; }
};

// Loads the file sides; the refusal names the file.
std::optional<QString> LoadDiffSources(const TCliOptions& _options,
    const std::shared_ptr<TSettingsModule>& _settings, TCliDiffSources& _sources);
// Compares and reports; returns the exit status.
int ReportDiff(const TCliOptions& _options, TCliIo& _io, const TCliDiffSources& _sources);
// Reads the module's configuration into the module sides, then compares.
void RunDiffCommand(const TCliOptions& _options, std::shared_ptr<TCliDiffSources> _sources,
    TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
