#include "model/properties/synctimestamp.h"

QString SyncTimeStamp(const QDateTime& _moment)
{
    const QDateTime utc = _moment.toUTC();
    return QStringLiteral("YYYY.MM.DD. hh:mm:ss|") + utc.toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
}
