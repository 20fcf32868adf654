#pragma once

#include <QDateTime>
#include <QString>

// The value of "DateTime:NowStr": the layout the module reads, "|", then the moment in UTC in
// that layout ("YYYY.MM.DD. hh:mm:ss|2024.03.05. 13:30:05"). _moment carries its own zone; the
// local time of the machine gives the usual case.
QString SyncTimeStamp(const QDateTime& _moment);
// True when _value has exactly that form (the "|" in it is otherwise refused in a value).
bool IsSyncTimeStamp(const QString& _value);
