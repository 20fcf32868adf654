#pragma once

#include "core/connectionmode.h"
#include "core/connectorconfig.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

enum TCliCommand : uint8_t {
    ccNone,
    ccHelp,
    ccIdentify,
    ccGet,
    ccSet,
    ccDecodeLog,
    ccRead,
    ccWrite,
    ccVersion,
    // The manual page as roff, for the build (not in the help).
    ccMan,
    ccStatus,
    ccDebugLog,
    ccMonitor,
    ccFirmware,
    ccDiff,
    // Configuration archives; neither talks to a module.
    ccArchiveShow,
    ccBackups,
    ccEvents,
    // The module registry, without a module: list, show, add, remove, export, import.
    ccRegistry,
    ccPasswordChange,
    ccRestart,
    ccFactoryReset,
    ccTimeSync,
    ccTestMessage,
    ccCancelAlarms
};

// The command-line tool's exit status.
enum TCliExitCode : uint8_t {
    ecSuccess = 0,
    // The module refused, or a command failed (the reason is on stderr).
    ecFailure = 1,
    ecUsage = 2,
    // No connection or no identification within the time-out.
    ecNoConnection = 3,
    // diff: a configuration to compare could not be loaded or read (diff's 1 means "they differ").
    ecDiffTrouble = 4
};

// Rows of the configuration tables as a write names them: by module table ("EVSCH"), each row its
// columns as the module spells them ("name") with their values, in the order given.
using TCliTableRow = QList<QPair<QString, QString>>;
using TCliTables = QMap<QString, QList<TCliTableRow>>;

struct TCliOptions
{
    TCliCommand Command = ccNone;
    TConnectionMode Mode = cmUDP;
    QString Address;
    uint16_t Port = 0; // 0: the mode's default
    uint32_t OwnId = 0;
    uint32_t ModuleId = 0;
    QString ModuleMac;
    QString SimId;
    int TimeoutSeconds = 30;
    bool Json = false;
    // No warnings and no progress on standard error.
    bool Quiet = false;
    bool PasswordStdin = false;
    // help: the command whose help is asked for (empty: the general help).
    QString HelpTopic;
    // read: the derived fields too.
    bool All = false;
    // read --table: only this configuration table (its module name, upper case) is printed.
    QString TableName;
    // write: the assignments come from this file ("-": standard input).
    QString FromFile;
    QStringList Keys; // get
    QList<QPair<QString, QString>> Assignments; // set, write
    // write: the tables to make the module's ("TABLE[i].column=value" or a JSON file's "tables").
    TCliTables Tables;
    // write: print the requests instead of sending them.
    bool DryRun = false;
    QString LogFile; // decode-log
    QByteArray Key; // decode-log --key, empty: the configured key
    QString SettingsFile; // --settings: an INI file over the user's and the shared settings
    // debuglog: the newest lines to fetch ("all" with --all).
    int Count = 10;
    QString CsvFile; // debuglog --csv
    int Seconds = 0; // monitor --seconds, 0: until interrupted
    QString FirmwareFile; // firmware FILE
    // firmware, restart, factory-reset --yes: no question before the module is changed.
    bool Yes = false;
    // diff: the two configurations, each a file or the word "module".
    QStringList DiffSources;
    // read --changed-from-default: the properties whose values are not a new record's.
    bool ChangedFromDefault = false;
    QString OutFile; // read --out: the configuration also goes into this archive
    QString ImportFile; // write --import: the archive whose configuration is written
    QString ArchiveFile; // archive show FILE
    QString Uid; // backups --uid
    bool Follow = false; // events --follow
    // --name: the registered module to connect to (its row gives mode, address, port, identifiers).
    QString ModuleName;
    // --mode was given (with --name it picks which of the row's modes is used).
    bool ModeGiven = false;
    // registry: the action and its arguments.
    QString RegistryAction;
    QStringList RegistryArguments;
    // password change --level: 1 administrator, 2 super administrator.
    int PasswordLevel = 0;
    // time-sync --time: the local time to set, "yyyy-MM-dd hh:mm:ss" (empty: now).
    QString SyncTime;
    // password change: the passwords, from standard input or the environment, never from the
    // arguments.
    QString CurrentPassword;
    QString NewPassword;
};

// The diff source that stands for the connected module.
inline constexpr const char* c_DiffModuleSource = "module";

struct TCliParseResult
{
    bool Ok = false;
    TCliOptions Options;
    QString Error;
};

// The arguments after the program name. Options may stand before or after the
// command; "--name value" and "--name=value" are both accepted.
TCliParseResult ParseCliArguments(const QStringList& _arguments);
// Whether the arguments ask for JSON output, even when they hold a usage
// error: the error is then reported as JSON too.
bool CliJsonRequested(const QStringList& _arguments);
// Refuses a request that no transport could carry (a usage error at once,
// rather than a time-out later); nothing when every one fits.
std::optional<QString> CheckRequestSizes(const TCliOptions& _options);
// The assignments of a "write --from" file: KEY=VALUE lines in the escaped
// form read prints, empty lines and "#" comments skipped.
bool ParseAssignmentLines(
    const QString& _text, QList<QPair<QString, QString>>& _assignments, QString& _error);
// The escapes of KEY=VALUE lines: backslash n a line break, backslash s a
// space, backslash t a tab, two backslashes one. Unescape leaves any other
// backslash as it is.
QString EscapeValue(const QString& _value);
QString UnescapeValue(const QString& _value);
// The transport parameters of the chosen mode.
TConnectorConfig CliConnectorConfig(const TCliOptions& _options);
