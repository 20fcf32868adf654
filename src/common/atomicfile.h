#pragma once

#include <QByteArray>
#include <QString>

// Writes _bytes to _fileName through a temporary file renamed into place: a failure (a full disk, a
// file-size limit, a folder without write access) leaves an existing file as it was. False with the
// reason in _error.
bool SaveFileAtomically(const QString& _fileName, const QByteArray& _bytes, QString* _error = nullptr);
