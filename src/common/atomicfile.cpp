#include "common/atomicfile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& _fileName, const QByteArray& _bytes, QString* _error)
{
    // Unbuffered, every write checked: a buffered flush that stops short would otherwise let
    // commit() put a truncated file in place of the previous one.
    QSaveFile file(_fileName);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    for (qsizetype done = 0; written && done < _bytes.size();) {
        const qint64 count = file.write(_bytes.constData() + done, _bytes.size() - done);
        written = count > 0;
        done += written ? count : 0;
    }
    if (!written || !file.commit()) {
        if (_error)
            *_error = QStringLiteral("Cannot write %1: %2").arg(_fileName, file.errorString());
        return false;
    }
    return true;
}
