/*
 * Turns the simulator's command line into TSimOptions and finds the shipped default scenario.
 * ParseSimOptions declares every option on a QCommandLineParser and checks for help and stray
 * arguments first. It then reads numbers through ReadCount within fixed bounds and validates the
 * address, link key, server mode and the central, cloud and monitoring fault lists, returning at
 * the first failure with the reason in _message. Options that are not given keep whatever _options
 * already held, so the struct's defaults survive. FindDefaultScenario tries candidate paths in a
 * fixed order and returns the first that exists.
 */
#include "sim/simoptions.h"

#include "sim/orbitonserverfaults.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {
const QString c_ScenarioPath = QStringLiteral("data/sim/default-scenario.json");
// Starts with a slash and climbs one level, so it is appended to the program directory as is:
// "/usr/bin" gives "/usr/bin/../share/veridan-remoter/sim/default-scenario.json", which cleanPath
// turns into "/usr/share/veridan-remoter/sim/default-scenario.json".
const QString c_InstalledScenarioPath = QStringLiteral("/../share/veridan-remoter/sim/default-scenario.json");

// Leaves _value untouched when the option is absent, so the caller's default stays; otherwise it
// accepts only 0 to _max. For --port, "70000" or "-1" yields "--port takes a whole number from 0
// to 65535" and false.
bool ReadCount(
    const QCommandLineParser& _parser, const QString& _name, int _max, int& _value, QString& _message)
{
    if (!_parser.isSet(_name))
        return true;
    bool ok = false;
    const int value = _parser.value(_name).toInt(&ok);
    if (!ok || value < 0 || value > _max) {
        _message = QStringLiteral("--%1 takes a whole number from 0 to %2").arg(_name).arg(_max);
        return false;
    }
    _value = value;
    return true;
}
// A count is taken from everything after the first '=', and the names that take no count ignore
// any value, so "refuse=5" still sets Refuse. Only drop-every and lose-last-record need a positive
// whole count. "drop-every=0" or a bare "drop-every" fails that test and falls through to the
// unknown-fault message, which quotes the whole item.
bool ParseCentralFaults(const QString& _text, TCentralServerFaults& _faults, QString& _message)
{
    for (const QString& item : _text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = item.section(u'=', 0, 0).trimmed();
        const QString value = item.section(u'=', 1);
        bool ok = true;
        // A missing value counts as 0 so that the counted faults below reject it.
        const int count = value.isEmpty() ? 0 : value.toInt(&ok);
        if (name == QStringLiteral("refuse"))
            _faults.Refuse = true;
        else if (name == QStringLiteral("block"))
            _faults.Block = true;
        else if (name == QStringLiteral("module-offline"))
            _faults.ModuleOffline = true;
        else if (name == QStringLiteral("no-ack"))
            _faults.NoAcknowledgement = true;
        else if (name == QStringLiteral("split-records"))
            _faults.SplitRecords = true;
        else if (name == QStringLiteral("drop-every") && ok && count > 0)
            _faults.DropEveryNth = count;
        else if (name == QStringLiteral("lose-last-record") && ok && count > 0)
            _faults.LoseLastRecordOfNth = count;
        else {
            _message = QStringLiteral("--central-fault: unknown fault '%1'").arg(item);
            return false;
        }
    }
    return true;
}
} // namespace

