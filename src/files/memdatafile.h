#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TMemTable;

// The memory-table file: UTF-8 with a byte-order mark, CR LF line ends, a header line of the visible
// field names and one line per record, values separated by TAB. TAB, CR and LF inside a value are
// written as the bytes 05, 06 and 07. Columns are matched by name, so a file loads into a table that
// gained, lost or reordered fields since it was written.

enum TMemdataLogType : uint8_t { mlDebug, mlWarning, mlError };
using TMemdataLogFunction
    = std::function<void(TMemdataLogType _type, const QString& _sender, const QString& _text)>;

// Where both functions report what they skipped or failed on; the program routes it to its logger.
void SetMemdataLogFunction(TMemdataLogFunction _function);

// Writes every record (also those the filter hides) in table order, posting a pending edit first. The
// file is replaced only when it was written completely.
bool SaveMemdataToFile(TMemTable& _table, const QString& _fileName, QString* _error = nullptr);

// The same file's bytes, for files that never touch the disk (entries of an archive).
std::optional<QByteArray> SaveMemdataToBytes(TMemTable& _table, QString* _error = nullptr);

// Replaces the table's records with the file's. Skip and keep fields are comma-separated names: a
// skipped column is not loaded, a keep field gets in every loaded record the value it had in the current
// record before the load. A missing file is no error and leaves the table as it is. A line whose number
// of values differs from the header's is skipped with a warning. Any other failure (unreadable file,
// text that is not UTF-8, no header, a value that does not convert) leaves the table with its previous
// records and returns false with the reason.
bool LoadMemdataFromFile(TMemTable& _table, const QString& _fileName, const QString& _skipFields = QString(),
    const QString& _keepFields = QString(), QString* _error = nullptr);

// The same from a file's bytes; _sourceName names them in the messages.
bool LoadMemdataFromBytes(TMemTable& _table, QByteArray _bytes, const QString& _sourceName,
    const QString& _skipFields = QString(), const QString& _keepFields = QString(),
    QString* _error = nullptr);
