/*
 * Builds CSV text from the inside out. CsvField quotes one value, CsvRow joins fields with ";",
 * and CsvText ends each row with CR LF. WriteCsvFile writes that text after a byte-order mark
 * through a QSaveFile, which replaces the target only on commit.
 */
#include "common/csvwriter.h"

#include <QSaveFile>

namespace {
constexpr QChar c_Separator = u';';
constexpr QChar c_Quote = u'"';
const QString c_LineEnd = QStringLiteral("\r\n");
} // namespace

QString CsvField(const QString& _field)
{
    const bool quoted = _field.contains(c_Separator) || _field.contains(c_Quote) || _field.contains(u'\r')
        || _field.contains(u'\n');
    if (!quoted)
        return _field;
    QString result;
    result.reserve(_field.size() + 2);
    result += c_Quote;
    // Each quote inside is doubled, so a"b is written as "a""b".
    for (const QChar character : _field) {
        if (character == c_Quote)
            result += c_Quote;
        result += character;
    }
    result += c_Quote;
    return result;
}

QString CsvRow(const QStringList& _fields)
{
    QString result;
    // An empty list gives an empty row, and CsvText still ends it with CR LF.
    for (qsizetype i = 0; i < _fields.size(); ++i) {
        if (i > 0)
            result += c_Separator;
        result += CsvField(_fields.at(i));
    }
    return result;
}

QString CsvText(const QList<QStringList>& _rows)
{
    QString result;
    for (const QStringList& row : _rows) {
        result += CsvRow(row);
        result += c_LineEnd;
    }
    return result;
}

bool WriteCsvFile(const QString& _file, const QList<QStringList>& _rows, QString* _error)
{
    QSaveFile file(_file);
    if (!file.open(QIODevice::WriteOnly)) {
        if (_error)
            *_error = file.errorString();
        return false;
    }
    // The UTF-8 byte-order mark goes first, ahead of the text.
    file.write("\xEF\xBB\xBF");
    file.write(CsvText(_rows).toUtf8());
    // Write errors show up here: QSaveFile refuses to commit after a failed write, and the old
    // file is then left as it was.
    if (!file.commit()) {
        if (_error)
            *_error = file.errorString();
        return false;
    }
    return true;
}
