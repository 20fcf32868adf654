/*
 * Deletes the daily log files of one folder that are older than the kept window. RemoveOldLogFiles
 * lists the folder's ".log" files and skips any name that is not eight digits, an optional
 * "_suffix" and ".log". It reads the date from the digits and removes files dated before the
 * oldest kept day. Each file it cannot remove is logged as a warning.
 */
#include "core/logretention.h"

#include "core/logger.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

int RemoveOldLogFiles(const QString& _folder, int _keepDays, const QDate& _today)
{
    if (_keepDays <= 0 || !_today.isValid())
        return 0;
    static const QRegularExpression c_DailyName(QStringLiteral("^(\\d{8})(_[^/]*)?\\.log$"));
    // _keepDays 3 gives today minus 2: the files of today and of the two days before it stay.
    const QDate oldestKept = _today.addDays(1 - _keepDays);
    const QDir folder(_folder);
    int removed = 0;
    for (const QString& name : folder.entryList({ QStringLiteral("*.log") }, QDir::Files)) {
        const QRegularExpressionMatch match = c_DailyName.match(name);
        if (!match.hasMatch())
            continue;
        const QDate day = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
        // Eight digits that are not a real date, such as a month of 13, leave the file alone.
        if (!day.isValid() || day >= oldestKept)
            continue;
        if (QFile::remove(folder.filePath(name)))
            ++removed;
        else
            Log(ltWarning, QStringLiteral("RemoveOldLogFiles (Logger)"),
                QStringLiteral("Cannot delete ") + folder.filePath(name));
    }
    return removed;
}
