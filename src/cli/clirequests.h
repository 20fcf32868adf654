#pragma once

#include "cli/clioptions.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The request bodies of get and set, built and checked here, before the
// session opens: nothing reaches the module (nor is a connection made) for a
// command that would be refused. Each key must have the module-key form, so
// no key can carry a second request; the bodies travel to the worker as a
// list, one request each.
struct TCliRequests
{
    // The bodies in order: "KEY?" for get, "KEY=VALUE" for set.
    QStringList Items;
    // The key of each body.
    QStringList Keys;
    TCliExitCode Code = ecSuccess;
    QString Error;
};

// get: every key must be one the tool knows (a field of the properties
// record or one of the module keys the program itself reads).
TCliRequests BuildReadRequests(const QStringList& _keys);
// set: raw values, checked only for the characters of the command syntax.
TCliRequests BuildWriteRequests(const QList<QPair<QString, QString>>& _assignments);
// The module keys get accepts besides the fields of the properties record.
const QStringList& CliModuleKeysOutsideTheRecord();
