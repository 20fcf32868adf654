#include "cli/clipropertycommands.h"

#include "cli/clisession.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertyrules.h"
#include "model/properties/propertywritetodo.h"
#include "model/settings/settingsmodule.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

void PrintError(TCliIo& _io, const QString& _text)
{
    _io.Err << "veridan-cli: " << _text << Qt::endl;
}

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

// Reads the configuration table into the workspace's record; _done follows.
void ReadInto(TCliSession& _session, const std::shared_ptr<TPropertiesWorkspace>& _workspace, TCliIo& _io,
    std::function<void(TCliExitCode)> _done)
{
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    job.SilentMode = true;
    _session.RunJob(
        job, [_workspace, &_io, _done](TCliExitCode _code, const QString& _result, const QString& _error) {
            if (_code != ecSuccess) {
                PrintError(_io, QStringLiteral("reading the configuration failed: ") + _error);
                _done(_code);
                return;
            }
            _workspace->Properties.SetOnReadWriteData(true);
            const bool stored = _workspace->Properties.StoreReadReply(_result);
            _workspace->Properties.SetOnReadWriteData(false);
            if (!stored) {
                PrintError(_io, QStringLiteral("the module's configuration could not be stored"));
                _done(ecFailure);
                return;
            }
            _done(ecSuccess);
        });
}

void PrintRecord(const TCliOptions& _options, TMemTable& _properties, TCliIo& _io)
{
    QJsonObject object;
    for (int i = 0; i < _properties.FieldCount(); ++i) {
        const TMemField* field = _properties.Field(i);
        const QString value = field->AsString();
        if (_options.Json) {
            object.insert(field->FieldName(), value);
        } else {
            QString shown = value;
            shown.replace(u'\\', QStringLiteral("\\\\"))
                .replace(u'\r', QStringLiteral("\\n"))
                .replace(u'\n', QStringLiteral("\\n"));
            _io.Out << field->FieldName() << u'=' << shown << Qt::endl;
        }
    }
    if (_options.Json) {
        QJsonObject root;
        root.insert(QStringLiteral("properties"), object);
        _io.Out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)) << Qt::endl;
    }
}

} // namespace

void RunReadCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto workspace = std::make_shared<TPropertiesWorkspace>(_session.SettingsModule());
    ReadInto(_session, workspace, _io, [workspace, _options, &_io, _done](TCliExitCode _code) {
        if (_code == ecSuccess)
            PrintRecord(_options, workspace->Properties.Properties(), _io);
        _done(_code);
    });
}

void RunWriteCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    auto workspace = std::make_shared<TPropertiesWorkspace>(_session.SettingsModule());
    TCliSession* session = &_session;
    ReadInto(_session, workspace, _io, [workspace, session, _options, &_io, _done](TCliExitCode _code) {
        if (_code != ecSuccess) {
            _done(_code);
            return;
        }
        TModuleProperties& properties = workspace->Properties;
        for (const auto& [key, value] : _options.Assignments) {
            if (!properties.Properties().FieldByName(key)) {
                PrintError(_io, QStringLiteral("%1: no such property").arg(key));
                _done(ecFailure);
                return;
            }
            // The editors' rules and handlers; a refusal stops everything before
            // anything is sent.
            if (const auto refusal = properties.SetPropertyValue(key, value)) {
                PrintError(_io, *refusal);
                _done(ecFailure);
                return;
            }
        }
        const TWriteTodo todo = properties.WriteTodo();
        if (todo.Refusal) {
            PrintError(_io, *todo.Refusal);
            _done(ecFailure);
            return;
        }
        if (todo.Todo.isEmpty()) {
            _io.Err << "veridan-cli: nothing changed, nothing written" << Qt::endl;
            _done(ecSuccess);
            return;
        }
        TJob job;
        job.JobType = jtWrite;
        job.Direction = odWrite;
        job.Todo = todo.Todo;
        const QStringList keys = todo.Keys;
        session->RunJob(
            job, [keys, &_io, _done](TCliExitCode _written, const QString&, const QString& _error) {
                if (_written != ecSuccess) {
                    PrintError(_io, QStringLiteral("writing failed: ") + _error);
                    _done(_written);
                    return;
                }
                for (const QString& key : keys)
                    _io.Out << "written " << key << Qt::endl;
                _done(ecSuccess);
            });
    });
}

TCliExitCode CheckRawAssignments(const TCliOptions& _options, TCliIo& _io)
{
    for (const auto& [key, value] : _options.Assignments) {
        if (const auto refusal = CheckCommandCharacters(key, value)) {
            PrintError(_io, *refusal);
            return ecFailure;
        }
    }
    return ecSuccess;
}
