/*
 * The command-line tool's entry point. It parses the arguments and runs help, version and man at
 * once. After loading the settings, it runs the commands that need no connection, and sends the
 * rest through RunConnectedCommand. That function checks files, the password and the action before
 * RunModuleCommand opens a session and dispatches. Results come back through a _done callback,
 * often from inside an event-loop callback, so a caller must not assume the command has ended when
 * a call returns. Get reads its keys one job at a time through shared state; set writes every
 * assignment in one job.
 */
#include "cli/clicommands.h"

#include "cli/cliarchive.h"
#include "cli/clidecodelog.h"
#include "cli/clidiff.h"
#include "cli/clievents.h"
#include "cli/clifirmware.h"
#include "cli/clihelp.h"
#include "cli/cliinformation.h"
#include "cli/climoduleactions.h"
#include "cli/clioptions.h"
#include "cli/cliprogress.h"
#include "cli/clipropertycommands.h"
#include "cli/cliregistry.h"
#include "cli/clireport.h"
#include "cli/clirequests.h"
#include "cli/clisession.h"
#include "cli/clisettings.h"
#include "cli/clitables.h"
#include "common/md5.h"
#include "common/version.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

namespace {

// In the order the help lists them; a JSON object sorts its keys anyway.
const QStringList c_IdentityKeys = { QStringLiteral("moduleType"), QStringLiteral("majorVersion"),
    QStringLiteral("pro"), QStringLiteral("wifi"), QStringLiteral("uid"), QStringLiteral("accessLevel"),
    QStringLiteral("locked"), QStringLiteral("identified") };

// Prints the fields in c_IdentityKeys order. Booleans become true or false and numbers print as
// integers; anything else, a missing key included, is escaped as text.
void PrintIdentity(TCliIo& _io, const QJsonObject& _object)
{
    for (const QString& key : c_IdentityKeys) {
        const QJsonValue value = _object.value(key);
        QString text;
        if (value.isBool())
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.isDouble())
            text = QString::number(value.toInteger());
        else
            text = EscapeValue(value.toString());
        _io.Out << key << u'=' << text << Qt::endl;
    }
}

// _identified comes from the session's identification state; every other field is taken from the
// module identity in any case.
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

// Declared ahead because RunModuleCommand dispatches to them before their definitions.
void RunGetCommand(const TCliOptions& _options, const TCliRequests& _requests, TCliSession& _session,
    TCliIo& _io, std::function<void(int)> _done);
void RunSetCommand(const TCliOptions& _options, const TCliRequests& _requests, TCliSession& _session,
    TCliIo& _io, std::function<void(int)> _done);

// The request bodies of get and set, checked before anything else happens.
TCliRequests RequestsOf(const TCliOptions& _options)
{
    // Building the requests here lets a malformed key or assignment end get or set before any
    // connection is made; other commands get a default-constructed result.
    if (_options.Command == ccGet)
        return BuildReadRequests(_options.Keys);
    if (_options.Command == ccSet)
        return BuildWriteRequests(_options.Assignments);
    return {};
}

// A command that talks to a module: connect, run, say goodbye. The session
// lives until the goodbye has ended.
// _runner: the command's own work once the module is connected (instead of the command's entry in
// the list below).
using TModuleCommandRunner = std::function<void(TCliSession& _session, std::function<void(int)> _done)>;

