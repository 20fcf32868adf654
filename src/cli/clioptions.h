#pragma once

#include "core/connectionmode.h"
#include "core/connectorconfig.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <cstdint>

enum TCliCommand : uint8_t { ccNone, ccHelp, ccIdentify, ccGet, ccSet, ccDecodeLog, ccRead, ccWrite };

// The command-line tool's exit status.
enum TCliExitCode : uint8_t {
    ecSuccess = 0,
    // The module refused, or a command failed (the reason is on stderr).
    ecFailure = 1,
    ecUsage = 2,
    // No connection or no identification within the time-out.
    ecNoConnection = 3
};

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
    bool PasswordStdin = false;
    QStringList Keys; // get
    QList<QPair<QString, QString>> Assignments; // set, write
    QString LogFile; // decode-log
    QByteArray Key; // decode-log --key, empty: the configured key
    QString SettingsFile; // --settings: an INI file over the user's and the shared settings
};

struct TCliParseResult
{
    bool Ok = false;
    TCliOptions Options;
    QString Error;
};

// The arguments after the program name. Options may stand before or after the
// command; "--name value" and "--name=value" are both accepted.
TCliParseResult ParseCliArguments(const QStringList& _arguments);
QString CliHelpText();
// The transport parameters of the chosen mode.
TConnectorConfig CliConnectorConfig(const TCliOptions& _options);
