#include "cli/clipropertycommands.h"

#include "cli/clireport.h"
#include "cli/clisession.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyrules.h"
#include "model/properties/propertywritetodo.h"
#include "model/settings/settingsmodule.h"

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
            return QStringLiteral("%1: locked by the module").arg(key);
        if (const auto refusal = _properties.SetPropertyValue(key, value))
            return refusal;
    }
    return std::nullopt;
}

} // namespace

void RunReadCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto workspace = std::make_shared<TPropertiesWorkspace>(_session.SettingsModule());
    ReadInto(
        _session, workspace, [workspace, _options, &_io, _done](TCliExitCode _code, const QString& _error) {
            QJsonObject data;
            if (_code == ecSuccess) {
                const auto values = RecordValues(workspace->Properties.Properties(), _options.All);
                if (!_options.Json)
                    PrintAssignments(_io, values);
                data.insert(QStringLiteral("properties"), AssignmentsObject(values));
            }
            _done(Report(_io, _options.Json, _code, _error, data));
        });
}

void RunWriteCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto workspace = std::make_shared<TPropertiesWorkspace>(_session.SettingsModule());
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