void RunModuleCommand(const TCliOptions& _options, const QString& _password, TCliIo& _io,
    const TConnectorFactory& _connectorFactory, const std::shared_ptr<TSettingsModule>& _settings,
    std::function<QString()> _readAnswer, std::function<void(int)> _done, TModuleCommandRunner _runner = {})
{
    const TCliRequests requests = RequestsOf(_options);
    // A refusal is reported through _done, and no session is ever created.
    if (requests.Code != ecSuccess) {
        _done(Report(_io, _options.Json, requests.Code, requests.Error));
        return;
    }
    // Released from the event loop: the last reference may go inside one of
    // the session's own callbacks.
    std::shared_ptr<TCliSession> session(new TCliSession(_options, _connectorFactory, _settings),
        [](TCliSession* _session) { _session->deleteLater(); });
    // Progress is drawn only when standard error is a terminal and --quiet is off; the handler
    // holds its own reference to the progress object.
    auto progress = std::make_shared<TCliProgress>(_io, _io.ErrIsTerminal && !_options.Quiet);
    session->SetProgressHandler([progress](int _position, int _max, const QString& _text) {
        progress->Show(_position, _max, _text);
    });
    // Closes the session, then reports: the goodbye comes before the exit.
    auto finish = [session, progress, _done](int _code) {
        progress->Clear();
        // _done receives the code only inside Close's callback, so the exit waits for the goodbye;
        // that callback's own session reference keeps the session alive until then.
        session->Close([session, _done, _code] { _done(_code); });
    };
    // Only the password's MD5 hex digest reaches the session; an empty password stays empty rather
    // than being hashed.
    const QString digest = _password.isEmpty() ? QString() : Md5Hex(_password);
    // _options and the requests are captured by value, but _io by reference, so _io must outlive
    // the whole session.
    session->Open(digest,
        [session, finish, &_io, _options, requests, _readAnswer, _runner](
            TCliExitCode _opened, const QString& _error) {
            // Unless --quiet is given, session warnings are printed before any result.
            if (!_options.Quiet)
                for (const QString& warning : session->Warnings())
                    PrintMessage(_io, warning);
            // A refused password or module still shows what the module is.
            QJsonObject identity;
            // For identify, the identity is built whenever identification is anything but miNone,
            // so a refused open still reports it; it also goes into the default success report
            // below.
            if (_options.Command == ccIdentify && session->Identification() != miNone) {
                identity = IdentityObject(*session, session->Identification() == miYes);
                if (!_options.Json)
                    PrintIdentity(_io, identity);
            }
            if (_opened != ecSuccess) {
                finish(Report(_io, _options.Json, _opened, _error, identity));
                return;
            }
            // A runner replaces the whole switch and receives finish, which it must call to close
            // the session and report.
            if (_runner) {
                _runner(*session, finish);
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
                RunGetCommand(_options, requests, *session, _io, finish);
                break;
            case ccSet:
                RunSetCommand(_options, requests, *session, _io, finish);
                break;
            case ccStatus:
                RunStatusCommand(_options, *session, _io, finish);
                break;
            case ccDebugLog:
                RunDebugLogCommand(_options, *session, _io, finish);
                break;
            case ccMonitor:
                RunMonitorCommand(_options, *session, _io, finish);
                break;
            case ccFirmware:
                RunFirmwareCommand(_options, *session, _io, _readAnswer, finish);
                break;
            case ccEvents:
                RunEventsCommand(_options, *session, _io, finish);
                break;
            // All six module actions share one handler, which tells them apart by the command.
            case ccPasswordChange:
            case ccRestart:
            case ccFactoryReset:
            case ccTimeSync:
            case ccTestMessage:
            case ccCancelAlarms:
                RunModuleActionCommand(_options, *session, _io, finish);
                break;
            // A command with nothing to run once connected, identify among them, reports success;
            // the identity object stays empty for any command other than identify.
            default:
                finish(Report(_io, _options.Json, ecSuccess, QString(), identity));
                break;
            }
        });
}

// What get carries from one key to the next.
struct TGetState
{
    TCliOptions Options;
    TCliRequests Requests;
    // Plain pointers are enough here: Done is the finish callback, which holds the session's
    // shared pointer, and _io outlives the command.
    TCliSession* Session = nullptr;
    TCliIo* Io = nullptr;
    std::function<void(int)> Done;
    // Also the progress counter: its size is the index of the next key to read.
    QList<QPair<QString, QString>> Pairs;
};

// Whatever was collected is printed even on failure, so keys read before a refusal still appear in
// both forms.
void EndGet(const std::shared_ptr<TGetState>& _state, int _code, const QString& _message)
{
    if (!_state->Options.Json)
        PrintAssignments(*_state->Io, _state->Pairs);
    QJsonObject data;
    data.insert(QStringLiteral("properties"), AssignmentsObject(_state->Pairs));
    _state->Done(Report(*_state->Io, _state->Options.Json, _code, _message, data));
}

