#include "cli/clioptions.h"

#include "common/version.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace {

// Default ports where the mode has one.
constexpr uint16_t c_ModulePort = 6789;
constexpr uint16_t c_CloudPort = 2020;
constexpr int c_MaxTimeoutSeconds = 3600;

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

std::optional<uint32_t> HexNumber(const QString& _text)
{
    static const QRegularExpression hex(QStringLiteral("^(0[xX])?[0-9A-Fa-f]{1,8}$"));
    if (!hex.match(_text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const uint32_t value = _text.toUInt(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

// Options that take a value.
const QStringList c_ValueOptions = { QStringLiteral("--mode"), QStringLiteral("--address"),
    QStringLiteral("--port"), QStringLiteral("--own-id"), QStringLiteral("--module-id"),
    QStringLiteral("--module-mac"), QStringLiteral("--sim-id"), QStringLiteral("--timeout"),
    QStringLiteral("--key"), QStringLiteral("--settings") };

QString ApplyOption(TCliOptions& _options, const QString& _name, const QString& _value)
{
    if (_name == QStringLiteral("--mode")) {
        const auto mode = ModeOf(_value);
        if (!mode)
            return QStringLiteral("unknown mode '%1' (usb, udp, qor, orbiton or cloud)").arg(_value);
        _options.Mode = *mode;
    } else if (_name == QStringLiteral("--address")) {
        if (_value.isEmpty())
            return QStringLiteral("--address needs a host");
        _options.Address = _value;
    } else if (_name == QStringLiteral("--port")) {
        bool ok = false;
        const uint port = _value.toUInt(&ok);
        if (!ok || port == 0 || port > 65535)
            return QStringLiteral("invalid port '%1'").arg(_value);
        _options.Port = uint16_t(port);
    } else if (_name == QStringLiteral("--own-id") || _name == QStringLiteral("--module-id")) {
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
        if (!ok || seconds < 1 || seconds > c_MaxTimeoutSeconds)
            return QStringLiteral("invalid time-out '%1' (1 to %2 seconds)")
                .arg(_value)
                .arg(c_MaxTimeoutSeconds);
        _options.TimeoutSeconds = seconds;
    } else if (_name == QStringLiteral("--key")) {
        static const QRegularExpression key(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        if (!key.match(_value).hasMatch())
            return QStringLiteral("--key needs 32 hexadecimal digits");
        _options.Key = QByteArray::fromHex(_value.toLatin1());
    } else if (_name == QStringLiteral("--settings")) {
        // A script that names a file means it: a missing one is an error, not the defaults.
        if (!QFileInfo(_value).isFile() || !QFileInfo(_value).isReadable())
            return QStringLiteral("--settings: cannot read '%1'").arg(_value);
        _options.SettingsFile = _value;
    }
    return QString();
}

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
        if (arguments.isEmpty())
            return QStringLiteral("%1 needs at least one KEY=VALUE").arg(command);
        for (const QString& assignment : arguments) {
            const qsizetype equals = assignment.indexOf(u'=');
            if (equals <= 0)
                return QStringLiteral("'%1' is not KEY=VALUE").arg(assignment);
            _options.Assignments.append({ assignment.left(equals), assignment.mid(equals + 1) });
        }
        _options.Command = command == QStringLiteral("set") ? ccSet : ccWrite;
    } else if (command == QStringLiteral("decode-log")) {
        if (arguments.size() != 1)
            return QStringLiteral("decode-log needs exactly one FILE");
        _options.Command = ccDecodeLog;
        _options.LogFile = arguments.first();
    } else {
        return QStringLiteral("unknown command '%1'").arg(command);
    }
    return QString();
}

QString CheckConnectionOptions(const TCliOptions& _options)
{
    if (_options.Command == ccDecodeLog || _options.Command == ccHelp)
        return QString();
    if (_options.Mode != cmUSB && _options.Address.isEmpty())
        return _options.Mode == cmUDP ? QStringLiteral("--address HOST (the module's address) is required")
                                      : QStringLiteral("--address HOST (the server) is required");
    if ((_options.Mode == cmQOR || _options.Mode == cmOrbiton) && _options.Port == 0)
        return QStringLiteral("--port is required in this mode");
    if (_options.Mode == cmQOR && (_options.OwnId == 0 || _options.ModuleId == 0))
        return QStringLiteral("--own-id and --module-id are required in qor mode");
    if (_options.Mode == cmOrbiton && _options.ModuleMac.isEmpty())
        return QStringLiteral("--module-mac is required in orbiton mode");
    if (_options.Mode == cmMarvikApi && _options.SimId.isEmpty())
        return QStringLiteral("--sim-id is required in cloud mode");
    return QString();
}

} // namespace

TCliParseResult ParseCliArguments(const QStringList& _arguments)
{
    TCliParseResult result;
    TCliOptions& options = result.Options;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < _arguments.size(); ++i) {
        const QString argument = _arguments.at(i);
        if (optionsEnded || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
            positional.append(argument);
            continue;
        }
        if (argument == QStringLiteral("--")) {
            optionsEnded = true;
            continue;
        }
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            options.Command = ccHelp;
            result.Ok = true;
            return result;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = equals < 0 ? argument : argument.left(equals);
        if (name == QStringLiteral("--json") || name == QStringLiteral("--password-stdin")) {
            if (equals >= 0) {
                result.Error = QStringLiteral("%1 takes no value").arg(name);
                return result;
            }
            (name == QStringLiteral("--json") ? options.Json : options.PasswordStdin) = true;
            continue;
        }
        if (name == QStringLiteral("--password")) {
            result.Error = QStringLiteral("the password is never taken from the command line; "
                                          "use VERIDAN_PASSWORD or --password-stdin");
            return result;
        }
        if (!c_ValueOptions.contains(name)) {
            result.Error = QStringLiteral("unknown option '%1'").arg(name);
            return result;
        }
        QString value;
        if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < _arguments.size()) {
            value = _arguments.at(++i);
        } else {
            result.Error = QStringLiteral("%1 needs a value").arg(name);
            return result;
        }
        const QString error = ApplyOption(options, name, value);
        if (!error.isEmpty()) {
            result.Error = error;
            return result;
        }
    }
    result.Error = CheckCommand(options, positional);
    if (result.Error.isEmpty())
        result.Error = CheckConnectionOptions(options);
    if (!options.Key.isEmpty() && options.Command != ccDecodeLog && result.Error.isEmpty())
        result.Error = QStringLiteral("--key belongs to decode-log");
    result.Ok = result.Error.isEmpty();
    return result;
}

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

