#include "cli/clipropertycommands.h"

#include "cli/cliconfiguration.h"
#include "cli/clireport.h"
#include "cli/clisession.h"
#include "cli/clitables.h"
#include "common/localizedtexts.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"
#include "model/properties/propertywritetodo.h"
#include "model/settings/settingsmodule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// The record lives beside the settings the command runs with (the GUI's, read-only): the handlers
// and rules see the same preferences as in the GUI, and no settings file is written.
struct TPropertiesWorkspace
{
    explicit TPropertiesWorkspace(std::shared_ptr<TSettingsModule> _settings)
        : Settings(std::move(_settings))
        , Properties(Settings->Settings().Table())
    {
        Properties.SetHooks({});
        Properties.InitModuleProperties();
    }
    std::shared_ptr<TSettingsModule> Settings;
    TModuleProperties Properties;
};

// Reads the configuration table into the workspace's record; _done follows
// with the exit status and, on failure, the message.
void ReadInto(TCliSession& _session, const std::shared_ptr<TPropertiesWorkspace>& _workspace,
    std::function<void(TCliExitCode, const QString&)> _done)
{
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    // Not silent: every page is progress, which keeps the time-out from
    // running out while the module answers.
    job.SilentMode = false;
    _session.RunJob(job, [_workspace, _done](const TCliJobResult& _result) {
        if (_result.Code != ecSuccess) {
            _done(_result.Code, QStringLiteral("reading the configuration failed: ") + _result.Error);
            return;
        }
        _workspace->Properties.SetOnReadWriteData(true);
        const bool stored = _workspace->Properties.StoreReadReply(_result.Result);
        _workspace->Properties.SetOnReadWriteData(false);
        if (!stored) {
            _done(ecFailure, QStringLiteral("the module's configuration could not be stored"));
            return;
        }
        _done(ecSuccess, QString());
    });
}

// The module properties, or with --all every field of the record.
QList<QPair<QString, QString>> RecordValues(const TMemTable& _properties, bool _all)
{
    QList<QPair<QString, QString>> values;
    for (int i = 0; i < _properties.FieldCount(); ++i) {
        const TMemField* field = _properties.Field(i);
        if (_all || field->Tag() == c_MarkModule)
            values.append({ field->FieldName(), field->AsString() });
    }
    return values;
}

// read --changed-from-default: "~ KEY: DEFAULT -> VALUE" lines, or "changedFromDefault": [{"key",
// "default", "value"}].
int ReportChangedFromDefault(TCliIo& _io, bool _json, const QList<TConfigurationDiff::TValueChange>& _changes)
{
    QJsonArray array;
    for (const TConfigurationDiff::TValueChange& change : _changes) {
        if (!_json)
            _io.Out << "~ " << change.Name << ": " << EscapeValue(change.Old) << " -> "
                    << EscapeValue(change.New) << Qt::endl;
        QJsonObject object;
        object.insert(QStringLiteral("key"), change.Name);
        object.insert(QStringLiteral("default"), change.Old);
        object.insert(QStringLiteral("value"), change.New);
        array.append(object);
    }
    QJsonObject data;
    data.insert(QStringLiteral("changedFromDefault"), array);
    return Report(_io, _json, ecSuccess, QString(), data);
}

