#include "cli/clicommands.h"

#include "cli/clioptions.h"
#include "cli/clipropertycommands.h"
#include "cli/clisession.h"
#include "cli/clisettings.h"
#include "common/md5.h"
#include "common/secretkeys.h"
#include "core/debuglinedecoder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString c_Program = QStringLiteral("veridan-cli");

QString Escaped(QString _value)
{
    return _value.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\n"))
        .replace(u'\n', QStringLiteral("\\n"));
}

void PrintError(TCliIo& _io, const QString& _text)
{
    _io.Err << c_Program << ": " << _text << Qt::endl;
}

// In the order the help lists them; a JSON object sorts its keys anyway.
const QStringList c_IdentityKeys = { QStringLiteral("moduleType"), QStringLiteral("majorVersion"),
    QStringLiteral("pro"), QStringLiteral("wifi"), QStringLiteral("uid"), QStringLiteral("accessLevel"),
    QStringLiteral("locked"), QStringLiteral("identified") };

void PrintIdentity(TCliIo& _io, const QJsonObject& _object, bool _json)
{
    if (_json) {
        _io.Out << QString::fromUtf8(QJsonDocument(_object).toJson(QJsonDocument::Compact)) << Qt::endl;
        return;
    }
    for (const QString& key : c_IdentityKeys) {
        const QJsonValue value = _object.value(key);
        QString text;
        if (value.isBool())
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.isDouble())
            text = QString::number(value.toInteger());
        else
            text = Escaped(value.toString());
        _io.Out << key << u'=' << text << Qt::endl;
    }
}

// Keys keep the order they were asked in; a JSON object sorts them, lines do not.
void PrintPairs(TCliIo& _io, const QList<QPair<QString, QString>>& _pairs, bool _json)
{
    if (_json) {
        QJsonObject object;
        for (const auto& [key, value] : _pairs)
            object.insert(key, QString(value).replace(u'\r', u'\n'));
        _io.Out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << Qt::endl;
        return;
    }
    for (const auto& [key, value] : _pairs)
        _io.Out << key << u'=' << Escaped(value) << Qt::endl;
}

QJsonObject IdentityObject(const TCliSession& _session, bool _identified)
{
    const TModuleIdentity& identity = _session.Identity();
    QJsonObject object;
    object.insert(QStringLiteral("moduleType"), _session.ModuleType());
    object.insert(QStringLiteral("majorVersion"), identity.ModuleMajorVersion());
    object.insert(QStringLiteral("pro"), identity.IsProVersion());
    object.insert(QStringLiteral("wifi"), identity.IsWifiVersion());
    object.insert(QStringLiteral("uid"), identity.UidNew());
    object.insert(QStringLiteral("accessLevel"), identity.AdminPasswordLevel());
    object.insert(QStringLiteral("locked"), identity.Locked());
    object.insert(QStringLiteral("identified"), _identified);
    return object;
}

int DecodeLog(const TCliOptions& _options, TCliIo& _io)
{
    QFile file(_options.LogFile);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(_io, QStringLiteral("cannot read %1: %2").arg(_options.LogFile, file.errorString()));
        return ecFailure;
    }
    const QByteArray key = _options.Key.isEmpty() ? TSecretKeys::DebugLineKey() : _options.Key;
    _io.Out << DecodeDebugLines(QString::fromUtf8(file.readAll()), key);
    _io.Out.flush();
    return ecSuccess;
}

void RunGetCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);
void RunSetCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done);

