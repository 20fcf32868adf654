/*
 * Turns the program's arguments into one TCliOptions, and also provides the value escaping and
 * transport settings that other commands use. ParseCliArguments is the entry point and works in
 * passes: it expands short options, looks for --help, then applies each flag or value option to
 * the options while it collects the positional words. After that it runs CheckCommand,
 * CheckConnectionOptions, the --key rule and CheckRequestSizes in that order, and stops at the
 * first message. CheckCommand reads fields that options set, such as FromFile, ImportFile and
 * PasswordLevel, so every option must be applied before the command is checked; this is why an
 * option may stand after the command. EscapeValue and UnescapeValue define the KEY=VALUE value
 * form that set, write and write --from files share.
 */
#include "cli/clioptions.h"

#include "cli/clihelp.h"
#include "engine/configurationtables.h"
#include "protocol/requestline.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// Default ports where the mode has one.
constexpr uint16_t c_ModulePort = 6789;
// Only cloud mode has a default server port; qor and orbiton have none, so CheckConnectionOptions
// requires --port for them.
constexpr uint16_t c_CloudPort = 2020;
// The --timeout ceiling in seconds: 60 × 60, one hour.
constexpr int c_MaxTimeoutSeconds = 3600;

// The match is exact and case-sensitive, so "UDP" is refused as an unknown mode.
std::optional<TConnectionMode> ModeOf(const QString& _name)
{
    if (_name == QStringLiteral("usb"))
        return cmUSB;
    if (_name == QStringLiteral("udp"))
        return cmUDP;
    if (_name == QStringLiteral("qor"))
        return cmQOR;
    if (_name == QStringLiteral("orbiton"))
        return cmOrbiton;
    if (_name == QStringLiteral("cloud"))
        return cmMarvikApi;
    return std::nullopt;
}