// Applies the assignments to the record as the editors would; the refusal of
// the first one that may not be made.
std::optional<QString> ApplyAssignments(
    TModuleProperties& _properties, const QList<QPair<QString, QString>>& _assignments)
{
    for (const auto& [key, value] : _assignments) {
        const TMemField* field = _properties.Properties().FieldByName(key);
        if (!field)
            return QStringLiteral("%1: unknown key").arg(key);
        // What the record already holds changes nothing and is not checked
        // again: a configuration read from the module goes back as it came.
        if (field->AsString() == value)
            continue;
        // A property the module locked is neither read nor written.
        if (field->Tag() >= c_MarkLockedDerived)
            return QStringLiteral("%1: locked by the module's fixed configuration, not written").arg(key);
        if (const auto refusal = _properties.SetPropertyValue(key, value))
            return refusal;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<TCliConfiguration> MakeConfiguration(TCliSession& _session)
{
    return std::shared_ptr<TCliConfiguration>(
        new TCliConfiguration(_session, _session.SettingsModule()->Paths()),
        [](TCliConfiguration* _configuration) { _configuration->deleteLater(); });
}

void RunReadCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto configuration = MakeConfiguration(_session);
    configuration->Read([configuration, _options, &_io, _done](TCliExitCode _code, const QString& _error) {
        QJsonObject data;
        if (_code == ecSuccess) {
            TdmMain& dmMain = configuration->DmMain();
            if (_options.ChangedFromDefault) {
                _done(ReportChangedFromDefault(_io, _options.Json, dmMain.ChangedFromDefault()));
                return;
            }
            // --table: that table alone, without the properties.
            const bool oneTable = !_options.TableName.isEmpty();
            const auto values = RecordValues(dmMain.PropertiesTable(), _options.All);
            if (!_options.Json) {
                if (!oneTable)
                    PrintAssignments(_io, values);
                PrintAssignments(_io, TableAssignments(dmMain.ConfigurationTables(), _options.TableName));
            }
            if (!oneTable)
                data.insert(QStringLiteral("properties"), AssignmentsObject(values));
            data.insert(
                QStringLiteral("tables"), TablesObject(dmMain.ConfigurationTables(), _options.TableName));
            QString error;
            if (!_options.OutFile.isEmpty() && !dmMain.SaveCfgToFile(_options.OutFile, &error)) {
                _done(Report(_io, _options.Json, ecFailure,
                    QStringLiteral("saving %1 failed: %2").arg(_options.OutFile, error), data));
                return;
            }
            if (!_options.OutFile.isEmpty())
                data.insert(QStringLiteral("archive"), _options.OutFile);
        }
        _done(Report(_io, _options.Json, _code,
            _code == ecSuccess ? QString() : QStringLiteral("reading the configuration failed: ") + _error,
            data));
    });
}

namespace {

// One request of a write: the module table ("CFG" for a property) and the item.
struct TCliRequest
{
    QString Table;
    QString Item;
};

// The edits of the command applied to the configuration read; the refusal of the first that may
// not be made.
std::optional<QString> ApplyEdits(TdmMain& _dmMain, const TCliOptions& _options)
{
    if (const auto refusal = ApplyAssignments(_dmMain.Properties(), _options.Assignments))
        return refusal;
    for (auto it = _options.Tables.begin(); it != _options.Tables.end(); ++it) {
        TMirroredTable* table = _dmMain.ConfigurationTables().Table(it.key());
        if (!table)
            return QStringLiteral("%1: not a configuration table").arg(it.key());
        if (const auto refusal = ApplyTableRows(*table, it.value()))
            return refusal;
    }
    return std::nullopt;
}

// An ETX shown as the four characters \x03, so that a line reads as it travels.
QString Readable(const QString& _item)
{
    return QString(_item).replace(u'\x03', QStringLiteral("\\x03"));
}

QJsonArray RequestsArray(const QList<TCliRequest>& _requests)
{
    QJsonArray array;
    for (const TCliRequest& request : _requests) {
        QJsonObject object;
        object.insert(QStringLiteral("table"), request.Table);
        object.insert(QStringLiteral("item"), request.Item);
        array.append(object);
    }
    return array;
}

// write with tables, or any write with --dry-run: read everything through the driver, apply the
// edits to the same tables and record the GUI edits, then let the driver write (or show what it
// would send).
void RunConfigurationWrite(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto configuration = MakeConfiguration(_session);
    configuration->Read([configuration, _options, &_io, _done](TCliExitCode _code, const QString& _error) {
        if (_code != ecSuccess) {
            _done(Report(
                _io, _options.Json, _code, QStringLiteral("reading the configuration failed: ") + _error));
            return;
        }
        TdmMain& dmMain = configuration->DmMain();
        // The read before is what the module held: the write's automatic backup.
        if (!_options.ImportFile.isEmpty()) {
            QString error;
            const TImportCode code = dmMain.LoadCfgFromFile(_options.ImportFile, &error);
            if (code == icNotLoaded || code == icIncorrectVersion) {
                _done(Report(
                    _io, _options.Json, ecFailure, QStringLiteral("%1: %2").arg(_options.ImportFile, error)));
                return;
            }
            if (code != icLoaded && !_options.Quiet && !_options.Json)
                PrintMessage(_io,
                    code == icUnknownVersion ? Tr(Texts::LoadCfgFromFileUnknownVersion)
                                             : Tr(Texts::LoadCfgFromFileDifferentVersion));
        }
        if (const auto refusal = ApplyEdits(dmMain, _options)) {
            _done(Report(_io, _options.Json, ecFailure, *refusal));
            return;
        }
        const TWriteTodo properties = dmMain.Properties().WriteTodo();
        if (properties.Refusal) {
            _done(Report(_io, _options.Json, ecFailure, *properties.Refusal));
            return;
        }
        const TOperationDriver::TWritePreview preview = configuration->Driver().PreviewWrite();
        if (preview.Refusal) {
            _done(Report(_io, _options.Json, ecFailure, *preview.Refusal));
            return;
        }
        QList<QPair<QString, QString>> written;
        for (qsizetype i = 0; i < properties.Lines.size(); ++i)
            written.append({ properties.Keys.value(i),
                properties.Lines.at(i).mid(properties.Keys.value(i).size() + 1) });
        // The driver's order: the schemas, the properties, the event tables, the inputs.
        QList<TCliRequest> requests;
        for (const auto& [table, todo] : preview.Tables) {
            for (const QString& line : todo.Lines)
                requests.append({ table, line });
            if (table == u"EVSCH")
                for (const QString& line : properties.Lines)
                    requests.append({ QStringLiteral("CFG"), line });
        }
        if (_options.DryRun || requests.isEmpty()) {
            if (!_options.Json)
                for (const TCliRequest& request : requests)
                    _io.Out << request.Table << u' ' << Readable(request.Item) << Qt::endl;
            if (requests.isEmpty() && !_options.Quiet && !_options.Json)
                PrintMessage(_io, QStringLiteral("nothing changed, nothing written"));
            QJsonObject data;
            data.insert(QStringLiteral("written"), QJsonObject());
            if (_options.DryRun)
                data.insert(QStringLiteral("requests"), RequestsArray(requests));
            _done(Report(_io, _options.Json, ecSuccess, QString(), data));
            return;
        }
        configuration->Write([configuration, _options, &_io, _done, written, requests](
                                 TCliExitCode _code, const QString& _error) {
            QJsonObject data;
            if (_code == ecSuccess) {
                if (!_options.Json) {
                    for (const auto& [key, value] : written)
                        _io.Out << "written " << key << Qt::endl;
                    for (const TCliRequest& request : requests)
                        if (request.Table != u"CFG")
                            _io.Out << "sent " << request.Table << u' ' << Readable(request.Item) << Qt::endl;
                }
                data.insert(QStringLiteral("written"), AssignmentsObject(written));
                data.insert(QStringLiteral("requests"), RequestsArray(requests));
            }
            _done(Report(_io, _options.Json, _code, _error, data));
        });
    });
}

} // namespace

void RunWriteCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    if (!_options.Tables.isEmpty() || _options.DryRun || !_options.ImportFile.isEmpty()) {
        RunConfigurationWrite(_options, _session, _io, std::move(_done));
        return;
    }
    auto workspace = std::make_shared<TPropertiesWorkspace>(_session.SettingsModule());
    workspace->Properties.ApplyLocks(_session.Identity().LockedProperties());
    TCliSession* session = &_session;
    ReadInto(_session, workspace,
        [workspace, session, _options, &_io, _done](TCliExitCode _code, const QString& _error) {
            if (_code != ecSuccess) {
                _done(Report(_io, _options.Json, _code, _error));
                return;
            }
            TModuleProperties& properties = workspace->Properties;
            // The editors' rules and handlers; a refusal stops everything before
            // anything is sent.
            if (const auto refusal = ApplyAssignments(properties, _options.Assignments)) {
                _done(Report(_io, _options.Json, ecFailure, *refusal));
                return;
            }
            const TWriteTodo todo = properties.WriteTodo();
            if (todo.Refusal) {
                _done(Report(_io, _options.Json, ecFailure, *todo.Refusal));
                return;
            }
            QList<QPair<QString, QString>> values;
            for (qsizetype i = 0; i < todo.Lines.size(); ++i)
                values.append({ todo.Keys.value(i), todo.Lines.at(i).mid(todo.Keys.value(i).size() + 1) });
            if (todo.Lines.isEmpty()) {
                if (!_options.Quiet && !_options.Json)
                    PrintMessage(_io, QStringLiteral("nothing changed, nothing written"));
                _done(ReportWritten(_io, _options.Json, {}, {}, TCliJobResult {}, true));
                return;
            }
            TJob job;
            job.JobType = jtWrite;
            job.Direction = odWrite;
            job.Items = todo.Lines;
            const QStringList keys = todo.Keys;
            session->RunJob(job, [keys, values, &_io, _options, _done](const TCliJobResult& _result) {
                _done(ReportWritten(_io, _options.Json, keys, values, _result, true));
            });
        });
}
