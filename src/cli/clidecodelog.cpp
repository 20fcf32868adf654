/*
 * Decodes a debug log line by line through TDebugLineDecoder. The result is written as text,
 * keeping each line's own break, or as one JSON object whose "lines" array is streamed as it goes.
 * Lines the key does not decipher are printed as they stand and counted, and the first 1000 of
 * their line numbers are listed; any such line makes the exit status a failure. RunDecodeLog opens
 * the file or standard input and picks the key, then hands the device to DecodeLogStream.
 */
#include "cli/clidecodelog.h"

#include "cli/clireport.h"
#include "common/secretkeys.h"
#include "core/debuglinedecoder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <cstdio>

namespace {

const QByteArray c_Bom = QByteArrayLiteral("\xEF\xBB\xBF");

QString JsonText(const QString& _text)
{
    // A JSON string as it stands inside an array.
    const QByteArray array = QJsonDocument(QJsonArray { _text }).toJson(QJsonDocument::Compact);
    // The compact array reads ["..."]; dropping its first and last byte leaves the quoted, escaped
    // string.
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// Splits a raw line into its text and its line break.
void SplitBreak(QByteArray& _line, QByteArray& _break)
{
    qsizetype end = _line.size();
    // Trims every trailing CR and LF, so "abc\r\n" gives the line "abc" and the break "\r\n"; text
    // mode writes the break back after the decoded text.
    while (end > 0 && (_line.at(end - 1) == '\n' || _line.at(end - 1) == '\r'))
        --end;
    _break = _line.mid(end);
    _line.truncate(end);
}

} // namespace

int DecodeLogStream(QIODevice& _input, const QByteArray& _key, bool _json, TCliIo& _io)
{
    TDebugLineDecoder decoder(_key);
    // The first line numbers only: memory stays bounded on any input.
    constexpr qsizetype maxListed = 1000;
    QList<qint64> undeciphered;
    qint64 undecipheredCount = 0;
    qint64 number = 0;
    int code = ecSuccess;
    QString message;
    bool firstLine = true;
    if (_json)
        _io.Out << "{\"lines\":[";
    QString decoded;
    for (;;) {
        // A line that fills the bound without its line break is longer than
        // any log line.
        QByteArray line = _input.readLine(c_MaxLogLineBytes + 2);
        // An empty read is the end of input, also for a device with no lines at all, which gives
        // an empty result and success.
        if (line.isEmpty())
            break;
        ++number;
        // A line that reached the size bound without a line feed stops reading; the lines before
        // it are already printed, and the report names its number.
        if (line.size() >= c_MaxLogLineBytes && !line.endsWith('\n')) {
            code = ecFailure;
            message = QStringLiteral("line %1 is longer than %2 bytes: not a log file")
                          .arg(number)
                          .arg(c_MaxLogLineBytes);
            break;
        }
        QByteArray lineBreak;
        SplitBreak(line, lineBreak);
        // Every flush of the logger starts with a byte-order mark.
        line.replace(c_Bom, QByteArray());
        // undecipheredCount keeps counting past the cap; only the list of numbers stops at 1000,
        // so the message still gives the full count.
        if (decoder.Decode(QString::fromUtf8(line), decoded) == TDebugLineDecoder::lkUndeciphered
            && ++undecipheredCount <= maxListed)
            undeciphered.append(number);
        if (_json) {
            _io.Out << (firstLine ? "" : ",") << JsonText(decoded);
            firstLine = false;
        } else {
            _io.Out << decoded << QString::fromLatin1(lineBreak);
        }
    }
    if (code == ecSuccess && !undeciphered.isEmpty()) {
        code = ecFailure;
        message = QStringLiteral("the key does not decipher %1 line(s), printed as they are: line %2")
                      .arg(undecipheredCount)
                      .arg(undeciphered.first());
        if (undecipheredCount > 1)
            message += QStringLiteral(" and later ones");
    }
    if (!_json) {
        _io.Out.flush();
        return Report(_io, false, code, message);
    }
    QJsonArray numbers;
    for (const qint64 line : undeciphered)
        numbers.append(line);
    // The array is closed by hand; the rest is the usual object.
    QJsonObject rest;
    rest.insert(QStringLiteral("undeciphered"), numbers);
    rest.insert(QStringLiteral("ok"), code == ecSuccess);
    if (code != ecSuccess) {
        QJsonObject error;
        error.insert(QStringLiteral("code"), code);
        error.insert(QStringLiteral("message"), message);
        rest.insert(QStringLiteral("error"), error);
    }
    const QByteArray tail = QJsonDocument(rest).toJson(QJsonDocument::Compact);
    // tail is a whole JSON object; dropping its opening brace puts its members after the
    // hand-closed array, inside the object opened before the loop.
    _io.Out << "]," << QString::fromUtf8(tail.mid(1)) << Qt::endl;
    return code;
}

int RunDecodeLog(const TCliOptions& _options, TCliIo& _io)
{
    QFile file;
    const bool standardInput = _options.LogFile == QStringLiteral("-");
    const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly)
                                      : (file.setFileName(_options.LogFile), file.open(QIODevice::ReadOnly));
    if (!opened)
        return Report(_io, _options.Json, ecFailure,
            QStringLiteral("cannot read %1: %2")
                .arg(
                    standardInput ? QStringLiteral("standard input") : _options.LogFile, file.errorString()));
    // No --key given means the built-in debug-line key.
    const QByteArray key = _options.Key.isEmpty() ? TSecretKeys::DebugLineKey() : _options.Key;
    return DecodeLogStream(file, key, _options.Json, _io);
}
