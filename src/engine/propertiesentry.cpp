#include "engine/propertiesentry.h"

#include <QStringList>

QByteArray PropertiesEntryForLoading(const QByteArray& _entry)
{
    // The common account code is handed to every receiver by its change handler while an import
    // loads; loaded first, the receivers' own codes that follow in the file win.
    const QString common = QStringLiteral("IPC:CFG.UC");
    const bool bom = _entry.startsWith("\xEF\xBB\xBF");
    QStringList lines = QString::fromUtf8(bom ? _entry.mid(3) : _entry).split(QStringLiteral("\r\n"));
    const qsizetype column = lines.value(0).split(u'\t').indexOf(common);
    if (column <= 0)
        return _entry;
    for (QString& line : lines) {
        if (line.isEmpty())
            continue;
        QStringList values = line.split(u'\t');
        if (values.size() <= column)
            continue;
        values.move(column, 0);
        line = values.join(u'\t');
    }
    return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + lines.join(QStringLiteral("\r\n")).toUtf8();
}
