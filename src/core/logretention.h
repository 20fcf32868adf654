#pragma once

#include <QDate>
#include <QString>

// Deletes the daily log files of the folder ("YYYYMMDD_<prefix>.log", any prefix, as the loggers name
// them) that are older than the newest _keepDays days: the file of _today and of the _keepDays - 1 days
// before it stay. Files named otherwise are never touched. _keepDays of 0 or less keeps everything.
// Returns the number of files deleted.
int RemoveOldLogFiles(const QString& _folder, int _keepDays, const QDate& _today);
