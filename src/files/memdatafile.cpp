/*
 * Converts a TMemTable to and from tab-separated UTF-8 text, reporting through a settable log
 * function or, without one, the application log. Saving builds one QString of header and record
 * lines with TAB, CR and LF in values escaped, then prefixes the byte-order mark; the file variant
 * hands those bytes to SaveFileAtomically. Loading checks the keep fields, strips the mark,
 * decodes and splits the lines, and maps each header name to a field index once. It then appends
 * each line as a record inside a BeginReplaceRecords bracket, so a failure after that point rolls
 * the table back to its earlier records.
 */
#include "files/memdatafile.h"

#include "common/atomicfile.h"
#include "core/logger.h"

#include "common/memtable.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <QStringView>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

const QString SaveSender = QStringLiteral("SaveMemdataToFile");
const QString LoadSender = QStringLiteral("LoadMemdataFromFile");
constexpr char Bom[] = "\xEF\xBB\xBF";
constexpr char16_t EscapedTab = 0x05;
constexpr char16_t EscapedCr = 0x06;
constexpr char16_t EscapedLf = 0x07;

// Constructed on first use; it stays empty until SetMemdataLogFunction fills it.
TMemdataLogFunction& LogFunction()
{
    static TMemdataLogFunction function;
    return function;
}

// Without a function of its own the file code writes to the application log.
bool Logging()
{
    // Lets callers skip building debug text when neither a log function nor the application logger
    // exists.
    return bool(LogFunction()) || g_Logger != nullptr;
}

void Log(TMemdataLogType _type, const QString& _sender, const QString& _text)
{
    if (LogFunction()) {
        LogFunction()(_type, _sender, _text);
        return;
    }
    const TLogType type = _type == mlError ? ltError : (_type == mlWarning ? ltWarning : ltDebug);
    ::Log(type, _sender, _text);
}

void AppendEscaped(QString& _line, const QString& _value)
{
    const auto special = [](QChar _c) { return _c == u'\t' || _c == u'\r' || _c == u'\n'; };
    // A value with none of the three characters is appended whole instead of character by
    // character.
    if (std::none_of(_value.begin(), _value.end(), special)) {
        _line += _value;
        return;
    }
    for (const QChar c : _value) {
        switch (c.unicode()) {
        case u'\t':
            _line += QChar(EscapedTab);
            break;
        case u'\r':
            _line += QChar(EscapedCr);
            break;
        case u'\n':
            _line += QChar(EscapedLf);
            break;
        default:
            _line += c;
        }
    }
}

// Reverses AppendEscaped character for character; the length never changes, so the copy is edited
// in place.
QString Unescaped(QStringView _value)
{
    QString text = _value.toString();
    for (QChar& c : text) {
        switch (c.unicode()) {
        case EscapedTab:
            c = QLatin1Char('\t');
            break;
        case EscapedCr:
            c = QLatin1Char('\r');
            break;
        case EscapedLf:
            c = QLatin1Char('\n');
            break;
        default:
            break;
        }
    }
    return text;
}

// CR LF, a lone LF or a lone CR ends a line; a break after the last line does not start another one.
std::vector<QStringView> SplitLines(QStringView _text)
{
    std::vector<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < _text.size(); ++i) {
        const QChar c = _text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.push_back(_text.sliced(start, i - start));
        // CR LF counts as one break: skipping the LF keeps it from closing an empty line. Example:
        // "a\r\nb" gives "a" and "b", while "a\r\rb" gives "a", "" and "b".
        if (c == u'\r' && i + 1 < _text.size() && _text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line only when non-empty, so "a\r\n" yields one line and an
    // empty text none.
    if (start < _text.size())
        lines.push_back(_text.sliced(start));
    return lines;
}

// Logs, stores the text for a caller that asked for it, and returns false so failures read as
// return Fail(...).
bool Fail(const QString& _sender, const QString& _text, QString* _error)
{
    Log(mlError, _sender, _text);
    if (_error)
        *_error = _text;
    return false;
}

} // namespace

