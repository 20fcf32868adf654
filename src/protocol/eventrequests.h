#pragma once

#include "core/connectionmode.h"

#include <QString>
#include <QStringList>

// The requests of event following and what is read out of their replies. Pure
// functions, so that the job and its tests share one source of the wire text.

// The three logs the module reports changes of, in the order they are switched
// and downloaded.
inline const QStringList c_FollowedTables
    = { QStringLiteral("EVQM"), QStringLiteral("EVENTS"), QStringLiteral("EVEXLOG") };
// The three kinds of change notice, in the order they are switched.
inline const QStringList c_ReportingKinds
    = { QStringLiteral("EVREP_ADD"), QStringLiteral("EVREP_CHONE"), QStringLiteral("EVREP_DEL") };

struct TFollowPageSizes
{
    int Queue = 1; // queue entries per request
    int Log = 1; // transmissions or other operations per request
};
TFollowPageSizes FollowPageSizes(TConnectionMode _mode);

// "TAB => EVQM<00>EVREP_ADD=1": "<00>" travels as these four characters.
QString ReportingSwitchRequest(const QString& _table, const QString& _kind, bool _on);
// _count queue entries from the _from-th newest towards the older ones.
QString QueuePageRequest(int _from, int _count);
// _count rows of EVENTS or EVEXLOG from position _start; with a queue entry's
// identifier only the rows that belong to it.
QString LogPageRequest(const QString& _table, const QString& _queueUid, int _start, int _count);
// The filter of one queue entry's rows, for counting them.
QString QueueUidFilter(const QString& _queueUid);

// A queue identifier goes into a filter unquoted; only these characters may.
bool IsSafeQueueUid(const QString& _uid);
// The queue identifiers of a downloaded queue result, in its order (the text
// after the last CR is no row).
QStringList QueueUidsOfResult(const QString& _result);
// Row lines of one page reply.
int RowLinesOfPage(const QString& _page);