// One job per key, each sent when the one before has ended: a refusal names
// its key, a multi-line value never runs into the next, and the time-out of
// each starts when it is sent.
void GetNext(const std::shared_ptr<TGetState>& _state)
{
    // With three keys, two successful reads leave Pairs at size 2, so the third item is sent;
    // after it, the size 3 equals the item count and get ends with success.
    const qsizetype index = _state->Pairs.size();
    if (index == _state->Requests.Items.size()) {
        EndGet(_state, ecSuccess, QString());
        return;
    }
    // Keys runs parallel to Items: the key at an index names the request at that same index.
    const QString key = _state->Requests.Keys.at(index);
    TJob job;
    job.JobType = jtRead;
    job.Items = { _state->Requests.Items.at(index) };
    // The callback holds the shared state, which keeps it alive across the asynchronous job; each
    // callback starts the next read, so only one job is ever in flight.
    _state->Session->RunJob(job, [_state, key](const TCliJobResult& _result) {
        if (_result.Code != ecSuccess) {
            EndGet(_state, _result.Code, key + QStringLiteral(": ") + _result.Error);
            return;
        }
        // A reply of the form KEY=VALUE is cut to its value; for example, key NAME with the result
        // NAME=abc stores abc, while a reply without that prefix is kept whole.
        const QString prefix = key + u'=';
        _state->Pairs.append(
            { key, _result.Result.startsWith(prefix) ? _result.Result.mid(prefix.size()) : _result.Result });
        GetNext(_state);
    });
}

void RunGetCommand(const TCliOptions& _options, const TCliRequests& _requests, TCliSession& _session,
    TCliIo& _io, std::function<void(int)> _done)
{
    // The options and requests are copied into state that the job callbacks share, so they outlive
    // this call.
    auto state = std::make_shared<TGetState>();
    state->Options = _options;
    state->Requests = _requests;
    state->Session = &_session;
    state->Io = &_io;
    state->Done = std::move(_done);
    GetNext(state);
}

void RunSetCommand(const TCliOptions& _options, const TCliRequests& _requests, TCliSession& _session,
    TCliIo& _io, std::function<void(int)> _done)
{
    // Every assignment goes in one write job; the callback copies the options, keys and
    // assignments that ReportWritten matches against the result.
    TJob job;
    job.JobType = jtWrite;
    job.Direction = odWrite;
    job.Items = _requests.Items;
    _session.RunJob(job, [&_io, _options, _requests, _done](const TCliJobResult& _result) {
        _done(ReportWritten(_io, _options.Json, _requests.Keys, _options.Assignments, _result, false));
    });
}

int RunOffline(const TCliOptions& _options, TCliIo& _io)
{
    // Commands answered without a connection; decode-log is the default branch, so any command
    // here other than help, version or man is run as a log decode.
    switch (_options.Command) {
    case ccHelp: {
        // An unknown help topic gives empty text, and the command still succeeds.
        const QString text = _options.HelpTopic.isEmpty()
            ? CliHelpText()
            : CliCommandHelpText(_options.HelpTopic).value_or(QString());
        if (!_options.Json) {
            _io.Out << text;
            _io.Out.flush();
            return ecSuccess;
        }
        QJsonObject data;
        data.insert(QStringLiteral("help"), text);
        return Report(_io, true, ecSuccess, QString(), data);
    }
    case ccVersion: {
        if (!_options.Json) {
            _io.Out << CliVersionText() << Qt::endl;
            return ecSuccess;
        }
        QJsonObject data;
        data.insert(QStringLiteral("version"), TBuildVersion::Text());
        return Report(_io, true, ecSuccess, QString(), data);
    }
    case ccMan:
        // Man ignores --json and always prints the page as text.
        _io.Out << CliManPage();
        _io.Out.flush();
        return ecSuccess;
    default:
        return RunDecodeLog(_options, _io);
    }
}

