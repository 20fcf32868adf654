/*
 * Builds the tool's help from two static tables, the commands with their options and the general
 * sections, and renders them in three forms: the general help, the help of one command, and a roff
 * manual page. Plain text goes through Wrapped and ItemText, which wrap words to 79 columns and
 * start item descriptions at column 24. The manual page goes through Roff and RoffParagraphs,
 * which escape backslashes and hyphens and protect lines that begin with a control character. The
 * order of the tables gives the order of commands and sections in every output and in
 * CliCommandNames.
 */
#include "cli/clihelp.h"

#include "common/version.h"

#include <vector>

namespace {

// Used in usage lines, hints and the version text. The manual page's name and synopsis are
// separate literals and do not follow this constant.
const QString c_Program = QStringLiteral("veridan-cli");
// The width Wrapped aims for. A single word longer than the room left still gets a line of its own
// and runs past it.
constexpr qsizetype c_Width = 79;
// The column where item descriptions start. A term fits on the same line when its two-space indent
// plus two spaces of gap stay within 24, i.e. the term itself has at most 20 characters.
constexpr qsizetype c_TermWidth = 24;

// A term and its description: an option, a command, an exit status.
struct THelpItem
{
    const char* Term;
    // May be empty, as in the examples; ItemText then prints the term alone.
    const char* Text;
};

struct THelpCommand
{
    // Matched exactly and case-sensitively by CliCommandHelpText, and listed by CliCommandNames.
    const char* Name;
    // Empty for commands without arguments; Synopsis then adds no space.
    const char* Arguments;
    // Written in lower case with no full stop. The command help and the manual page capitalise the
    // first character and append a period.
    const char* Summary;
    // Paragraphs separated by an empty line.
    const char* Text;
    // An empty list means the command help prints no Options heading.
    std::vector<THelpItem> Options;
};

// A section of the general help and of the manual page.
struct THelpSection
{
    // Used as written in the text help and upper-cased for the manual page's section heading.
    const char* Title;
    // May be empty; the renderers then print only the items.
    const char* Text;
    std::vector<THelpItem> Items;
};

// Wrapped at column 0 for the general help and passed through Roff for the manual page's
// DESCRIPTION.
const char* const c_Description
    = "Talks to one Veridan communicator: connects, identifies the module, checks the administrator "
      "password, runs the command and disconnects.";

const std::vector<THelpCommand>& Commands()
{
    // A function-local static, built once on its first use and then shared by every renderer.
    static const std::vector<THelpCommand> commands = {
        { "identify", "", "show the module type, version, editions, identifier, access level and lock state",
            "Prints moduleType, majorVersion, pro, wifi, uid, accessLevel, locked and identified. A module "
            "that refuses the password or is not supported is still shown, with exit status 1.",
            {} },
        { "get", "KEY...", "read single properties from the module, e.g. get GSMState:IMEI ID:UID",
            "Each KEY must be one the tool knows: a key of the configuration record (as read --all prints "
            "them) or one of ID:UID, Version:HW_Description, REM:STATE, REM:STS1, REM:STS2, GSMState:IMEI, "
            "GSMState:ATLOG, GSMState:ATLOG1, SLOG:ENABLED, MARVIK:FCFF and MARVIK:FCFG. Any other key is "
            "refused as an unknown key before anything is sent; a key the module refuses is named in the "
            "error.",
            {} },
        { "set", "KEY=VALUE...", "write raw module values as they are, e.g. set IPC1:CFG.LFQ=120000",
            "No unit or rule of the editors is applied; only the characters the command syntax uses are "
            "refused. Keys must have the module-key form (letters, digits, _, : and .). The assignments "
            "are sent one request each, in order; when one fails, the output names the keys written "
            "before it, the one that failed and those not sent.",
            {} },
        { "read", "[--all] [--table NAME] [--changed-from-default]",
            "read the whole configuration: the module properties and the eight configuration tables",
            "Prints every module property as KEY=VALUE, then every row of the tables EVSCH, INCF, INEV, "
            "INEVEX, SRVEV, SRVEVEX, TAMEV and TAMEVEX as TABLE[ROW].COLUMN=VALUE (rows from 0, columns "
            "as the module names them), in the form write accepts, so that\n"
            "  veridan-cli -a HOST read > saved.cfg\n"
            "  veridan-cli -a HOST write --from saved.cfg\n"
            "restores the configuration (write $(cat saved.cfg) does too). With --json the tables come as "
            "\"tables\": {TABLE: [{COLUMN: VALUE}]}, which write --from takes back as well.",
            { { "--all",
                  "also print the derived fields the editors show (units, hexadecimal and split "
                  "forms); write accepts them as well" },
                { "--table NAME",
                    "print only that table (EVSCH, INCF, INEV, INEVEX, SRVEV, SRVEVEX, TAMEV or TAMEVEX, "
                    "any case), without the properties; with --json only \"tables\": {NAME: [...]}. "
                    "Another name is a usage error (exit status 2) that lists the names" },
                { "--changed-from-default",
                    "print only the module properties whose values differ from the defaults a new "
                    "configuration starts with, one \"~ KEY: DEFAULT -> VALUE\" line each; with --json "
                    "\"changedFromDefault\": [{\"key\", \"default\", \"value\"}]" },
                { "--out FILE",
                    "also save the configuration as an export archive (.vdcfg, as the GUI exports it); "
                    "an existing FILE is replaced only once the new one is complete" } } },
        { "diff", "A B",
            "compare two configurations, each a file or the word module (the connected module, read now)",
            "A file is an export archive (.vdcfg, as read --out or the GUI writes it) or what read --json "
            "printed (or a part of it: \"properties\", \"tables\"). "
            "Properties are compared by key, table rows by their key (name in EVSCH, id in INCF, uid "
            "elsewhere) whatever their order. Prints one line per difference, B against A: \"~ KEY: OLD -> "
            "NEW\", \"+ KEY=NEW\" (only B has it), \"- KEY=OLD\" (only A has it); for a row \"+ "
            "TABLE[uid=K]\", \"- TABLE[uid=K]\" or \"~ TABLE[uid=K]\" with its columns indented below "
            "it. Nothing is printed when they are equal. With --json: \"equal\", \"properties\": "
            "[{\"key\", \"change\", \"old\", \"new\"}], \"tables\": {TABLE: [{\"key\", "
            "\"keyColumn\", \"change\", \"columns\": [{\"column\", \"old\", \"new\"}]}]} and "
            "\"summary\" (counts of added, removed and changed); \"ok\" is true whenever the comparison "
            "ran. The exit status is 0 when they are equal and 1 when they differ, as diff's; 4 when a "
            "file cannot be read or understood or the module's configuration cannot be read; 3 and 2 as "
            "for every command. The connection options are needed only when a side is module.",
            {} },
        { "write", "KEY=VALUE... | TABLE[ROW].COLUMN=VALUE... | --from FILE | --import FILE",
            "read the configuration, apply the changes as the editors would and write back only what "
            "changed",
            "Units, rules and derived fields work as in the editors, e.g. write IPC1:CFG.IP=10.0.0.5 "
            "IPC2:CFG.LFQ.DISPLAY=120. A table that is given becomes the module's table: its rows are "
            "matched by their key (name in EVSCH, id in INCF, uid elsewhere); a row that differs is "
            "modified (columns not given keep their values), a new key is added, and a row the table "
            "does not name is deleted; tables not given stay as they are. A refused value stops "
            "everything before anything is sent (exit status 1), naming the table, the row and the "
            "column. When the module refuses a property part-way, the output names the properties "
            "written, the one that failed and those not sent; when it refuses a table item, the items "
            "it took stay written and the next write sends the rest.",
            { { "--from FILE",
                  "take the changes from FILE (- for standard input): either one KEY=VALUE or "
                  "TABLE[ROW].COLUMN=VALUE per line, as read prints them (empty lines and lines starting "
                  "with # are skipped), or a JSON object as read --json prints it, {\"properties\": "
                  "{KEY: VALUE}, \"tables\": {TABLE: [{COLUMN: VALUE}]}}, either part may be missing" },
                { "--dry-run",
                    "print the requests the write would send, one per line as TABLE ITEM (CFG KEY=VALUE "
                    "for a property; the ETX separating the parts of a table item is shown as the four "
                    "characters \\x03), and send nothing; with --json as \"requests\": [{\"table\", "
                    "\"item\"}]" },
                { "--import FILE",
                    "write the whole configuration of an export archive (.vdcfg): after the "
                    "identification the module's configuration is read (and kept as an automatic "
                    "backup), the archive is loaded and checked as the GUI's import does (another "
                    "device type, a wrong password, a damaged archive or a refused value stop it "
                    "before anything is sent), the module's tables are emptied and everything is "
                    "written" } } },
        { "status", "", "read the module's status report",
            "Prints the raw status values as KEY=VALUE lines (the firmware, identifier, SIM and network "
            "data, uptimes, supply voltage, inputs, tampers, relays and the receiver links). With --json "
            "\"status\" holds them as {KEY: VALUE} and \"items\" the status list as the status page "
            "shows it: [{\"group\", \"caption\", \"key\", \"value\", \"text\"}], group and "
            "caption in the language of the settings.",
            {} },
        { "debuglog", "[--count N | --all] [--json | --csv FILE]",
            "download the newest lines of the module's stored debug log",
            "Prints one line per log line, its time stamp and its text, oldest first and newest last. "
            "With --json they come as \"debuglog\": [{\"time\", \"text\"}]. Over a slow link a long "
            "log takes a while; the progress shows on standard error when it is a terminal.",
            { { "--count N", "the newest N lines (default 10)" }, { "--all", "every line the module keeps" },
                { "--csv FILE",
                    "write the lines into FILE as CSV (\";\" separated, fields quoted where needed, UTF-8) "
                    "instead of printing them" } } },
        { "monitor", "[--seconds S]", "print the information frames the module sends, as they arrive",
            "Prints each frame as its arrival time, its tag and its information (TAG:information), until "
            "interrupted (Ctrl-C ends it cleanly, the module gets its goodbye) or S seconds have passed. "
            "With --json each frame is one object per line, {\"time\", \"tag\", \"information\"}, "
            "and a last line holds the outcome with \"frames\", the number printed. The module sends "
            "status and debug frames over USB only (--mode usb).",
            { { "--seconds S", "stop after S seconds" } } },
        { "firmware", "FILE.rfw [--yes]", "update the module's firmware from a firmware file",
            "Checks the file against the connected module (six lines, the hardware type of this module's "
            "edition, the whole image as hexadecimal digits), prints what it will upload and asks before "
            "it starts (a line beginning with y on standard input goes on). The upload shows its progress "
            "on standard error when that is a terminal; then the module checks the image and restarts, "
            "the tool waits for it to come back and prints its new firmware version (firmwareVersion, "
            "with --json also previousFirmwareVersion, bytes and sha256). A file that does not fit the "
            "module, or a refused upload, ends with exit status 1 and the reason; the module keeps its "
            "firmware then.",
            { { "--yes", "upload without asking" } } },
        { "archive", "show FILE",
            "print the configuration held in an export archive (.vdcfg); no module is needed",
            "Prints the archive's identification file as identification.KEY=VALUE lines (name, exe name, "
            "exe version, device, device id, fw version), then the properties and the tables as read "
            "prints them. With --json the shape of read --json plus \"identification\": {\"file\", "
            "\"exeName\", \"exeVersion\", \"device\", \"deviceId\", \"fwVersion\", \"code\"}, "
            "code being 0 (this version), 3 (no identification file) or 4 (another major version). An "
            "archive of another device type, with a wrong password ([Archive] Password) or damaged "
            "gives exit status 1.",
            {} },
        { "backups", "[--uid UID]",
            "list the automatic backups taken before writes, newest first; no module is needed",
            "Before every write the configuration last read from that module is saved under the work "
            "folder as Backups/UID/yyyymmdd_hhnnss_REASON.vdcfg (the newest [Common] Backups.Keep, "
            "default 50, per module stay). Prints one line per backup: UID, then its path. With --json "
            "\"backups\": [{\"uid\", \"file\", \"path\"}]. archive show FILE prints one; write "
            "--import FILE puts it back.",
            { { "--uid UID", "only that module's backups" } } },
        { "events", "[--last N | --all] [--follow [--seconds S]] [--json]",
            "show the module's queue of reported events with their transmissions and operations",
            "Downloads the newest queued events (default 10) with the state of their transmission on the "
            "four notification channels and the other operations run for them, oldest first. Channel "
            "states are the stored letters: ? new, * successful, R replaced, E failed, T time out, S "
            "stopped, - none. With --json: \"events\": [{\"uid\", \"time\", \"cid\", \"event\", "
            "\"channels\": {\"m1\" .. \"m4\"}, \"operations\": [{\"uid\", \"name\", \"state\"}]}]. "
            "With --follow the module's change notices are switched on and every change is printed as it "
            "arrives (with --json one object per line: {\"table\", \"change\", \"key\", \"event\"}) until "
            "interrupted (Ctrl-C) or S seconds have passed; the notices are switched off before the tool "
            "ends. The module sends notices over USB only (--mode usb).",
            { { "--last N", "the newest N queued events (default 10)" }, { "--all", "every queued event" },
                { "--follow", "keep printing the changes the module reports" },
                { "--seconds S", "with --follow: stop after S seconds" } } },
        { "password", "change --level admin|super",
            "change the module's administrator or super-administrator password",
            "The current and the new password are read from standard input, two or three lines (current, "
            "new, and optionally the new one again), or, when VERIDAN_NEW_PASSWORD is set, from "
            "VERIDAN_PASSWORD (current) and VERIDAN_NEW_PASSWORD (new); never from the command line. Each "
            "has 4 to 8 characters, none of ~ < > = | & $ % , ^ \" ' (the new one no ? either). The tool "
            "connects with the current password, has the module check it at the level, then sends the new "
            "one's MD5 digest. A super-administrator password also serves as the current one of an "
            "administrator change. Exit status 1 when the module refuses the current password or the "
            "change. With --json \"level\" and \"changed\".",
            { { "--level admin|super", "the password to change" } } },
        { "restart", "[--yes]", "restart the module (it restarts about 5 seconds later)",
            "Without --yes the question is asked on standard error and answered on standard input "
            "(y or yes goes on).",
            { { "--yes", "do not ask" } } },
        { "factory-reset", "[--yes]", "restore the module's factory settings (every setting is erased)",
            "Without --yes the question is asked on standard error and answered on standard input. A "
            "module whose factory reset is locked refuses (exit status 1). The module restarts meanwhile.",
            { { "--yes", "do not ask" } } },
        { "time-sync", "[--time \"yyyy-MM-dd hh:mm:ss\"]", "set the module's clock",
            "The time is local time (default: now); the module receives it in UTC, converted with the "
            "offset of this machine's time zone at that moment. Prints time=, the UTC time sent "
            "(\"time\" with --json).",
            { { "--time \"yyyy-MM-dd hh:mm:ss\"", "the local time to set instead of now" } } },
        { "test-message", "", "have the module send a test report to its receivers", "", {} },
        { "cancel-alarms", "", "stop the module's running alarms", "", {} },
        { "decode-log", "FILE | -",
            "print a log file with its enciphered debug lines in clear (- reads standard input)",
            "The file is read line by line; byte-order marks are dropped wherever they stand. A line the "
            "key does not decipher is printed as it is and named on standard error (exit status 1). A "
            "line longer than 4 MiB ends the command: no log holds one.",
            { { "--key HEX", "the debug-line key, 32 hexadecimal digits (default: the configured key)" } } },
        { "registry", "list|show|add|remove|export|import [NAME|FILE] [FIELD=VALUE...]",
            "the module registry the GUI keeps, without a module",
            "list prints one line per module: its name, identifier (UID) and the modes it has parameters "
            "for; show prints one module's fields as FIELD=VALUE lines. add registers a module with the "
            "fields given (NAME, ICCID, ICCID2, PHONE_NUMBER, COMMENT, QOR_SERVER, QOR_PORT, "
            "QOR_IDENTIFIER, ORBITON_SERVER, ORBITON_PORT, ORBITON_IDENTIFIER, MARVIKAPI_SERVER, "
            "MARVIKAPI_PORT, MARVIKAPI_IDENTIFIER, DIRECT_IP_ADDRESS_A, DIRECT_IP_ADDRESS_B, "
            "DIRECT_IP_MASTER) under the module dialog's rules: the name unique, identifiers and "
            "addresses held by no other module. QOR_SERVER_PASSWORD=- reads the central server's "
            "password from standard input; it goes to the desktop's secret store, never into a file. "
            "export writes an .mmd2 archive, import replaces the registry with an .mmd2 or .mmd file "
            "(the registry stays as it was when the file cannot be read). With --json list gives "
            "\"modules\": [{\"name\", \"uid\", \"modes\"}] and show \"module\": {FIELD: VALUE}.",
            {} },
        { "help", "[COMMAND]", "show this help, or the help of one command", "", {} },
    };
    return commands;
}

const std::vector<THelpSection>& Sections()
{
    // Like Commands, built once. The section order here is the order in both the general help and
    // the manual page.
    static const std::vector<THelpSection> sections = {
        { "Connection", "",
            { { "--mode MODE", "usb, udp (default), qor, orbiton or cloud" },
                { "-a, --address HOST", "the module's address (udp) or the server's (qor, orbiton, cloud)" },
                { "--port N", "module port (udp, default 6789) or server port (cloud: 2020)" },
                { "--own-id HEX", "the tool's identifier at the central server (qor)" },
                { "--module-id HEX", "the module's identifier at the central server (qor)" },
                { "--module-mac TEXT", "the module's identifier at the monitoring server (orbiton)" },
                { "--sim-id TEXT", "the module's identifier in the cloud (cloud)" },
                { "--name NAME",
                    "a module of the registry: its row gives the mode (--mode picks one of its modes), "
                    "address, port and identifiers; the central server's password comes from the secret "
                    "store or, when it has none, from the first line of standard input" },
                { "--timeout SECONDS",
                    "how long to wait without progress: for the connection and the identification, and "
                    "for each reply of a command (default 30); a command that keeps receiving replies "
                    "may take longer" } } },
        { "Output", "",
            { { "-j, --json", "one JSON object on standard output, also on failure (see JSON output)" },
                { "-q, --quiet", "no warnings and no progress on standard error; errors still appear" },
                { "-h, --help", "this help; after a command, the command's help" },
                { "-V, --version", "the version" } } },
        { "Values",
            "In KEY=VALUE lines a line break inside a value is written \\n, a space \\s, a tab \\t and a "
            "backslash \\\\; set, write and write --from read these escapes back. All arguments must be "
            "valid UTF-8, and a value longer than a request carries is refused at once (exit status 2).",
            {} },
        { "JSON output",
            "With --json every command prints one object: the command's data, \"ok\": true or false, and "
            "on failure \"error\": {\"code\": EXIT_STATUS, \"message\": TEXT}. Without --json the "
            "messages go to standard error. The data: identify gives moduleType, majorVersion, pro, "
            "wifi, uid, accessLevel, locked and identified; get and read give \"properties\" (KEY: "
            "VALUE), read also \"tables\" (TABLE: [{COLUMN: VALUE}]); set and write give \"written\" "
            "(KEY: VALUE of what reached the module) and, when a write stopped part-way, \"failed\" "
            "(the key refused) and \"notWritten\" (keys not sent); a write with tables or --dry-run "
            "also gives \"requests\" (the items sent, or with --dry-run those it would send); "
            "decode-log gives \"lines\" and \"undeciphered\" (line numbers); --version gives "
            "\"version\".",
            {} },
        { "Settings",
            "The GUI's settings are read, never written: the user's file "
            "(~/.local/share/MARVIK/VERIDAN SIA IP v3/veridan-remoter.local), the system's shared file "
            "(/etc/xdg/MARVIK/VERIDAN SIA IP v3/veridan-remoter.common) and the shipped defaults: language, "
            "keys, server addresses.",
            { { "--settings FILE", "an INI file whose values override them all" } } },
        { "Password",
            "The administrator password is read from the environment variable VERIDAN_PASSWORD or, with "
            "--password-stdin, from the first line of standard input; never from the command line. Only "
            "its MD5 digest is sent. Without a password the module grants no administrator rights "
            "(access level 0). password change reads its two passwords as its help says.",
            { { "--password-stdin", "read the password from the first line of standard input" } } },
        { "Exit status", "",
            { { "0", "success" },
                { "1",
                    "the module refused (wrong password, unsupported module, refused command), a key is "
                    "unknown, a value is refused, or a command failed" },
                { "2", "usage error" },
                { "3", "no connection, no identification, a lost link or no reply within the time-out" },
                { "4", "diff: a configuration could not be loaded or read (diff's 1 means they differ)" } } },
        { "Examples", "",
            { { "VERIDAN_PASSWORD=secret veridan-cli -a 192.168.1.50 identify -j", "" },
                { "veridan-cli -a 192.168.1.50 get IPC1:CFG.LFQ ID:UID", "" },
                { "veridan-cli -a 192.168.1.50 read > saved.cfg", "" },
                { "veridan-cli -a 192.168.1.50 write --from saved.cfg", "" },
                { "veridan-cli decode-log 20261213_remoter.log", "" } } },
    };
    return sections;
}

// The major version is filled into the folder name, so the text follows TBuildVersion::Major.
QString LogFileText()
{
    return QStringLiteral("The day's file \"YYYYMMDD_cli.log\" in the Logs folder of the program's data "
                          "folder (~/.local/share/MARVIK/VERIDAN SIA IP v%1/Logs).")
        .arg(TBuildVersion::Major());
}

// --- Text ---

// _text wrapped to the width, every line indented by _indent; the lines of a
// text that begins a line with two spaces stay as they are (examples). With
// _continued the first line goes on where a term ended (at _indent).
QString Wrapped(const QString& _text, qsizetype _indent, bool _continued = false)
{
    // Each paragraph, i.e. each text between newlines, is wrapped on its own. Because of
    // SkipEmptyParts, runs of spaces collapse to one. An empty paragraph still yields a line
    // holding only the indent.
    QString result;
    qsizetype indent = _indent;
    // Only the first line of a continued text skips the indent, because the caller has already
    // padded the term to that column.
    bool pad = !_continued;
    for (const QString& paragraph : _text.split(u'\n')) {
        // An example line is copied whole after the indent and never wrapped.
        if (paragraph.startsWith(QStringLiteral("  "))) {
            result += (pad ? QString(indent, u' ') : QString()) + paragraph + u'\n';
            pad = true;
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            if (!line.isEmpty() && indent + line.size() + 1 + word.size() > c_Width) {
                result += (pad ? QString(indent, u' ') : QString()) + line + u'\n';
                pad = true;
                line.clear();
            }
            // The first word of a line gets no leading space.
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // The last line of a paragraph is flushed even when it is empty, so each paragraph ends
        // with a newline.
        result += (pad ? QString(indent, u' ') : QString()) + line + u'\n';
        pad = true;
    }
    return result;
}

// Formats one term with its description. The term is indented two spaces. The description starts
// at column 24 on the term's line, or on the next line when the term is too long.
QString ItemText(const QString& _term, const QString& _text)
{
    const QString term = QStringLiteral("  ") + _term;
    const QString& text = _text;
    if (text.isEmpty())
        return term + u'\n';
    // Example: "--time \"yyyy-MM-dd hh:mm:ss\"" gives 32+2 > 24, so the term stands alone and its
    // text starts below it at column 24. "--password-stdin" gives 18+2 = 20 and shares the line.
    if (term.size() + 2 > c_TermWidth)
        return term + u'\n' + Wrapped(text, c_TermWidth);
    // leftJustified pads the term to 24 columns. It does not truncate here, and this branch only
    // sees terms of at most 22 characters.
    return term.leftJustified(c_TermWidth) + Wrapped(text, c_TermWidth, true);
}

// Builds the command's name followed by its arguments, as shown in the command list, the command's
// usage line and the manual page's .TP tags.
QString Synopsis(const THelpCommand& _command)
{
    const QString arguments = QString::fromUtf8(_command.Arguments);
    return QString::fromUtf8(_command.Name) + (arguments.isEmpty() ? QString() : u' ' + arguments);
}

// --- Roff ---

QString Roff(QString _text)
{
    // Backslashes are escaped before hyphens, so the backslash in each inserted \- is not doubled.
    // Example: a\b-c becomes a\eb\-c.
    _text.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
    QStringList lines = _text.split(u'\n');
    // troff would read a line that starts with . or ' as a request; the zero-width \& in front
    // makes it text.
    for (QString& line : lines)
        if (line.startsWith(u'.') || line.startsWith(u'\''))
            line.prepend(QStringLiteral("\\&"));
    return lines.join(u'\n');
}

// A paragraph whose indented lines are examples, kept as they are.
QString RoffParagraphs(const QString& _text)
{
    // Toggles between .fi and .nf at each boundary between a run of example lines and prose.
    // Example: "text", "  cmd1", "  cmd2", "more" become text, .nf, cmd1, cmd2, .fi, more. Example
    // lines lose their indentation. An empty line counts as prose and ends a run.
    QString result;
    bool verbatim = false;
    for (const QString& line : _text.split(u'\n')) {
        const bool example = line.startsWith(QStringLiteral("  "));
        if (example != verbatim)
            result += example ? QStringLiteral(".nf\n") : QStringLiteral(".fi\n");
        verbatim = example;
        result += Roff(example ? line.trimmed() : line) + u'\n';
    }
    // Closes no-fill mode when the text ends on an example, so the following manual-page text is
    // filled again.
    if (verbatim)
        result += QStringLiteral(".fi\n");
    return result;
}

// Renders a section item as a tagged paragraph: the bold term is the tag and its text is the body.
// An empty text gives an empty body line.
QString RoffItem(const THelpItem& _item)
{
    return QStringLiteral(".TP\n.B ") + Roff(QString::fromUtf8(_item.Term)) + u'\n'
        + Roff(QString::fromUtf8(_item.Text)) + u'\n';
}

} // namespace

// Gives the names in table order, including help itself.
QStringList CliCommandNames()
{
    QStringList names;
    for (const THelpCommand& command : Commands())
        names.append(QString::fromUtf8(command.Name));
    return names;
}

QString CliVersionText()
{
    return c_Program + u' ' + TBuildVersion::Text();
}

// Assembles the usage line, the description, one summary line per command and a hint on
// per-command help. Then come each section (title, text indented by 2, items) and finally the log
// file location.
QString CliHelpText()
{
    QString text = QStringLiteral("Usage: %1 [options] COMMAND [ARGS]\n\n").arg(c_Program);
    text += Wrapped(QString::fromUtf8(c_Description), 0) + u'\n';
    text += QStringLiteral("Commands:\n");
    for (const THelpCommand& command : Commands())
        text += ItemText(Synopsis(command), QString::fromUtf8(command.Summary));
    text += u'\n'
        + Wrapped(QStringLiteral("'%1 help COMMAND' or '%1 COMMAND --help' tells more of one command.")
                      .arg(c_Program),
            0);
    for (const THelpSection& section : Sections()) {
        text += u'\n' + QString::fromUtf8(section.Title) + QStringLiteral(":\n");
        // Testing the first character tells whether the C string is empty without building a
        // QString.
        if (*section.Text)
            text += Wrapped(QString::fromUtf8(section.Text), 2);
        for (const THelpItem& item : section.Items)
            text += ItemText(QString::fromUtf8(item.Term), QString::fromUtf8(item.Text));
    }
    text += QStringLiteral("\nLog:\n") + Wrapped(LogFileText(), 2);
    return text;
}

// Returns std::nullopt for an unknown name, which leaves the response to the caller. The text
// holds the usage line, the capitalised summary, the extended text, the options and a pointer to
// the general help.
std::optional<QString> CliCommandHelpText(const QString& _command)
{
    for (const THelpCommand& command : Commands()) {
        if (QString::fromUtf8(command.Name) != _command)
            continue;
        QString text = QStringLiteral("Usage: %1 [options] %2\n\n").arg(c_Program, Synopsis(command));
        const QString summary = QString::fromUtf8(command.Summary);
        // Example: the summary "set the module's clock" prints as "Set the module's clock.".
        text += Wrapped(summary.left(1).toUpper() + summary.mid(1) + u'.', 0);
        if (*command.Text)
            text += u'\n' + Wrapped(QString::fromUtf8(command.Text), 0);
        if (!command.Options.empty()) {
            text += QStringLiteral("\nOptions:\n");
            for (const THelpItem& item : command.Options)
                text += ItemText(QString::fromUtf8(item.Term), QString::fromUtf8(item.Text));
        }
        text += QStringLiteral("\nSee '%1 --help' for the connection, output and password options.\n")
                    .arg(c_Program);
        return text;
    }
    return std::nullopt;
}

QString CliManPage()
{
    // The date field is left empty. The version text goes through Roff so its hyphens are escaped
    // like all other text.
    QString page
        = QStringLiteral(".TH VERIDAN\\-CLI 1 \"\" \"%1\" \"User Commands\"\n").arg(Roff(CliVersionText()));
    page += QStringLiteral(".SH NAME\nveridan\\-cli \\- the command\\-line front end of the Veridan "
                           "communicator's programming tool\n");
    page += QStringLiteral(
        ".SH SYNOPSIS\n.B veridan\\-cli\n[\\fIoptions\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n");
    page += QStringLiteral(".SH DESCRIPTION\n") + Roff(QString::fromUtf8(c_Description)) + u'\n';
    page += QStringLiteral(".SH COMMANDS\n");
    for (const THelpCommand& command : Commands()) {
        // Each command becomes a tagged paragraph headed by its bold synopsis. Its extended text
        // and options follow as .IP paragraphs, with options carrying a bold term line rather than
        // RoffItem's .TP form.
        page += QStringLiteral(".TP\n.B ") + Roff(Synopsis(command)) + u'\n';
        const QString summary = QString::fromUtf8(command.Summary);
        page += Roff(summary.left(1).toUpper() + summary.mid(1) + u'.') + u'\n';
        if (*command.Text)
            page += QStringLiteral(".IP\n") + RoffParagraphs(QString::fromUtf8(command.Text));
        for (const THelpItem& option : command.Options)
            page += QStringLiteral(".IP\n.B ") + Roff(QString::fromUtf8(option.Term)) + u'\n'
                + Roff(QString::fromUtf8(option.Text)) + u'\n';
    }
    for (const THelpSection& section : Sections()) {
        // The title is quoted because several titles contain spaces. Roff runs after the
        // upper-casing, so the escape \e added for a backslash stays in lower case.
        page += QStringLiteral(".SH \"") + Roff(QString::fromUtf8(section.Title).toUpper())
            + QStringLiteral("\"\n");
        // Section text goes through Roff as one block, not through RoffParagraphs, so it gets no
        // example handling.
        if (*section.Text)
            page += Roff(QString::fromUtf8(section.Text)) + u'\n';
        for (const THelpItem& item : section.Items)
            page += RoffItem(item);
    }
    // The log location is the last section, FILES, matching the Log part at the end of the text
    // help.
    page += QStringLiteral(".SH FILES\n") + Roff(LogFileText()) + u'\n';
    return page;
}
