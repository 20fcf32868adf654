#pragma once

#include "cli/clicommands.h"

#include <QTest>
#include <QTextStream>

// Runs the command-line tool as its program does, from the event loop, and
// returns its exit status (-1 when it did not end within _waitMs).
inline int RunCliToEnd(
    const QStringList& _arguments, TCliIo& _io, const TCliEnvironment& _environment, int _waitMs = 120000)
{
    int code = -1;
    CliMain(_arguments, _io, _environment, [&code](int _code) { code = _code; });
    if (!QTest::qWaitFor([&code] { return code >= 0; }, _waitMs))
        return -1;
    // The session goes with a deferred delete; let it go before the next run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return code;
}

// The same with the tool's output caught in _out and _err (each cleared first).
inline int RunCliCapturing(const QStringList& _arguments, const TCliEnvironment& _environment, QString& _out,
    QString& _err, int _waitMs = 120000)
{
    _out.clear();
    _err.clear();
    QTextStream out(&_out);
    QTextStream err(&_err);
    TCliIo io { out, err };
    const int code = RunCliToEnd(_arguments, io, _environment, _waitMs);
    out.flush();
    err.flush();
    return code;
}