void SetMemdataLogFunction(TMemdataLogFunction _function)
{
    LogFunction() = std::move(_function);
}

std::optional<QByteArray> SaveMemdataToBytes(TMemTable& _table, QString* _error)
{
    // A pending edit is posted first so the saved text includes it; if the post fails nothing is
    // built and the table's error is handed back.
    if (_table.Editing() && !_table.Post()) {
        if (_error)
            *_error = _table.LastError();
        return std::nullopt;
    }
    // A TAB follows every visible field but the table's last one; hidden fields leave no trace, so a
    // hidden last field makes every line end with a TAB.
    const int lastField = _table.FieldCount() - 1;
    QString text;
    // Example: fields A (visible) and B (hidden) give lastField 1 and the header "A\t\r\n"; on
    // load that trailing TAB becomes a column with an empty name.
    for (int i = 0; i <= lastField; ++i) {
        if (!_table.Field(i)->Visible())
            continue;
        text += _table.Field(i)->FieldName();
        if (i != lastField)
            text += QLatin1Char('\t');
    }
    text += QLatin1String("\r\n");
    // Checked once, not for every skipped field of every record.
    const bool logging = Logging();
    for (int record = 0; record < _table.TotalRecordCount(); ++record) {
        for (int i = 0; i <= lastField; ++i) {
            const TMemField* field = _table.Field(i);
            if (!field->Visible()) {
                if (logging)
                    Log(mlDebug, SaveSender, QStringLiteral("Skipped field = ") + field->FieldName());
                continue;
            }
            // Every value goes through MemValueText and is escaped, so one record stays one
            // physical line.
            AppendEscaped(text, MemValueText(_table.StoredValue(record, i)));
            if (i != lastField)
                text += QLatin1Char('\t');
        }
        text += QLatin1String("\r\n");
    }
    return QByteArray(Bom) + text.toUtf8();
}

bool SaveMemdataToFile(TMemTable& _table, const QString& _fileName, QString* _error)
{
    const std::optional<QByteArray> content = SaveMemdataToBytes(_table, _error);
    if (!content)
        return false;
    // Only a fully built content reaches the file; a failed post leaves the old file untouched.
    return SaveFileAtomically(_fileName, *content, _error);
}

namespace {

// The keep fields' current values; nullopt (with the failure reported) when the table lacks one.
std::optional<std::vector<std::pair<int, QVariant>>> KeepValues(
    const TMemTable& _table, const QString& _keepFields, QString* _error)
{
    std::vector<std::pair<int, QVariant>> keep;
    // SkipEmptyParts makes an empty list and stray commas harmless; the values come from the
    // current record, before any load replaces it.
    for (const QString& name : _keepFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const TMemField* field = _table.FieldByName(name);
        if (!field) {
            Fail(
                LoadSender, QStringLiteral("Keep field %1 not found in %2").arg(name, _table.Name()), _error);
            return std::nullopt;
        }
        keep.emplace_back(field->Index(), field->Value());
    }
    return keep;
}

} // namespace

bool LoadMemdataFromFile(TMemTable& _table, const QString& _fileName, const QString& _skipFields,
    const QString& _keepFields, QString* _error)
{
    // Checked before the file is looked at, so a keep field the table lacks fails the load even
    // when the file is missing.
    if (!KeepValues(_table, _keepFields, _error))
        return false;
    const QFileInfo info(_fileName);
    if (!info.exists())
        return true;
    QFile file(_fileName);
    // A directory or an unopenable path of that name fails here rather than loading as empty.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return Fail(
            LoadSender, QStringLiteral("Cannot read %1: %2").arg(_fileName, file.errorString()), _error);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Fail(
            LoadSender, QStringLiteral("Cannot read %1: %2").arg(_fileName, file.errorString()), _error);
    return LoadMemdataFromBytes(_table, bytes, _fileName, _skipFields, _keepFields, _error);
}

