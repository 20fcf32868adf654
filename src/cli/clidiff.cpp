/*
 * Compares two configurations for the diff command. Each side is an export archive, a read's JSON,
 * or the connected module. LoadDiffSources loads the file sides and marks the module sides.
 * RunDiffCommand then reads the module once and copies its snapshot into every marked side before
 * ReportDiff compares them. The exit status is 0 when equal and 1 when they differ; a failed
 * module read gives ecDiffTrouble, or ecNoConnection when the connection failed.
 */
#include "cli/clidiff.h"

#include "cli/cliconfiguration.h"
#include "cli/clireport.h"
#include "cli/clisession.h"
#include "common/version.h"
#include "engine/configurationarchive.h"
#include "engine/configurationtables.h"
#include "engine/detachedconfiguration.h"
#include "model/diff/configurationdiff.h"

#include <QFile>

namespace {

// The key column of every configuration table, by its module name.
const QList<QPair<QString, QString>>& KeyColumns()
{
    // Built once, on first use, from a fresh table set in read order; the pairs are handed to the
    // JSON loader with every file read.
    static const QList<QPair<QString, QString>> columns = [] {
        const TConfigurationTables tables;
        QList<QPair<QString, QString>> list;
        for (const TMirroredTable* table : tables.ReadOrder())
            list.append({ table->ModuleTable(), table->KeyColumn() });
        return list;
    }();
    return columns;
}

std::optional<QString> LoadFile(const QString& _path, TConfigurationSnapshot& _snapshot)
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(_path, file.errorString());
    const QByteArray bytes = file.readAll();
    // An export archive is a ZIP file; anything else is taken for a read's JSON.
    if (bytes.startsWith("PK")) {
        TDetachedConfiguration configuration;
        if (const auto refusal
            = LoadConfigurationArchiveDetached(_path, TBuildVersion::Major(), configuration))
            return QStringLiteral("%1: %2").arg(_path, *refusal);
        _snapshot.Properties = SnapshotProperties(configuration.PropertiesTable());
        for (const TMirroredTable* table : configuration.Tables().ReadOrder())
            _snapshot.Tables.append(SnapshotTable(*table));
        return std::nullopt;
    }
    // Any file that does not start with "PK" goes to the JSON loader, whose refusal is prefixed
    // with the path.
    if (const auto refusal = SnapshotFromJson(bytes, KeyColumns(), _snapshot))
        return QStringLiteral("%1: %2").arg(_path, *refusal);
    return std::nullopt;
}

} // namespace

std::optional<QString> LoadDiffSources(
    const TCliOptions& _options, const std::shared_ptr<TSettingsModule>& _settings, TCliDiffSources& _sources)
{
    static_cast<void>(_settings);
    for (int side = 0; side < 2; ++side) {
        // value() gives an empty string for a missing side; that is not the module marker, so it
        // is opened as a file and fails as unreadable.
        const QString source = _options.DiffSources.value(side);
        _sources.FromModule[side] = source == QLatin1String(c_DiffModuleSource);
        if (_sources.FromModule[side])
            continue;
        // The first side that fails stops the loading, so the second file is not tried.
        if (const auto refusal = LoadFile(source, _sources.Sides[side]))
            return refusal;
    }
    return std::nullopt;
}

int ReportDiff(const TCliOptions& _options, TCliIo& _io, const TCliDiffSources& _sources)
{
    const TConfigurationDiff diff = DiffConfigurations(_sources.Sides[0], _sources.Sides[1]);
    if (_options.Json) {
        // "ok": the comparison ran; the exit status says whether they differ.
        Report(_io, true, ecSuccess, QString(), diff.Json());
    } else if (!diff.IsEmpty()) {
        _io.Out << diff.Text();
        _io.Out.flush();
    }
    // Equal snapshots give 0 and any difference gives 1, in both JSON and text output.
    return diff.IsEmpty() ? ecSuccess : ecFailure;
}

void RunDiffCommand(const TCliOptions& _options, std::shared_ptr<TCliDiffSources> _sources,
    TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto configuration = MakeConfiguration(_session);
    // The callback holds configuration, which keeps it alive until the read reports.
    configuration->Read(
        [configuration, _options, _sources, &_io, _done](TCliExitCode _code, const QString& _error) {
            if (_code != ecSuccess) {
                // Any failure other than a lost connection becomes ecDiffTrouble, so a caller can
                // tell "could not compare" from "differ" (1).
                const int code = _code == ecNoConnection ? ecNoConnection : ecDiffTrouble;
                _done(Report(
                    _io, _options.Json, code, QStringLiteral("reading the configuration failed: ") + _error));
                return;
            }
            const TConfigurationSnapshot module = configuration->DmMain().Snapshot();
            // When both sides are the module, both get the same snapshot and compare equal.
            for (int side = 0; side < 2; ++side)
                if (_sources->FromModule[side])
                    _sources->Sides[side] = module;
            _done(ReportDiff(_options, _io, *_sources));
        });
}
