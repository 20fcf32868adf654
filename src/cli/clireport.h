#pragma once

#include "cli/clicommands.h"
#include "cli/clioptions.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct TCliJobResult;

// The one shape of every command's outcome. With --json: one object on
// standard output holding the command's data, "ok", and on failure
// "error": {"code": exit status, "message": text}. Without it: the data as
// the command prints it, and the message on standard error.

// Reports the outcome and returns _code, so that a command ends with
// _done(Report(...)).
int Report(TCliIo& _io, bool _json, int _code, const QString& _message, QJsonObject _data = {});
// A message on standard error, without ending the command (warnings; none
// with --quiet).
void PrintMessage(TCliIo& _io, const QString& _text);
// KEY=VALUE lines in the escaped form set and write read back.
void PrintAssignments(TCliIo& _io, const QList<QPair<QString, QString>>& _pairs);
// The same as a JSON object; a CR inside a value is a line break.
QJsonObject AssignmentsObject(const QList<QPair<QString, QString>>& _pairs);
// The outcome of a property write (set, write): "written" holds what the
// module carried out; when it stopped part-way, "failed" names the key it
// refused and "notWritten" those never sent, and the message says the same.
// _keys and _values are the job's items in order. _listWritten: "written KEY"
// lines on standard output (write).
int ReportWritten(TCliIo& _io, bool _json, const QStringList& _keys,
    const QList<QPair<QString, QString>>& _values, const TCliJobResult& _result, bool _listWritten);