// At most 8 digits keeps the value within uint32_t: "FFFFFFFF" is the largest. "1A" gives 26, and
// "0" is accepted here as 0.
std::optional<uint32_t> HexNumber(const QString& _text)
{
    static const QRegularExpression hex(QStringLiteral("^(0[xX])?[0-9A-Fa-f]{1,8}$"));
    if (!hex.match(_text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint32_t value = _text.toUInt(&ok, 16);
    // The regular expression has already limited the text; the ok flag still guards the conversion
    // itself.
    return ok ? std::optional(value) : std::nullopt;
}

// Options that take a value.
const QStringList c_ValueOptions = { QStringLiteral("--mode"), QStringLiteral("--address"),
    QStringLiteral("--port"), QStringLiteral("--own-id"), QStringLiteral("--module-id"),
    QStringLiteral("--module-mac"), QStringLiteral("--sim-id"), QStringLiteral("--timeout"),
    QStringLiteral("--key"), QStringLiteral("--from"), QStringLiteral("--settings"),
    QStringLiteral("--table"), QStringLiteral("--count"), QStringLiteral("--csv"),
    QStringLiteral("--seconds"), QStringLiteral("--out"), QStringLiteral("--import"), QStringLiteral("--uid"),
    QStringLiteral("--last"), QStringLiteral("--name"), QStringLiteral("--level"), QStringLiteral("--time") };

// Options without a value; each sets one flag.
bool* FlagOf(TCliOptions& _options, const QString& _name)
{
    // Returns a pointer into _options so the parser can set the flag itself. nullptr means the
    // name is not a flag, and the parser then tries the value options. --help, --version and --man
    // never get here because the parser handles them first.
    if (_name == QStringLiteral("--json"))
        return &_options.Json;
    if (_name == QStringLiteral("--quiet"))
        return &_options.Quiet;
    if (_name == QStringLiteral("--password-stdin"))
        return &_options.PasswordStdin;
    if (_name == QStringLiteral("--all"))
        return &_options.All;
    if (_name == QStringLiteral("--dry-run"))
        return &_options.DryRun;
    if (_name == QStringLiteral("--yes"))
        return &_options.Yes;
    if (_name == QStringLiteral("--changed-from-default"))
        return &_options.ChangedFromDefault;
    if (_name == QStringLiteral("--follow"))
        return &_options.Follow;
    return nullptr;
}

// The short forms of the common options.
QString LongNameOf(QChar _short)
{
    // Only these five letters have short forms. Any other letter gives an empty name, and
    // ExpandShortOptions then keeps the whole argument unchanged.
    switch (_short.unicode()) {
    case u'a':
        return QStringLiteral("--address");
    case u'j':
        return QStringLiteral("--json");
    case u'q':
        return QStringLiteral("--quiet");
    case u'h':
        return QStringLiteral("--help");
    case u'V':
        return QStringLiteral("--version");
    default:
        return QString();
    }
}

// "-jq" is "-j -q"; "-a HOST" and "-aHOST" are "--address HOST". Anything
// else stays as it is (and is refused as an unknown option).
QStringList ExpandShortOptions(const QString& _argument)
{
    // A lone "-" (standard input) and any long option pass through as they are.
    if (_argument.size() < 2 || _argument.startsWith(QStringLiteral("--")))
        return { _argument };
    QStringList expanded;
    for (qsizetype i = 1; i < _argument.size(); ++i) {
        const QString name = LongNameOf(_argument.at(i));
        // One unknown letter cancels the whole group: "-jx" stays "-jx" and is refused as an
        // unknown option, so -j is not applied either.
        if (name.isEmpty())
            return { _argument };
        // Everything after 'a' is its value: "-jaHOST" gives --json, --address, HOST, and "-aj"
        // gives --address with the value "j". A bare "-ja" leaves the value to be taken from the
        // next argument.
        if (name == QStringLiteral("--address")) {
            expanded.append(name);
            if (i + 1 < _argument.size())
                expanded.append(_argument.mid(i + 1));
            return expanded;
        }
        expanded.append(name);
    }
    return expanded;
}

// Returns an empty string on success and the usage message otherwise. A repeated option overwrites
// the earlier value.
QString ApplyOption(TCliOptions& _options, const QString& _name, const QString& _value)
{
    if (_name == QStringLiteral("--mode")) {
        const auto mode = ModeOf(_value);
        if (!mode)
            return QStringLiteral("unknown mode '%1' (usb, udp, qor, orbiton or cloud)").arg(_value);
        _options.Mode = *mode;
        // Mode defaults to cmUDP, so without this flag an explicit "--mode udp" could not be told
        // from no --mode at all.
        _options.ModeGiven = true;
    } else if (_name == QStringLiteral("--name")) {
        if (_value.isEmpty())
            return QStringLiteral("--name needs the NAME of a registered module");
        _options.ModuleName = _value;
    } else if (_name == QStringLiteral("--address")) {
        if (_value.isEmpty())
            return QStringLiteral("--address needs a host");
        _options.Address = _value;
    } else if (_name == QStringLiteral("--port")) {
        bool ok = false;
        const uint port = _value.toUInt(&ok);
        // 0 is refused because Port 0 means "the mode's default" elsewhere.
        if (!ok || port == 0 || port > 65535)
            return QStringLiteral("invalid port '%1'").arg(_value);
        _options.Port = uint16_t(port);
    } else if (_name == QStringLiteral("--own-id") || _name == QStringLiteral("--module-id")) {
        // Zero passes here, but CheckConnectionOptions treats an identifier of 0 as not given.
        const auto number = HexNumber(_value);
        if (!number)
            return QStringLiteral("%1 needs up to 8 hexadecimal digits, not '%2'").arg(_name, _value);
        (_name == QStringLiteral("--own-id") ? _options.OwnId : _options.ModuleId) = *number;
    } else if (_name == QStringLiteral("--module-mac")) {
        _options.ModuleMac = _value;
    } else if (_name == QStringLiteral("--sim-id")) {
        _options.SimId = _value;
    } else if (_name == QStringLiteral("--timeout")) {
        bool ok = false;
        const int seconds = _value.toInt(&ok);
        // "0", "3601" and "abc" are all refused.
        if (!ok || seconds < 1 || seconds > c_MaxTimeoutSeconds)
            return QStringLiteral("invalid time-out '%1' (1 to %2 seconds)")
                .arg(_value)
                .arg(c_MaxTimeoutSeconds);
        _options.TimeoutSeconds = seconds;
    } else if (_name == QStringLiteral("--table")) {
        const QStringList names = TConfigurationTables::ModuleTableNames();
        // The name is upper-cased before the lookup, so "evsch" is accepted and TableName holds
        // the table's upper-case module name.
        _options.TableName = _value.toUpper();
        if (!names.contains(_options.TableName))
            return QStringLiteral("unknown table '%1' (tables: %2)")
                .arg(_value, names.join(QStringLiteral(", ")));
    } else if (_name == QStringLiteral("--from")) {
        if (_value.isEmpty())
            return QStringLiteral("--from needs a FILE (- for standard input)");
        _options.FromFile = _value;
    } else if (_name == QStringLiteral("--key")) {
        static const QRegularExpression key(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        if (!key.match(_value).hasMatch())
            return QStringLiteral("--key needs 32 hexadecimal digits");
        // 32 hex digits become 16 bytes.
        _options.Key = QByteArray::fromHex(_value.toLatin1());
    } else if (_name == QStringLiteral("--count") || _name == QStringLiteral("--seconds")
        || _name == QStringLiteral("--last")) {
        bool ok = false;
        const int number = _value.toInt(&ok);
        if (!ok || number < 1 || number > 1000000)
            return QStringLiteral("%1 needs a number from 1 to 1000000, not '%2'").arg(_name, _value);
        (_name == QStringLiteral("--seconds") ? _options.Seconds : _options.Count) = number;
    } else if (_name == QStringLiteral("--csv")) {
        if (_value.isEmpty())
            return QStringLiteral("--csv needs a FILE");
        _options.CsvFile = _value;
    } else if (_name == QStringLiteral("--out") || _name == QStringLiteral("--import")) {
        if (_value.isEmpty())
            return QStringLiteral("%1 needs a FILE").arg(_name);
        (_name == QStringLiteral("--out") ? _options.OutFile : _options.ImportFile) = _value;
    } else if (_name == QStringLiteral("--uid")) {
        if (_value.isEmpty())
            return QStringLiteral("--uid needs the module's identifier");
        _options.Uid = _value;
    } else if (_name == QStringLiteral("--level")) {
        if (_value != QStringLiteral("admin") && _value != QStringLiteral("super"))
            return QStringLiteral("--level needs admin or super, not '%1'").arg(_value);
        // A value of 0 means --level was not given; CheckCommand uses that to require --level for
        // password change and to refuse it elsewhere.
        _options.PasswordLevel = _value == QStringLiteral("super") ? 2 : 1;
    } else if (_name == QStringLiteral("--time")) {
        // The format is only validated: the original text is stored, not the parsed time.
        if (!QDateTime::fromString(_value, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
            return QStringLiteral("--time needs \"yyyy-MM-dd hh:mm:ss\", not '%1'").arg(_value);
        _options.SyncTime = _value;
    } else if (_name == QStringLiteral("--settings")) {
        // A script that names a file means it: a missing one is an error, not the defaults.
        if (!QFileInfo(_value).isFile() || !QFileInfo(_value).isReadable())
            return QStringLiteral("--settings: cannot read '%1'").arg(_value);
        // The file is checked now, when it is named, not when the settings are read later.
        _options.SettingsFile = _value;
    }
    return QString();
}

// Covers only the five module actions that take no argument; password change is handled separately
// because it has its own subcommand and --level.
std::optional<TCliCommand> ModuleActionOf(const QString& _command)
{
    if (_command == QStringLiteral("restart"))
        return ccRestart;
    if (_command == QStringLiteral("factory-reset"))
        return ccFactoryReset;
    if (_command == QStringLiteral("time-sync"))
        return ccTimeSync;
    if (_command == QStringLiteral("test-message"))
        return ccTestMessage;
    if (_command == QStringLiteral("cancel-alarms"))
        return ccCancelAlarms;
    return std::nullopt;
}

// The first positional word is the command and the rest are its arguments. Each branch checks the
// argument count and fills the command's fields; the tail then refuses options that belong to a
// different command. Returns an empty string when everything fits.
QString CheckCommand(TCliOptions& _options, const QStringList& _positional)
{
    const QString command = _positional.value(0);
    const QStringList arguments = _positional.mid(1);
    if (command.isEmpty())
        return QStringLiteral("no command given");
    if (command == QStringLiteral("identify")) {
        if (!arguments.isEmpty())
            return QStringLiteral("identify takes no arguments");
        _options.Command = ccIdentify;
    } else if (command == QStringLiteral("get")) {
        if (arguments.isEmpty())
            return QStringLiteral("get needs at least one KEY");
        // A word holding '=' or '?' is refused, so "get a=1" is reported rather than read as a
        // key.
        for (const QString& key : arguments)
            if (key.contains(u'=') || key.contains(u'?'))
                return QStringLiteral("'%1' is not a key").arg(key);
        _options.Command = ccGet;
        _options.Keys = arguments;
    } else if (command == QStringLiteral("read")) {
        if (!arguments.isEmpty())
            return QStringLiteral("read takes no arguments");
        _options.Command = ccRead;
    } else if (command == QStringLiteral("set") || command == QStringLiteral("write")) {
        // Only write can take its assignments from a file. "write --from f" needs no arguments,
        // but "set" with no arguments is refused before the --from rule is reached.
        const bool fromFile = command == QStringLiteral("write")
            && (!_options.FromFile.isEmpty() || !_options.ImportFile.isEmpty());
        if (fromFile && !arguments.isEmpty())
            return QStringLiteral("write takes KEY=VALUE arguments, --from FILE or --import FILE, not two");
        if (arguments.isEmpty() && !fromFile)
            return QStringLiteral("%1 needs at least one KEY=VALUE").arg(command);
        for (const QString& assignment : arguments) {
            const qsizetype equals = assignment.indexOf(u'=');
            // Refuses both a missing '=' (-1) and an empty key (0). Only the first '=' splits, so
            // "a=b=c" sets a to "b=c", and "a=" sets an empty value.
            if (equals <= 0)
                return QStringLiteral("'%1' is not KEY=VALUE").arg(assignment);
            _options.Assignments.append(
                { assignment.left(equals), UnescapeValue(assignment.mid(equals + 1)) });
        }
        _options.Command = command == QStringLiteral("set") ? ccSet : ccWrite;
    } else if (command == QStringLiteral("status") || command == QStringLiteral("debuglog")
        || command == QStringLiteral("monitor")) {
        if (!arguments.isEmpty())
            return QStringLiteral("%1 takes no arguments").arg(command);
        _options.Command = command == QStringLiteral("status") ? ccStatus
            : command == QStringLiteral("debuglog")            ? ccDebugLog
                                                               : ccMonitor;
    } else if (command == QStringLiteral("firmware")) {
        if (arguments.size() != 1)
            return QStringLiteral("firmware needs exactly one FILE");
        _options.Command = ccFirmware;
        _options.FirmwareFile = arguments.first();
    } else if (command == QStringLiteral("diff")) {
        if (arguments.size() != 2)
            return QStringLiteral("diff needs two configurations: FILE or module, each");
        _options.Command = ccDiff;
        _options.DiffSources = arguments;
    } else if (command == QStringLiteral("archive")) {
        // The only archive subcommand is "show", followed by exactly one file.
        if (arguments.size() != 2 || arguments.first() != QStringLiteral("show"))
            return QStringLiteral("archive needs show FILE");
        _options.Command = ccArchiveShow;
        _options.ArchiveFile = arguments.at(1);
    } else if (command == QStringLiteral("backups")) {
        if (!arguments.isEmpty())
            return QStringLiteral("backups takes no arguments");
        _options.Command = ccBackups;
    } else if (command == QStringLiteral("events")) {
        if (!arguments.isEmpty())
            return QStringLiteral("events takes no arguments");
        _options.Command = ccEvents;
    } else if (command == QStringLiteral("password")) {
        // The arguments must be exactly the single word "change".
        if (arguments != QStringList { QStringLiteral("change") })
            return QStringLiteral("password needs the subcommand change");
        // PasswordLevel was filled in during option parsing, wherever --level stood on the line.
        if (_options.PasswordLevel == 0)
            return QStringLiteral("password change needs --level admin or --level super");
        _options.Command = ccPasswordChange;
    } else if (const auto action = ModuleActionOf(command)) {
        if (!arguments.isEmpty())
            return QStringLiteral("%1 takes no arguments").arg(command);
        _options.Command = *action;
    } else if (command == QStringLiteral("decode-log")) {
        if (arguments.size() != 1)
            return QStringLiteral("decode-log needs exactly one FILE (- for standard input)");
        _options.Command = ccDecodeLog;
        _options.LogFile = arguments.first();
    } else if (command == QStringLiteral("registry")) {
        // The allowed actions; the checks below apply only to the ones they name, so "add" needs
        // just a non-empty rest.
        static const QStringList actions { QStringLiteral("list"), QStringLiteral("show"),
            QStringLiteral("add"), QStringLiteral("remove"), QStringLiteral("export"),
            QStringLiteral("import") };
        const QString action = arguments.value(0);
        if (!actions.contains(action))
            return QStringLiteral("registry needs one of: %1").arg(actions.join(QStringLiteral(", ")));
        const QStringList rest = arguments.mid(1);
        if (action == u"list" && !rest.isEmpty())
            return QStringLiteral("registry list takes no arguments");
        if ((action == u"show" || action == u"remove") && rest.size() != 1)
            return QStringLiteral("registry %1 needs exactly one NAME").arg(action);
        if ((action == u"export" || action == u"import") && rest.size() != 1)
            return QStringLiteral("registry %1 needs exactly one FILE").arg(action);
        if (action == u"add" && rest.isEmpty())
            return QStringLiteral("registry add needs a NAME and FIELD=VALUE pairs");
        _options.Command = ccRegistry;
        _options.RegistryAction = action;
        _options.RegistryArguments = rest;
    } else if (command == QStringLiteral("help")) {
        if (arguments.size() > 1)
            return QStringLiteral("help takes at most one COMMAND");
        // A topic is accepted only if it has help text; "help" with no argument gives the general
        // help.
        if (!arguments.isEmpty() && !CliCommandHelpText(arguments.first()))
            return QStringLiteral("unknown command '%1'").arg(arguments.first());
        _options.Command = ccHelp;
        _options.HelpTopic = arguments.value(0);
    } else {
        return QStringLiteral("unknown command '%1'").arg(command);
    }
    // The command is known from here on, so each command-specific option is checked against it.
    // The order of these checks decides which message appears when several options are misplaced.
    if (_options.All && _options.Command != ccRead && _options.Command != ccDebugLog
        && _options.Command != ccEvents)
        return QStringLiteral("--all belongs to read, debuglog and events");
    if (_options.Follow && _options.Command != ccEvents)
        return QStringLiteral("--follow belongs to events");
    if (!_options.CsvFile.isEmpty() && _options.Command != ccDebugLog)
        return QStringLiteral("--csv belongs to debuglog");
    if (!_options.CsvFile.isEmpty() && _options.Json)
        return QStringLiteral("--csv and --json: choose one");
    if (!_options.TableName.isEmpty() && _options.Command != ccRead)
        return QStringLiteral("--table belongs to read");
    if (!_options.FromFile.isEmpty() && _options.Command != ccWrite)
        return QStringLiteral("--from belongs to write");
    if (_options.DryRun && _options.Command != ccWrite)
        return QStringLiteral("--dry-run belongs to write");
    if (_options.Yes && _options.Command != ccFirmware && _options.Command != ccRestart
        && _options.Command != ccFactoryReset)
        return QStringLiteral("--yes belongs to firmware, restart and factory-reset");
    if (_options.ChangedFromDefault && _options.Command != ccRead)
        return QStringLiteral("--changed-from-default belongs to read");
    // --changed-from-default prints a list of properties, so options that change what read prints
    // or writes are refused with it.
    if (_options.ChangedFromDefault
        && (_options.All || !_options.TableName.isEmpty() || !_options.OutFile.isEmpty()))
        return QStringLiteral(
            "--changed-from-default lists properties only: no --all, --table or --out with it");
    // --out archives the whole configuration, so it is refused when --table limits the read to one
    // table.
    if (!_options.OutFile.isEmpty() && (_options.Command != ccRead || !_options.TableName.isEmpty()))
        return QStringLiteral("--out belongs to read (of the whole configuration)");
    if (!_options.ImportFile.isEmpty() && _options.Command != ccWrite)
        return QStringLiteral("--import belongs to write");
    if (!_options.ImportFile.isEmpty() && !_options.FromFile.isEmpty())
        return QStringLiteral("--import and --from: choose one");
    if (!_options.Uid.isEmpty() && _options.Command != ccBackups)
        return QStringLiteral("--uid belongs to backups");
    if (_options.PasswordLevel != 0 && _options.Command != ccPasswordChange)
        return QStringLiteral("--level belongs to password change");
    if (!_options.SyncTime.isEmpty() && _options.Command != ccTimeSync)
        return QStringLiteral("--time belongs to time-sync");
    return QString();
}

// Checks that the options needed for the chosen mode are present. It returns an empty string for
// commands that never connect.
QString CheckConnectionOptions(const TCliOptions& _options)
{
    if (_options.Command == ccDecodeLog || _options.Command == ccHelp || _options.Command == ccVersion
        || _options.Command == ccMan || _options.Command == ccArchiveShow || _options.Command == ccBackups
        || _options.Command == ccRegistry)
        return QString();
    // A diff connects only when one of its sources is the word "module"; two files need no
    // connection options.
    if (_options.Command == ccDiff && !_options.DiffSources.contains(QLatin1String(c_DiffModuleSource)))
        return QString();
    // The registry row gives the connection; it is checked once the row is read.
    if (!_options.ModuleName.isEmpty()) {
        // A non-zero identifier counts as given. --mode and --port remain allowed with --name.
        if (!_options.Address.isEmpty() || _options.OwnId || _options.ModuleId
            || !_options.ModuleMac.isEmpty() || !_options.SimId.isEmpty())
            return QStringLiteral("--name takes the connection from the registry: no --address, --own-id, "
                                  "--module-id, --module-mac or --sim-id with it");
        return QString();
    }
    // Every mode except USB needs a host: the module itself for UDP, a server for the others.
    if (_options.Mode != cmUSB && _options.Address.isEmpty())
        return _options.Mode == cmUDP ? QStringLiteral("--address HOST (the module's address) is required")
                                      : QStringLiteral("--address HOST (the server) is required");
    // These two modes have no default port in CliConnectorConfig.
    if ((_options.Mode == cmQOR || _options.Mode == cmOrbiton) && _options.Port == 0)
        return QStringLiteral("--port is required in this mode");
    // Because 0 means "not given", "--own-id 0" cannot satisfy qor mode.
    if (_options.Mode == cmQOR && (_options.OwnId == 0 || _options.ModuleId == 0))
        return QStringLiteral("--own-id and --module-id are required in qor mode");
    if (_options.Mode == cmOrbiton && _options.ModuleMac.isEmpty())
        return QStringLiteral("--module-mac is required in orbiton mode");
    if (_options.Mode == cmMarvikApi && _options.SimId.isEmpty())
        return QStringLiteral("--sim-id is required in cloud mode");
    return QString();
}

} // namespace

// Makes three passes over the arguments: expanding short options, finding --help, then the main
// scan. The validation steps then run in order, each only while no error has been found.
TCliParseResult ParseCliArguments(const QStringList& _arguments)
{
    TCliParseResult result;
    TCliOptions& options = result.Options;
    QStringList positional;
    QStringList arguments;
    bool optionsEnded = false;
    // "--" is kept in the list so the later passes can also stop at it. Arguments after it are
    // never expanded.
    for (const QString& argument : _arguments) {
        if (argument == QStringLiteral("--"))
            optionsEnded = true;
        arguments += optionsEnded || !argument.startsWith(u'-') ? QStringList { argument }
                                                                : ExpandShortOptions(argument);
    }
    // Help wins over everything else: "read --help" is read's help, whatever
    // else the line holds (even an option it would refuse).
    bool helpAsked = false;
    // The search stops at "--", so "-- --help" is a positional word, not a request for help.
    for (const QString& argument : arguments) {
        if (argument == QStringLiteral("--"))
            break;
        helpAsked = helpAsked || argument == QStringLiteral("--help");
    }
    optionsEnded = false;
    TCliCommand special = ccNone;
    QString error;
    // The scan stops at the first error, so positional words after a bad option are never
    // collected.
    for (qsizetype i = 0; i < arguments.size() && error.isEmpty(); ++i) {
        const QString argument = arguments.at(i);
        // A lone "-" is a positional word, the name used for standard input.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        // --help was already recorded in the second pass, so it is skipped here.
        if (argument == QStringLiteral("--help"))
            continue;
        // Of --version and --man, the later one wins.
        if (argument == QStringLiteral("--version")) {
            special = ccVersion;
            continue;
        }
        if (argument == QStringLiteral("--man")) {
            special = ccMan;
            continue;
        }
        // Only the first '=' splits, so a value may itself contain '='.
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (bool* flag = FlagOf(options, name)) {
            // "--json=1" is refused, not treated as true.
            if (equals >= 0)
                error = QStringLiteral("%1 takes no value").arg(name);
            else
                *flag = true;
            continue;
        }
        // --password is refused whether or not it carries a value.
        if (name == QStringLiteral("--password")) {
            error = QStringLiteral("the password is never taken from the command line; "
                                   "use VERIDAN_PASSWORD or --password-stdin");
            continue;
        }
        if (!c_ValueOptions.contains(name)) {
            error = QStringLiteral("unknown option '%1'").arg(name);
            continue;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken as the value even if it starts with '-': "--address
            // --json" sets the address to "--json".
            value = arguments.at(++i);
        } else {
            error = QStringLiteral("%1 needs a value").arg(name);
            continue;
        }
        error = ApplyOption(options, name, value);
    }
    // Help wins even over an error already found. Because the scan stops at an error, "--bogus
    // read --help" collects no positional words and gives the general help.
    if (helpAsked) {
        options.Command = ccHelp;
        const QString command = positional.value(0);
        options.HelpTopic = CliCommandHelpText(command) ? command : QString();
        result.Ok = true;
        return result;
    }
    // An option error is reported before --version or --man: "--version --bogus" fails.
    if (!error.isEmpty()) {
        result.Error = error;
        return result;
    }
    // --version and --man ignore any command and skip all later checks.
    if (special != ccNone) {
        options.Command = special;
        result.Ok = true;
        return result;
    }
    result.Error = CheckCommand(options, positional);
    if (result.Error.isEmpty())
        result.Error = CheckConnectionOptions(options);
    // --key is the only value option checked here rather than in CheckCommand.
    if (!options.Key.isEmpty() && options.Command != ccDecodeLog && result.Error.isEmpty())
        result.Error = QStringLiteral("--key belongs to decode-log");
    if (result.Error.isEmpty())
        if (const auto tooLong = CheckRequestSizes(options))
            result.Error = *tooLong;
    result.Ok = result.Error.isEmpty();
    return result;
}

// Scans the raw arguments without a full parse, so even a usage error can be reported as JSON. A
// short group counts only when it expands to --json and holds no -a.
bool CliJsonRequested(const QStringList& _arguments)
{
    for (const QString& argument : _arguments) {
        if (argument == QStringLiteral("--"))
            return false;
        if (argument == QStringLiteral("--json"))
            return true;
        if (argument.startsWith(u'-') && !argument.startsWith(QStringLiteral("--"))) {
            const QStringList expanded = ExpandShortOptions(argument);
            if (expanded.contains(QStringLiteral("--json"))
                && !expanded.contains(QStringLiteral("--address")))
                return true;
        }
    }
    return false;
}

// Returns the first key or assignment too large to send. Sizes are in UTF-8 bytes, so a non-ASCII
// character can count as more than one.
std::optional<QString> CheckRequestSizes(const TCliOptions& _options)
{
    // "PROP => ", the body and CR LF.
    constexpr qsizetype framing = 10;
    for (const QString& key : _options.Keys)
        if (key.toUtf8().size() + 1 + framing > c_MaxRequestBytes)
            return QStringLiteral("the key '%1...' is longer than a request carries (%2 bytes)")
                .arg(key.left(20))
                .arg(c_MaxRequestBytes);
    for (const auto& [key, value] : _options.Assignments) {
        // Key, one byte for '=', the unescaped value, then the framing: key "abc" with value
        // "hello" costs 3 + 1 + 5 + 10 = 19 bytes.
        const qsizetype size = key.toUtf8().size() + 1 + value.toUtf8().size() + framing;
        if (size > c_MaxRequestBytes)
            return QStringLiteral("the value of %1 is longer than a request carries (%2 bytes with the "
                                  "key, at most %3)")
                .arg(key.left(50))
                .arg(size)
                .arg(c_MaxRequestBytes);
    }
    return std::nullopt;
}

// The backslash is doubled first, so every escape in the output can be read back without
// ambiguity. "a b" followed by CR LF and "c" becomes a\sb\nc.
QString EscapeValue(const QString& _value)
{
    QString escaped;
    escaped.reserve(_value.size());
    for (qsizetype i = 0; i < _value.size(); ++i) {
        const QChar c = _value.at(i);
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\r' && i + 1 < _value.size() && _value.at(i + 1) == u'\n')
            continue; // CR LF is one line break
        else if (c == u'\r' || c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u' ')
            escaped += QStringLiteral("\\s");
        else if (c == u'\t')
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

// Reverses EscapeValue. "a\sb" gives "a b", and the three characters backslash, backslash, n give
// a backslash followed by a plain n, because the doubled backslash is consumed first.
QString UnescapeValue(const QString& _value)
{
    QString plain;
    plain.reserve(_value.size());
    for (qsizetype i = 0; i < _value.size(); ++i) {
        const QChar c = _value.at(i);
        // A backslash at the very end is kept as it is.
        if (c != u'\\' || i + 1 == _value.size()) {
            plain += c;
            continue;
        }
        switch (_value.at(i + 1).unicode()) {
        case u'\\':
            plain += u'\\';
            break;
        case u'n':
            plain += u'\n';
            break;
        case u's':
            plain += u' ';
            break;
        case u't':
            plain += u'\t';
            break;
        default:
            plain += c;
            // An unknown escape keeps its backslash. The loop continues without skipping, so the
            // next character is read normally: "\x" stays "\x".
            continue;
        }
        // Skips the escape letter that was just consumed.
        ++i;
    }
    return plain;
}

// Appends to _assignments, so entries from lines before a bad one stay in the list when it returns
// false.
bool ParseAssignmentLines(const QString& _text, QList<QPair<QString, QString>>& _assignments, QString& _error)
{
    int number = 0;
    for (QString line : _text.split(u'\n')) {
        // The count includes skipped and empty lines, so the number in an error matches the file's
        // own line number.
        ++number;
        // Files with CR LF line ends are read like LF ones.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) {
            _error = QStringLiteral("line %1 is not KEY=VALUE").arg(number);
            return false;
        }
        // The key is kept exactly as written, with no trimming: " a=1" gives the key " a".
        _assignments.append({ line.left(equals), UnescapeValue(line.mid(equals + 1)) });
    }
    return true;
}

// Copies only the fields the mode uses; USB and cmNone set nothing but the mode. Port 0 in the
// options falls back to a per-mode default where one exists.
TConnectorConfig CliConnectorConfig(const TCliOptions& _options)
{
    TConnectorConfig config;
    config.Mode = _options.Mode;
    switch (_options.Mode) {
    case cmUDP:
        config.ModuleIpAddress = _options.Address;
        config.ModulePort = _options.Port ? _options.Port : c_ModulePort;
        break;
    case cmQOR:
    case cmOrbiton:
    case cmMarvikApi:
        config.ServerAddress = _options.Address;
        // Qor and orbiton fall back to port 0. Without --name, parsing has already refused those
        // modes when no --port was given.
        config.ServerPort = _options.Port ? _options.Port : (_options.Mode == cmMarvikApi ? c_CloudPort : 0);
        config.OwnIdentifier = _options.OwnId;
        config.ModuleIdentifier = _options.ModuleId;
        config.PartnerIdentifier = QStringLiteral("0000");
        config.ModuleMacAddress = _options.ModuleMac;
        config.SimIdentifier = _options.SimId;
        break;
    case cmUSB:
    case cmNone:
        break;
    }
    return config;
}
