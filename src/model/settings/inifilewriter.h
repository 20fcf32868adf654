#pragma once

#include <QString>

#include <functional>

class QSettings;

// Changes an existing INI file so that a failure leaves it as it was. QSettings alone is not enough:
// when the disk fills or a size limit cuts its write short, it may still rename the cut file over the
// good one. Here QSettings only formats: it edits a scratch copy, the copy is read back from disk
// and compared with what QSettings meant to write, and only a complete text replaces the file, through
// a save file whose every write is checked. False (with the reason in _error) when anything failed;
// the file is then untouched.
bool RewriteIniFile(const QString& _file, const std::function<void(QSettings&)>& _edit, QString* _error);