// A command that talks to a module: connect, run, say goodbye. The session
// lives until the goodbye has ended.
void RunModuleCommand(const TCliOptions& _options, const QString& _password, TCliIo& _io,
    const TConnectorFactory& _connectorFactory, const std::shared_ptr<TSettingsModule>& _settings,
    std::function<void(int)> _done)
{
    if (_options.Command == ccSet)
        if (const TCliExitCode refused = CheckRawAssignments(_options, _io); refused != ecSuccess) {
            _done(refused);
            return;
        }
    // Released from the event loop: the last reference may go inside one of
    // the session's own callbacks.
    std::shared_ptr<TCliSession> session(new TCliSession(_options, _connectorFactory, _settings),
        [](TCliSession* _session) { _session->deleteLater(); });
    // Closes the session, then reports: the goodbye comes before the exit.
    auto finish = [session, _done](int _code) { session->Close([session, _done, _code] { _done(_code); }); };
    const QString digest = _password.isEmpty() ? QString() : Md5Hex(_password);
    session->Open(digest, [session, finish, &_io, _options](TCliExitCode _opened, const QString& _error) {
        for (const QString& warning : session->Warnings())
            PrintError(_io, warning);
        // A refused password or module still shows what the module is.
        if (_options.Command == ccIdentify && session->Identification() != miNone)
            PrintIdentity(_io, IdentityObject(*session, session->Identification() == miYes), _options.Json);
        if (_opened != ecSuccess) {
            PrintError(_io, _error);
            finish(_opened);
            return;
        }
        switch (_options.Command) {
        case ccRead:
            RunReadCommand(_options, *session, _io, finish);
            break;
        case ccWrite:
            RunWriteCommand(_options, *session, _io, finish);
            break;
        case ccGet:
            RunGetCommand(_options, *session, _io, finish);
            break;
        case ccSet:
            RunSetCommand(_options, *session, _io, finish);
            break;
        default:
            finish(ecSuccess);
            break;
        }
    });
}

// Each key is its own job, so that a refusal names its key; they go to the
// worker's queue at once and come back in order.
void RunGetCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    struct TState
    {
        QList<QPair<QString, QString>> Pairs;
        bool Ended = false;
    };
    auto state = std::make_shared<TState>();
    const qsizetype count = _options.Keys.size();
    if (count == 0) {
        PrintPairs(_io, {}, _options.Json);
        _done(ecSuccess);
        return;
    }
    for (const QString& key : _options.Keys) {
        TJob job;
        job.JobType = jtRead;
        job.Todo = key + u'?';
        _session.RunJob(job,
            [state, key, count, &_io, _options, _done](
                TCliExitCode _code, const QString& _result, const QString& _error) {
                if (state->Ended)
                    return;
                if (_code != ecSuccess) {
                    state->Ended = true;
                    PrintError(_io, key + QStringLiteral(": ") + _error);
                    _done(_code);
                    return;
                }
                const QString prefix = key + u'=';
                state->Pairs.append(
                    { key, _result.startsWith(prefix) ? _result.mid(prefix.size()) : _result });
                if (state->Pairs.size() == count) {
                    state->Ended = true;
                    PrintPairs(_io, state->Pairs, _options.Json);
                    _done(ecSuccess);
                }
            });
    }
}

void RunSetCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    QStringList lines;
    for (const auto& [key, value] : _options.Assignments)
        lines.append(key + u'=' + value);
    TJob job;
    job.JobType = jtWrite;
    job.Direction = odWrite;
    job.Todo = lines.join(u'\r');
    _session.RunJob(job, [&_io, _options, _done](TCliExitCode _code, const QString&, const QString& _error) {
        if (_code != ecSuccess) {
            PrintError(_io, _error);
            _done(_code);
            return;
        }
        if (_options.Json)
            PrintPairs(_io, _options.Assignments, true);
        _done(ecSuccess);
    });
}

} // namespace

void CliMain(const QStringList& _arguments, TCliIo& _io, const TCliEnvironment& _environment,
    std::function<void(int)> _done)
{
    const TCliParseResult parsed = ParseCliArguments(_arguments);
    if (!parsed.Ok) {
        PrintError(_io, parsed.Error);
        _io.Err << "Try '" << c_Program << " --help'." << Qt::endl;
        _done(ecUsage);
        return;
    }
    const TCliOptions& options = parsed.Options;
    if (options.Command == ccHelp) {
        _io.Out << CliHelpText();
        _io.Out.flush();
        _done(ecSuccess);
        return;
    }
    const std::shared_ptr<TSettingsModule> settings
        = LoadCliSettings(_environment.SettingsPaths, options.SettingsFile);
    if (options.Command == ccDecodeLog) {
        _done(DecodeLog(options, _io));
        return;
    }

    QString password = _environment.PasswordVariable;
    if (options.PasswordStdin) {
        password = _environment.ReadPasswordLine ? _environment.ReadPasswordLine() : QString();
        while (password.endsWith(u'\n') || password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty()) {
            PrintError(_io, QStringLiteral("--password-stdin: no password on standard input"));
            _done(ecUsage);
            return;
        }
    }
    RunModuleCommand(options, password, _io, _environment.ConnectorFactory, settings, std::move(_done));
}