// write --from: the assignments of the file, checked as if they had been
// given as arguments.
std::optional<QString> ReadAssignmentFile(TCliOptions& _options, int& _code)
{
    QFile file;
    // A FromFile of - means standard input, which --password-stdin also reads, so asking for both
    // is a usage error.
    const bool standardInput = _options.FromFile == QStringLiteral("-");
    if (standardInput && _options.PasswordStdin) {
        _code = ecUsage;
        return QStringLiteral("--from - and --password-stdin both want standard input");
    }
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(_options.FromFile), file.open(QIODevice::ReadOnly));
    // _code is set before each check so a returned message carries its class: a file that cannot
    // be opened gives ecFailure, and every later refusal gives ecUsage.
    _code = ecFailure;
    if (!opened)
        return QStringLiteral("cannot read %1: %2").arg(_options.FromFile, file.errorString());
    const QByteArray bytes = file.readAll();
    // Default flags: a leading byte order mark is skipped, so it cannot hide the brace test below.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    _code = ecUsage;
    if (decoder.hasError())
        return QStringLiteral("%1 is not valid UTF-8").arg(_options.FromFile);
    QString error;
    // A JSON object is the form read --json prints; anything else is KEY=VALUE lines.
    if (text.trimmed().startsWith(u'{')) {
        // The JSON form is parsed from the raw bytes and may fill both the assignments and the
        // tables.
        if (const auto refusal = ParseConfigurationJson(bytes, _options.Assignments, _options.Tables))
            return QStringLiteral("%1: %2").arg(_options.FromFile, *refusal);
    } else if (!ParseAssignmentLines(text, _options.Assignments, error)) {
        return QStringLiteral("%1: %2").arg(_options.FromFile, error);
    }
    // Table assignments written as KEY=VALUE lines are moved out of Assignments into Tables, as is
    // done for write given on the command line.
    if (const auto refusal = TakeTableAssignments(_options.Assignments, _options.Tables))
        return QStringLiteral("%1: %2").arg(_options.FromFile, *refusal);
    // The size check's message is returned as it is, without the file name.
    if (const auto tooLong = CheckRequestSizes(_options))
        return tooLong;
    // A file that yields neither assignments nor tables is refused.
    if (_options.Assignments.isEmpty() && _options.Tables.isEmpty())
        return QStringLiteral("%1 holds no KEY=VALUE line").arg(_options.FromFile);
    return std::nullopt;
}

// Declared ahead because CliMain, outside this namespace, calls it.
void RunConnectedCommand(TCliOptions _options, TCliIo& _io, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, std::function<void(int)> _done);

} // namespace

void CliMain(const QStringList& _arguments, TCliIo& _io, const TCliEnvironment& _environment,
    std::function<void(int)> _done)
{
    // A parse failure still honours --json if the raw arguments ask for it; only the text form
    // adds the hint line.
    const TCliParseResult parsed = ParseCliArguments(_arguments);
    if (!parsed.Ok) {
        const bool json = CliJsonRequested(_arguments);
        Report(_io, json, ecUsage, parsed.Error);
        if (!json)
            _io.Err << "Try 'veridan-cli --help'." << Qt::endl;
        _done(ecUsage);
        return;
    }
    TCliOptions options = parsed.Options;
    // Help, version and man run before any settings are loaded.
    switch (options.Command) {
    case ccHelp:
    case ccVersion:
    case ccMan:
        _done(RunOffline(options, _io));
        return;
    default:
        break;
    }
    // The GUI's settings, read only: language, keys (decode-log's as well), server values.
    const std::shared_ptr<TSettingsModule> settings
        = LoadCliSettings(_environment.SettingsPaths, options.SettingsFile);
    // The next commands use the settings but no connection; each returns its status directly
    // except registry, which reports through _done.
    if (options.Command == ccDecodeLog) {
        _done(RunOffline(options, _io));
        return;
    }
    if (options.Command == ccArchiveShow) {
        _done(RunArchiveShow(options, _io));
        return;
    }
    if (options.Command == ccBackups) {
        _done(RunBackupsCommand(options, _io, settings));
        return;
    }
    if (options.Command == ccRegistry) {
        RunRegistryCommand(options, _io, _environment, settings, std::move(_done));
        return;
    }
    // The registry turns the module name into connection options. The name is then cleared so the
    // resolved options go on as a direct connection, and _io, captured by reference, must outlive
    // the resolution.
    if (!options.ModuleName.isEmpty()) {
        // The connection comes from the registry first; the rest follows as for any command.
        ResolveRegisteredModule(options, _environment, settings,
            [&_io, _environment, settings, _done](
                int _code, const QString& _error, const TCliOptions& _resolved) {
                if (_code != ecSuccess) {
                    _done(Report(_io, _resolved.Json, _code, _error));
                    return;
                }
                TCliOptions resolved = _resolved;
                resolved.ModuleName.clear();
                RunConnectedCommand(resolved, _io, _environment, settings, _done);
            });
        return;
    }
    RunConnectedCommand(options, _io, _environment, settings, std::move(_done));
}

