/*
 * Builds and recognizes the clock-sync value: the fixed layout text, a bar, then the moment
 * converted to UTC and formatted in the same layout with a 24-hour clock. Recognition checks the
 * digit positions only, not whether the date is valid.
 */
#include "model/properties/synctimestamp.h"

#include <QRegularExpression>

QString SyncTimeStamp(const QDateTime& _moment)
{
    const QDateTime utc = _moment.toUTC();
    return QStringLiteral("YYYY.MM.DD. hh:mm:ss|") + utc.toString(QStringLiteral("yyyy.MM.dd. HH:mm:ss"));
}

bool IsSyncTimeStamp(const QString& _value)
{
    static const QRegularExpression stamp(QStringLiteral(
        "^YYYY\\.MM\\.DD\\. hh:mm:ss\\|[0-9]{4}\\.[0-9]{2}\\.[0-9]{2}\\. [0-9]{2}:[0-9]{2}:[0-9]{2}$"));
    return stamp.match(_value).hasMatch();
}