TSimOptionsResult ParseSimOptions(const QStringList& _arguments, TSimOptions& _options, QString& _message)
{
    // parse() is used rather than process(), so errors and help come back to the caller as results
    // instead of ending the program.
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays a Veridan communicator over direct IP (UDP) for tests and demonstrations."));
    // Kept as a named option object so isSet(help) can test it below.
    const QCommandLineOption help(
        QStringList { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Show this help."));
    parser.addOption(help);
    parser.addOptions({
        { QStringLiteral("address"), QStringLiteral("Local address to listen on (default 127.0.0.1)."),
            QStringLiteral("ADDRESS") },
        { QStringLiteral("port"), QStringLiteral("UDP port to listen on; 0 picks a free one (default 6789)."),
            QStringLiteral("PORT") },
        { QStringLiteral("scenario"), QStringLiteral("Module state to start from (JSON)."),
            QStringLiteral("FILE") },
        { QStringLiteral("save-state"), QStringLiteral("Write the module state as JSON here on exit."),
            QStringLiteral("FILE") },
        { QStringLiteral("link-key"),
            QStringLiteral("Link key, 32 hexadecimal digits; without it every handshake gets a fresh key."),
            QStringLiteral("HEX") },
        { QStringLiteral("drop-every"), QStringLiteral("Drop every Nth data datagram."),
            QStringLiteral("N") },
        { QStringLiteral("delay-ms"), QStringLiteral("Delay every reply by N milliseconds."),
            QStringLiteral("N") },
        { QStringLiteral("error-keys"),
            QStringLiteral("Answer ERROR for these property keys and table names."),
            QStringLiteral("K1,K2") },
        { QStringLiteral("refuse-firmware-block"), QStringLiteral("Refuse the Nth firmware block once."),
            QStringLiteral("N") },
        { QStringLiteral("refuse-table-item"),
            QStringLiteral("Refuse the Nth change of a configuration table once (ADD, modify, delete)."),
            QStringLiteral("N") },
        { QStringLiteral("silent-after-seconds"),
            QStringLiteral("Start the silent period this long after start-up (with --silent-for)."),
            QStringLiteral("S") },
        { QStringLiteral("silent-for"), QStringLiteral("Ignore everything for N seconds."),
            QStringLiteral("N") },
        { QStringLiteral("restart-seconds"),
            QStringLiteral("How long a restart keeps the module silent (default 8)."), QStringLiteral("N") },
        { QStringLiteral("split-status"), QStringLiteral("Send the status report in two parts.") },
        { QStringLiteral("frames-per-second"),
            QStringLiteral("Send N information frames a second (status changes and debug lines) to a tool "
                           "connected over USB, as far as it switched them on."),
            QStringLiteral("N") },
        { QStringLiteral("event-every-seconds"),
            QStringLiteral(
                "Report an event every S seconds: queued with its transmissions, whose states change "
                "over the next seconds; the change notices go to a tool connected over USB that "
                "follows the events."),
            QStringLiteral("S") },
        { QStringLiteral("debug-log-lines"), QStringLiteral("Start with N lines in the stored debug log."),
            QStringLiteral("N") },
        { QStringLiteral("verbose"), QStringLiteral("Print every request and reply to stderr.") },
        { QStringLiteral("serve"),
            QStringLiteral("Play a server over TCP on --port with the module behind it: central (beside the "
                           "direct IP endpoint), cloud or monitoring (in its place)."),
            QStringLiteral("MODE") },
        { QStringLiteral("central-fault"),
            QStringLiteral(
                "Faults of the central server, comma-separated: refuse, block, module-offline, no-ack, "
                "split-records, drop-every=N (records to the tool), lose-last-record=N (of the Nth "
                "long message)."),
            QStringLiteral("F1,F2") },
        { QStringLiteral("usb-socket"),
            QStringLiteral("Also play the module's USB device on this local socket, for a tool started with "
                           "VERIDAN_USB_DEVICE_SOCKET set to the same path."),
            QStringLiteral("PATH") },
        { QStringLiteral("cloud-fault"),
            QStringLiteral("A fault of the cloud service (repeatable, or comma-separated): ")
                + CloudServerFaultNames() + u'.',
            QStringLiteral("NAME") },
        { QStringLiteral("cloud-auth-text"),
            QStringLiteral("The cloud service's agreed three-character text (default: the tool's default)."),
            QStringLiteral("TEXT") },
        { QStringLiteral("cloud-device"),
            QStringLiteral("The only module identifier the cloud service knows (default: any)."),
            QStringLiteral("ID") },
        { QStringLiteral("server-fault"),
            QStringLiteral(
                "Server faults, comma-separated (monitoring: unauthorized, access-denied, offline[=N], "
                "busy[=N], already-connected[=N], no-login-answer, no-ack, split-records, "
                "drop-record=N, lose-last-record, link-lost-after=N)."),
            QStringLiteral("LIST") },
    });
    // Help is checked after a successful parse but before the positional and value checks, so "-h"
    // given with an out-of-range --port still yields orHelp.
    if (!parser.parse(_arguments)) {
        _message = parser.errorText();
        return orError;
    }
    if (parser.isSet(help)) {
        _message = parser.helpText();
        return orHelp;
    }
    if (!parser.positionalArguments().isEmpty()) {
        _message = QStringLiteral("unexpected argument: ") + parser.positionalArguments().first();
        return orError;
    }
    if (parser.isSet(QStringLiteral("address"))) {
        // QHostAddress takes only a literal address; a host name or garbage leaves it null.
        const QHostAddress address(parser.value(QStringLiteral("address")));
        if (address.isNull()) {
            _message = QStringLiteral("--address takes an IPv4 or IPv6 address");
            return orError;
        }
        _options.Address = address;
    }
    // Read into an int so that ReadCount catches an out-of-range value before it is narrowed to
    // quint16.
    int port = _options.Port;
    // The two refusal counts go through locals and reach InterpreterFaults only after every count
    // has passed.
    int refuseBlock = 0;
    int refuseItem = 0;
    // The chain stops at the first bad count, whose message is already in _message. Counts read
    // before that point may already have changed _options.
    if (!ReadCount(parser, QStringLiteral("port"), 65535, port, _message)
        || !ReadCount(parser, QStringLiteral("drop-every"), 1000000, _options.DropEveryNth, _message)
        || !ReadCount(parser, QStringLiteral("delay-ms"), 600000, _options.ReplyDelayMs, _message)
        || !ReadCount(parser, QStringLiteral("refuse-firmware-block"), 1000000, refuseBlock, _message)
        || !ReadCount(parser, QStringLiteral("refuse-table-item"), 1000000, refuseItem, _message)
        || !ReadCount(
            parser, QStringLiteral("silent-after-seconds"), 86400, _options.SilentAfterSeconds, _message)
        || !ReadCount(parser, QStringLiteral("silent-for"), 86400, _options.SilentForSeconds, _message)
        || !ReadCount(parser, QStringLiteral("restart-seconds"), 3600, _options.RestartSeconds, _message)
        || !ReadCount(parser, QStringLiteral("frames-per-second"), 100000, _options.FramesPerSecond, _message)
        || !ReadCount(parser, QStringLiteral("debug-log-lines"), 100000, _options.DebugLogLines, _message)
        || !ReadCount(
            parser, QStringLiteral("event-every-seconds"), 86400, _options.EventEverySeconds, _message))
        return orError;
    _options.Port = quint16(port);
    _options.UsbSocketPath = parser.value(QStringLiteral("usb-socket"));
    _options.InterpreterFaults.RefuseFirmwareBlock = refuseBlock;
    _options.InterpreterFaults.RefuseTableItem = refuseItem;
    // A start time for the silence needs a length. --silent-for on its own is allowed and starts
    // the silence right after start-up, because SilentAfterSeconds then stays 0.
    if (parser.isSet(QStringLiteral("silent-after-seconds")) && !parser.isSet(QStringLiteral("silent-for"))) {
        _message = QStringLiteral("--silent-after-seconds needs --silent-for");
        return orError;
    }
    if (parser.isSet(QStringLiteral("link-key"))) {
        // Exactly 32 hex digits, anchored at both ends, so fromHex yields the 16 bytes TSimOptions
        // expects; other lengths or separators are refused here rather than handed to fromHex.
        static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{32}$"));
        const QString key = parser.value(QStringLiteral("link-key"));
        if (!hex.match(key).hasMatch()) {
            _message = QStringLiteral("--link-key takes 32 hexadecimal digits");
            return orError;
        }
        _options.LinkKey = QByteArray::fromHex(key.toLatin1());
    }
    // Keys are trimmed and empty entries are skipped, so "A, ,B" adds A and B.
    for (const QString& key : parser.value(QStringLiteral("error-keys")).split(u',', Qt::SkipEmptyParts))
        _options.InterpreterFaults.ErrorKeys.insert(key.trimmed());
    _options.InterpreterFaults.SplitStatus = parser.isSet(QStringLiteral("split-status"));
    // Without --serve, Serve stays empty and the program runs only the direct IP endpoint.
    if (parser.isSet(QStringLiteral("serve"))) {
        static const QStringList servers { QStringLiteral("central"), QStringLiteral("cloud"),
            QStringLiteral("monitoring") };
        _options.Serve = parser.value(QStringLiteral("serve"));
        if (!servers.contains(_options.Serve)) {
            _message = QStringLiteral("--serve takes ") + servers.join(QStringLiteral(" or "));
            return orError;
        }
    }
    // Runs even when the option is absent: an empty text has no items and succeeds.
    if (!ParseCentralFaults(parser.value(QStringLiteral("central-fault")), _options.CentralFaults, _message))
        return orError;
    _options.ScenarioPath = parser.value(QStringLiteral("scenario"));
    _options.SaveStatePath = parser.value(QStringLiteral("save-state"));
    _options.Verbose = parser.isSet(QStringLiteral("verbose"));
    // --cloud-fault may be repeated, and each value may hold a comma list; every single name goes
    // through ApplyCloudServerFault, and its false ends the parse.
    for (const QString& list : parser.values(QStringLiteral("cloud-fault")))
        for (const QString& fault : list.split(u',', Qt::SkipEmptyParts))
            if (!ApplyCloudServerFault(fault, _options.CloudFaults, _message))
                return orError;
    _options.CloudAuthText = parser.value(QStringLiteral("cloud-auth-text"));
    _options.CloudDeviceId = parser.value(QStringLiteral("cloud-device"));
    // Kept as text; it is parsed into TOrbitonServerFaults again when the monitoring server
    // starts.
    _options.ServerFaults = parser.value(QStringLiteral("server-fault"));
    // Parsed here only so that a bad list is reported as orError before anything starts; the
    // parsed faults are thrown away. With any other --serve mode the list is not checked.
    if (_options.Serve == u"monitoring") {
        TOrbitonServerFaults faults;
        if (!ParseOrbitonServerFaults(_options.ServerFaults, faults, _message))
            return orError;
    }
    return orRun;
}

// Empty directory arguments are skipped, so a caller without a source tree can pass an empty
// string.
QString FindDefaultScenario(const QString& _programDir, const QString& _sourceDir)
{
    // Beside the program in the build tree, in the shared data of an installation, in the sources.
    QStringList paths;
    if (!_programDir.isEmpty())
        paths << _programDir + u'/' + c_ScenarioPath << _programDir + c_InstalledScenarioPath;
    if (!_sourceDir.isEmpty())
        paths << _sourceDir + u'/' + c_ScenarioPath;
    for (const QString& path : paths)
        if (QFileInfo::exists(path))
            return QDir::cleanPath(path);
    // Empty when no candidate exists; the caller has to handle the case where no scenario is
    // found.
    return QString();
}
