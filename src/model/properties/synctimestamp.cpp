#include "model/properties/synctimestamp.h"

#include <QTimeZone>

QString SyncTimeStamp(const QDateTime& _moment)
{
    const QDateTime utc = _moment.toUTC();
    return QStringLiteral("YYYY.MM.DD. hh:mm:ss|") + utc.toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
}

QDateTime LocalToday(const QTime& _time)
{
    return QDateTime(QDate::currentDate(), _time, QTimeZone::LocalTime);
}