namespace {

// Every check here runs before any connection: the assignment file or table assignments, the
// password, the firmware rule, the action preparation and the diff files; a refusal never opens
// the module.
void RunConnectedCommand(TCliOptions options, TCliIo& _io, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& settings, std::function<void(int)> _done)
{
    if (!options.FromFile.isEmpty()) {
        int code = ecFailure;
        if (const auto refusal = ReadAssignmentFile(options, code)) {
            _done(Report(_io, options.Json, code, *refusal));
            return;
        }
    } else if (options.Command == ccWrite) {
        if (const auto refusal = TakeTableAssignments(options.Assignments, options.Tables)) {
            _done(Report(_io, options.Json, ecUsage, *refusal));
            return;
        }
    }

    QString password = _environment.PasswordVariable;
    // The password comes from the environment variable unless --password-stdin is set; password
    // change leaves standard input unread here and keeps the variable's value.
    if (options.PasswordStdin && options.Command != ccPasswordChange) {
        password = _environment.ReadPasswordLine ? _environment.ReadPasswordLine() : QString();
        // Trailing line ends are stripped, so "secret\r\n" becomes "secret"; an empty result, or
        // no line reader at all, is a usage error.
        while (password.endsWith(u'\n') || password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty()) {
            _done(Report(_io, options.Json, ecUsage,
                QStringLiteral("--password-stdin: no password on standard input")));
            return;
        }
    }
    // Firmware reads its confirmation from standard input, which the password has already
    // consumed, so it runs only with --yes.
    if (options.Command == ccFirmware && !options.Yes && options.PasswordStdin) {
        _done(Report(_io, options.Json, ecUsage,
            QStringLiteral("firmware with --password-stdin needs --yes: standard input holds no answer")));
        return;
    }
    // A refusal carries its own exit code and message.
    if (const auto refused = PrepareModuleAction(options, _environment, _io, password)) {
        _done(Report(_io, options.Json, refused->first, refused->second));
        return;
    }
    TModuleCommandRunner runner;
    if (options.Command == ccDiff) {
        // The files first: a file that cannot be compared needs no connection.
        auto sources = std::make_shared<TCliDiffSources>();
        // If every diff source can be compared without a module, the command ends here; otherwise
        // the loaded sources are shared with the runner that finishes the comparison once
        // connected.
        if (const auto refusal = LoadDiffSources(options, settings, *sources)) {
            _done(Report(_io, options.Json, ecDiffTrouble, *refusal));
            return;
        }
        if (!sources->NeedsModule()) {
            _done(ReportDiff(options, _io, *sources));
            return;
        }
        runner = [options, sources, &_io](TCliSession& _session, std::function<void(int)> _finish) {
            RunDiffCommand(options, sources, _session, _io, std::move(_finish));
        };
    }
    RunModuleCommand(options, password, _io, _environment.ConnectorFactory, settings,
        _environment.ReadAnswerLine, std::move(_done), std::move(runner));
}

} // namespace
