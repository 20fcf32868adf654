/*
 * Formats every command's outcome for standard output and error. Report is the single exit point:
 * it writes one compact JSON object, or on a text-mode failure a prefixed line on standard error,
 * and returns the exit status unchanged. The assignment helpers render KEY=VALUE pairs as text or
 * as a JSON object. ReportWritten uses them to split a partly carried-out property write into
 * written, failed and never-sent keys before handing the result to Report.
 */
#include "cli/clireport.h"

#include "cli/clisession.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {
const QString c_Program = QStringLiteral("veridan-cli");
}

void PrintMessage(TCliIo& _io, const QString& _text)
{
    _io.Err << c_Program << ": " << _text << Qt::endl;
}

int Report(TCliIo& _io, bool _json, int _code, const QString& _message, QJsonObject _data)
{
    if (_json) {
        // "ok" comes from the code alone, so a failure with an empty message still reads false.
        _data.insert(QStringLiteral("ok"), _code == ecSuccess);
        if (_code != ecSuccess) {
            QJsonObject error;
            error.insert(QStringLiteral("code"), _code);
            error.insert(QStringLiteral("message"), _message);
            _data.insert(QStringLiteral("error"), error);
        }
        _io.Out << QString::fromUtf8(QJsonDocument(_data).toJson(QJsonDocument::Compact)) << Qt::endl;
    } else if (_code != ecSuccess && !_message.isEmpty()) {
        PrintMessage(_io, _message);
    }
    // Flushed on every path, including the text path that printed nothing.
    _io.Out.flush();
    return _code;
}

void PrintAssignments(TCliIo& _io, const QList<QPair<QString, QString>>& _pairs)
{
    for (const auto& [key, value] : _pairs)
        _io.Out << key << u'=' << EscapeValue(value) << Qt::endl;
}

QJsonObject AssignmentsObject(const QList<QPair<QString, QString>>& _pairs)
{
    QJsonObject object;
    for (const auto& [key, value] : _pairs)
        object.insert(
            key, QString(value).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n'));
    return object;
}

int ReportWritten(TCliIo& _io, bool _json, const QStringList& _keys,
    const QList<QPair<QString, QString>>& _values, const TCliJobResult& _result, bool _listWritten)
{
    // The items the module carried out, the one it refused, those never sent.
    const qsizetype done = qBound(qsizetype(0), qsizetype(_result.ItemsDone), _keys.size());
    QList<QPair<QString, QString>> written;
    for (qsizetype i = 0; i < done; ++i)
        written.append({ _keys.at(i), i < _values.size() ? _values.at(i).second : QString() });
    QJsonObject data;
    data.insert(QStringLiteral("written"), AssignmentsObject(written));
    if (!_json && _listWritten)
        for (const auto& [key, value] : written)
            _io.Out << "written " << key << Qt::endl;
    if (_result.Code == ecSuccess)
        return Report(_io, _json, ecSuccess, QString(), data);
    QString message = _result.Error;
    if (done < _keys.size()) {
        // Example: keys A, B, C with ItemsDone 1 and error "refused" give written {A}, failed B,
        // notWritten [C] and the message "B: refused; written: A; not written: C". When every key
        // was done, only the job's own error is reported.
        const QStringList notWritten = _keys.mid(done + 1);
        data.insert(QStringLiteral("failed"), _keys.at(done));
        data.insert(QStringLiteral("notWritten"), QJsonArray::fromStringList(notWritten));
        QStringList writtenKeys = _keys.mid(0, done);
        message
            = QStringLiteral("%1: %2; written: %3; not written: %4")
                  .arg(_keys.at(done), _result.Error,
                      writtenKeys.isEmpty() ? QStringLiteral("none") : writtenKeys.join(QStringLiteral(", ")),
                      notWritten.isEmpty() ? QStringLiteral("none") : notWritten.join(QStringLiteral(", ")));
    }
    return Report(_io, _json, _result.Code, message, data);
}
