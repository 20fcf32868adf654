#pragma once

#include "engine/connectorfactory.h"
#include "model/settings/settingsmodule.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

class TSecretStore;

struct TCliIo
{
    QTextStream& Out;
    QTextStream& Err;
    // Standard error is a terminal: a person watches, progress may show.
    bool ErrIsTerminal = false;
};

// Where the command-line tool gets what is not in its arguments.
struct TCliEnvironment
{
    // The value of VERIDAN_PASSWORD (empty when unset).
    QString PasswordVariable;
    // The first line of standard input (for --password-stdin).
    std::function<QString()> ReadPasswordLine;
    // A line the user answers a question with (firmware without --yes).
    std::function<QString()> ReadAnswerLine;
    // The value of VERIDAN_NEW_PASSWORD (empty when unset).
    QString NewPasswordVariable;
    // Up to _count lines of standard input, without their line ends (password change, confirmations).
    std::function<QStringList(int _count)> ReadInputLines;
    // Transports by mode; the build's own when empty.
    TConnectorFactory ConnectorFactory;
    // The settings files (the GUI's); none when empty.
    TSettingsPaths SettingsPaths;
    // Where the registry keeps the central server's passwords; the desktop's store when empty.
    std::shared_ptr<TSecretStore> SecretStore;
};

// The whole tool but the process around it: parses, runs the command and
// reports the exit status (TCliExitCode) through _done. Runs on the
// QCoreApplication's thread and never waits there: a command that talks to a
// module returns at once and calls _done from the event loop when it ends.
void CliMain(const QStringList& _arguments, TCliIo& _io, const TCliEnvironment& _environment,
    std::function<void(int _code)> _done);