bool LoadMemdataFromBytes(TMemTable& _table, QByteArray _bytes, const QString& _sourceName,
    const QString& _skipFields, const QString& _keepFields, QString* _error)
{
    const std::optional<std::vector<std::pair<int, QVariant>>> keepValues
        = KeepValues(_table, _keepFields, _error);
    if (!keepValues)
        return false;
    const std::vector<std::pair<int, QVariant>>& keep = *keepValues;
    // Only one leading mark is removed; a file without one is read the same way.
    if (_bytes.startsWith(Bom))
        _bytes.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(_bytes);
    if (decoder.hasError())
        return Fail(LoadSender, QStringLiteral("%1 is not UTF-8 text").arg(_sourceName), _error);
    const std::vector<QStringView> lines = SplitLines(text);
    // Only an empty text gets here, since SplitLines returns at least one line for any other.
    if (lines.empty())
        return Fail(LoadSender, QStringLiteral("%1 has no header line").arg(_sourceName), _error);

    struct TColumn
    {
        QString m_Name;
        bool m_Skipped = false;
        int m_Field = -1; // -1: the table has no such field; -2: a calculated field, never loaded
    };
    const QList<QStringView> header = lines.front().split(u'\t');
    // Wrapping the list and each name in commas matches whole names only: with skip "A,B" the list
    // is ",A,B," and contains ",A," but not ",AB,".
    const QString skipList = QLatin1Char(',') + _skipFields + QLatin1Char(',');
    std::vector<TColumn> columns;
    for (const QStringView name : header) {
        TColumn column;
        column.m_Name = name.toString();
        column.m_Skipped = skipList.contains(QLatin1Char(',') + column.m_Name + QLatin1Char(','));
        column.m_Field = _table.FieldIndex(column.m_Name);
        // Calculated fields are marked -2 so they are neither written nor reported missing.
        if (column.m_Field >= 0 && _table.Field(column.m_Field)->Calculated())
            column.m_Field = -2;
        columns.push_back(column);
    }

    // From here records are replaced only at CommitReplaceRecords; every failing path goes through
    // abort, which rolls back to the records the table had.
    _table.BeginReplaceRecords();
    const auto abort = [&](const QString& _text) {
        _table.RollbackReplaceRecords();
        return Fail(LoadSender, _text, _error);
    };
    for (size_t n = 1; n < lines.size(); ++n) {
        const QList<QStringView> values = lines[n].split(u'\t');
        // An empty line splits into one empty value, so it loads as a record only when the header
        // has a single column.
        if (size_t(values.size()) != columns.size()) {
            Log(mlWarning, LoadSender,
                QStringLiteral("Line %1 of %2 has %3 values instead of %4; skipped")
                    .arg(n + 1)
                    .arg(_sourceName)
                    .arg(values.size())
                    .arg(columns.size()));
            continue;
        }
        if (!_table.Append())
            return abort(_table.LastError());
        // Keep values are written before the columns, so a column of the same name that is not
        // skipped writes over the kept value.
        for (const auto& [index, value] : keep)
            if (!_table.WriteField(index, value))
                return abort(_table.LastError());
        for (size_t j = 0; j < columns.size(); ++j) {
            const TColumn& column = columns[j];
            if (column.m_Skipped)
                continue;
            if (!keep.empty() && Logging())
                Log(mlDebug, LoadSender,
                    QStringLiteral("Field %1 = %2").arg(column.m_Name, values[qsizetype(j)].toString()));
            if (column.m_Field >= 0) {
                // A value the field cannot take aborts the whole load, not just this line.
                if (!_table.WriteField(column.m_Field, Unescaped(values[qsizetype(j)])))
                    return abort(
                        QStringLiteral("Line %1 of %2: %3").arg(n + 1).arg(_sourceName, _table.LastError()));
            } else if (column.m_Field == -1 && !column.m_Name.isEmpty()) {
                // The empty name is what the TAB after a hidden last field leaves; nothing is missing.
                Log(mlWarning, LoadSender,
                    QStringLiteral("Field %1 not found in %2").arg(column.m_Name, _table.Name()));
            }
        }
        if (!_table.Post())
            return abort(_table.LastError());
    }
    _table.CommitReplaceRecords();
    return true;
}