QString CliHelpText()
{
    return QStringLiteral(
        "Usage: veridan-cli [options] COMMAND [ARGS]\n"
        "\n"
        "Talks to one Veridan communicator: connects, identifies the module, checks\n"
        "the administrator password, runs the command and disconnects.\n"
        "\n"
        "Commands:\n"
        "  identify              show the module type, version, editions, identifier,\n"
        "                        access level and lock state\n"
        "  get KEY...            read properties, e.g. get GSMState:IMEI ID:UID\n"
        "  set KEY=VALUE...      write raw module values as they are, e.g. set IPC1:CFG.LFQ=120000\n"
        "  read                  read the whole configuration record and print every property\n"
        "  write KEY=VALUE...    read the configuration, apply the changes as the editors would\n"
        "                        (units, rules, derived fields; e.g. write IPC1:CFG.IP=10.0.0.5\n"
        "                        IPC1:CFG.NAME=Centre) and write back only what changed\n"
        "  decode-log FILE       print a log file with its enciphered debug lines in clear\n"
        "                        (--key HEX: 32 hexadecimal digits; default: the configured key)\n"
        "\n"
        "Connection:\n"
        "  --mode MODE           usb, udp (default), qor, orbiton or cloud\n"
        "  --address HOST        the module's address (udp) or the server's (qor, orbiton, cloud)\n"
        "  --port N              module port (udp, default 6789) or server port (cloud: 2020)\n"
        "  --own-id HEX          the tool's identifier at the central server (qor)\n"
        "  --module-id HEX       the module's identifier at the central server (qor)\n"
        "  --module-mac TEXT     the module's identifier at the monitoring server (orbiton)\n"
        "  --sim-id TEXT         the module's identifier in the cloud (cloud)\n"
        "  --timeout SECONDS     how long to wait for the connection and the identification,\n"
        "                        and for each command (default 30)\n"
        "\n"
        "Output:\n"
        "  --json                one JSON object instead of KEY=VALUE lines; identify gives\n"
        "                        moduleType, majorVersion, pro, wifi, uid, accessLevel, locked,\n"
        "                        identified\n"
        "  In KEY=VALUE lines a line break inside a value is written \\n and a backslash \\\\.\n"
        "\n"
        "Settings:\n"
        "  The GUI's settings are read, never written: the user's file\n"
        "  (~/.local/share/MARVIK/VERIDAN SIA IP v%1/veridan-remoter.local), the system's\n"
        "  shared file (/etc/xdg/MARVIK/VERIDAN SIA IP v%1/veridan-remoter.common) and the\n"
        "  shipped defaults: language, keys, server addresses.\n"
        "  --settings FILE       an INI file whose values override them all\n"
        "\n"
        "Password:\n"
        "  The administrator password is read from the environment variable\n"
        "  VERIDAN_PASSWORD or, with --password-stdin, from the first line of standard\n"
        "  input; never from the command line. Only its MD5 digest is sent. Without a\n"
        "  password the module grants no administrator rights (access level 0).\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  the module refused (wrong password, unsupported module, refused command)\n"
        "     or a command failed; the reason is written to standard error\n"
        "  2  usage error\n"
        "  3  no connection or no identification within the time-out\n"
        "\n"
        "Example:\n"
        "  VERIDAN_PASSWORD=secret veridan-cli --address 192.168.1.50 identify --json\n"
        "\n"
        "Log: the day's file \"YYYYMMDD_cli.log\" in the Logs folder of the program's data\n"
        "folder (~/.local/share/MARVIK/VERIDAN SIA IP v%1/Logs).\n")
        .arg(TBuildVersion::Major());
}
