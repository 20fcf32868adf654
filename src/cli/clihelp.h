#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The help of the command-line tool, written once: the general help, each
// command's own help and the manual page are all rendered from it, so that
// they never disagree.

QString CliHelpText();
// The help of one command ("read", "decode-log", ...); nothing for a name
// that is no command.
std::optional<QString> CliCommandHelpText(const QString& _command);
// The manual page veridan-cli(1), as roff.
QString CliManPage();
// "veridan-cli 3.1.0".
QString CliVersionText();
// The commands by name, in the order the help lists them.
QStringList CliCommandNames();
