#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <QIODevice>

// decode-log: the log file (or standard input for "-") line by line, each
// line through the debug-line decoder as it comes, so that memory stays
// bounded whatever the input: a line longer than c_MaxLogLineBytes ends the
// command. Returns the exit status.
int RunDecodeLog(const TCliOptions& _options, TCliIo& _io);
// The same over an open device (tests feed one directly).
int DecodeLogStream(QIODevice& _input, const QByteArray& _key, bool _json, TCliIo& _io);

// No log line comes near this; the logger's longest are debug lines of whole
// table pages, enciphered.
inline constexpr qint64 c_MaxLogLineBytes = 4 * 1024 * 1024;
