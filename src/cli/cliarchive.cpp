/*
 * Reads an exported configuration archive without a module and shows its identification lines, the
 * module properties and the tables, either as KEY=VALUE assignments or as one JSON report. It also
 * lists the automatic backups for each module UID under the work directory. Both commands build
 * their JSON data in either output mode and pass it to Report, whose return value is the exit
 * status.
 */
#include "cli/cliarchive.h"

#include "cli/clireport.h"
#include "cli/clitables.h"
#include "common/version.h"
#include "engine/automaticbackups.h"
#include "engine/configurationarchive.h"
#include "engine/detachedconfiguration.h"
#include "model/properties/propertycatalogue.h"
#include "model/settings/settingsmodule.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace {

// The identification file's lines by key, with the JSON name of each.
const struct
{
    // Key is the line's name in the identification file; Json is its name in the JSON object and,
    // after "identification.", in the printed assignments.
    const char* Key;
    const char* Json;
} c_IdentificationLines[] = { { "exe name", "exeName" }, { "exe version", "exeVersion" },
    { "device", "device" }, { "device id", "deviceId" }, { "fw version", "fwVersion" } };

} // namespace

int RunArchiveShow(const TCliOptions& _options, TCliIo& _io)
{
    TDetachedConfiguration configuration;
    TConfigurationArchiveContent content;
    // Loads the archive into a detached configuration, checked against this build's major version.
    // A returned text is the reason it was refused, and the command ends with ecFailure, prefixed
    // by the file name.
    const std::optional<QString> failure = LoadConfigurationArchiveDetached(
        _options.ArchiveFile, TBuildVersion::Major(), configuration, &content);
    if (failure)
        return Report(
            _io, _options.Json, ecFailure, QStringLiteral("%1: %2").arg(_options.ArchiveFile, *failure));

    QJsonObject identification;
    QList<QPair<QString, QString>> identificationLines;
    identification.insert(QStringLiteral("file"), content.IdentificationName);
    identificationLines.append({ QStringLiteral("identification.file"), content.IdentificationName });
    // Each listed key is looked up and added to both the JSON object and the printed lines, in the
    // table's order.
    for (const auto& line : c_IdentificationLines) {
        const QString value = IdentificationFileValue(content.Identification, QLatin1String(line.Key));
        identification.insert(QLatin1String(line.Json), value);
        identificationLines.append({ QStringLiteral("identification.") + QLatin1String(line.Json), value });
    }
    identification.insert(QStringLiteral("code"), int(content.Code));
    identificationLines.append({ QStringLiteral("identification.code"), QString::number(int(content.Code)) });

    QList<QPair<QString, QString>> properties;
    const TMemTable& record = configuration.PropertiesTable();
    for (int i = 0; i < record.FieldCount(); ++i) {
        const TMemField* field = record.Field(i);
        // Only fields tagged as module properties are shown; the record's other fields are
        // skipped.
        if (field->Tag() == c_MarkModule)
            properties.append({ field->FieldName(), field->AsString() });
    }
    if (!_options.Json) {
        // Text output prints the three groups in this order: identification, properties, tables.
        PrintAssignments(_io, identificationLines);
        PrintAssignments(_io, properties);
        PrintAssignments(_io, TableAssignments(configuration.Tables()));
    }
    QJsonObject data;
    data.insert(QStringLiteral("identification"), identification);
    data.insert(QStringLiteral("properties"), AssignmentsObject(properties));
    data.insert(QStringLiteral("tables"), TablesObject(configuration.Tables()));
    return Report(_io, _options.Json, ecSuccess, QString(), data);
}

int RunBackupsCommand(
    const TCliOptions& _options, TCliIo& _io, const std::shared_ptr<TSettingsModule>& _settings)
{
    TSettings& settings = _settings->Settings();
    // The settings are read through lambdas, so the work directory and keep count are looked up
    // when the backups code asks for them.
    const TAutomaticBackups backups([&settings] { return settings.Text(QStringLiteral("WORK_DIRECTORY")); },
        [&settings] { return settings.Integer(QStringLiteral("BACKUPS_KEEP")); });
    // Without --uid, every module that has backups is listed; a given UID goes through SafeName
    // first, so it matches the name its backups are filed under.
    const QStringList modules = _options.Uid.isEmpty()
        ? backups.Modules()
        : QStringList { TAutomaticBackups::SafeName(_options.Uid) };
    QJsonArray list;
    for (const QString& uid : modules)
        for (const QString& path : backups.List(uid)) {
            if (!_options.Json)
                _io.Out << uid << u' ' << path << Qt::endl;
            QJsonObject object;
            object.insert(QStringLiteral("uid"), uid);
            object.insert(QStringLiteral("file"), QFileInfo(path).fileName());
            object.insert(QStringLiteral("path"), path);
            list.append(object);
        }
    QJsonObject data;
    data.insert(QStringLiteral("backups"), list);
    return Report(_io, _options.Json, ecSuccess, QString(), data);
}
