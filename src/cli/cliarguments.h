#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's arguments as the operating system passed them (after the
// program name). An argument that is not valid UTF-8 is refused rather than
// read with replacement characters, which would silently send some other
// value to the module: returns the fault, naming the argument's position.
std::optional<QString> CliArgumentsFromRaw(int _argc, const char* const* _argv, QStringList& _arguments);
