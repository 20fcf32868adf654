#include "model/tables/selectresult.h"

TSelectRecords ParseSelectResult(const QString& _result, int _columnCount)
{
    TSelectRecords records;
    QString text = _result;
    text.remove(u'>');
    const QStringList lines = text.split(u'\r');
    // The piece after the last CR is never a record.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            continue; // a reply of no rows is a bare CR
        QStringList pieces = lines.at(i).mid(1).split(u'<');
        pieces.removeFirst(); // the module's record index
        if (pieces.size() < _columnCount) {
            records.Error = QStringLiteral("record %1 has %2 values instead of %3: %4")
                                .arg(i + 1)
                                .arg(pieces.size())
                                .arg(_columnCount)
                                .arg(lines.at(i));
            records.Rows.clear();
            return records;
        }
        records.Rows.append(pieces);
    }
    return records;
}
