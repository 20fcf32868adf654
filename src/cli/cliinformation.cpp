/*
 * Runs the status, debuglog and monitor commands. Status and debuglog each build a windowless main
 * data module, start one job on it, and let the session's job watcher call back when the job ends.
 * The callback then turns the module's filled status or debug log into a report. Monitor instead
 * listens on the session's information queue and prints each frame as it comes, until an interrupt
 * or an optional timer calls EndMonitor. Every outcome reaches the caller as the exit code that
 * Report returns, passed to the done callback.
 */
#include "cli/cliinformation.h"

#include "cli/cliinterrupt.h"
#include "cli/clireport.h"
#include "cli/clisession.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "protocol/informationqueue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>

namespace {

// The main data module as the window has it, without a window: its status list and debug log, in
// the language of the settings. Released from the event loop: the last reference may go inside one
// of its own callbacks.
std::shared_ptr<TdmMain> MakeDmMain(TCliSession& _session)
{
    // The deleter does not delete at once: it queues the delete for the next pass of the event
    // loop. The last reference is often the copy captured by a job callback, and the module must
    // not be destroyed while that callback is still running.
    std::shared_ptr<TdmMain> dmMain(new TdmMain(_session.SettingsModule()->Paths(), true),
        [](TdmMain* _dmMain) { QTimer::singleShot(0, [_dmMain] { delete _dmMain; }); });
    // Called right after construction, before any job is started on the module.
    dmMain->DoAfterCreated();
    return dmMain;
}

// Builds two views of the same status. "status" holds the raw key/value pairs; if a key came
// twice, the later value stays, since QJsonObject::insert replaces. "items" is an array with one
// object per status item, carrying its group, caption, key, value and text.
QJsonObject StatusData(TModuleStatus& _status)
{
    QJsonObject raw;
    for (const auto& [key, value] : _status.RawValues())
        raw.insert(key, value);
    QJsonArray items;
    for (const TModuleStatus::TItem& item : _status.Items()) {
        QJsonObject object;
        object.insert(QStringLiteral("group"), item.GroupCaption);
        object.insert(QStringLiteral("caption"), item.Caption);
        object.insert(QStringLiteral("key"), item.Key);
        object.insert(QStringLiteral("value"), item.Value);
        object.insert(QStringLiteral("text"), item.Text);
        items.append(object);
    }
    QJsonObject data;
    data.insert(QStringLiteral("status"), raw);
    data.insert(QStringLiteral("items"), items);
    return data;
}

// RFC 4180 fields separated by ";".
QString CsvField(const QString& _value)
{
    // Only a field with a separator, quote or line break is quoted; any other field goes out
    // unchanged.
    if (!_value.contains(u';') && !_value.contains(u'"') && !_value.contains(u'\n')
        && !_value.contains(u'\r'))
        return _value;
    // Inner quotes are doubled inside the quotes, so 5"x becomes "5""x"".
    return u'"' + QString(_value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

// Returns nothing on success, else the error text. Truncate replaces an existing file. The header
// row and one row per line, each ending in CRLF, are built in memory and written as UTF-8 in one
// call.
std::optional<QString> WriteCsv(const QString& _path, const QList<TDebugLog::TLine>& _lines)
{
    QFile file(_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QStringLiteral("cannot write %1: %2").arg(_path, file.errorString());
    QString text = QStringLiteral("TIMESTAMP;TEXT\r\n");
    for (const TDebugLog::TLine& line : _lines)
        text += CsvField(line.Timestamp) + u';' + CsvField(line.Text) + QStringLiteral("\r\n");
    // write gives -1 on failure, and flush reports whether the buffered bytes reached the file.
    if (file.write(text.toUtf8()) < 0 || !file.flush())
        return QStringLiteral("cannot write %1: %2").arg(_path, file.errorString());
    return std::nullopt;
}

} // namespace

void RunStatusCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    const std::shared_ptr<TdmMain> dmMain = MakeDmMain(_session);
    const TJobHandle::TPtr handle = dmMain->Information().GetStatus();
    // A null handle means no job was started, so there is nothing to watch; this is reported as no
    // connection.
    if (!handle) {
        _done(Report(_io, _options.Json, ecNoConnection, QStringLiteral("not connected")));
        return;
    }
    // The callback captures dmMain by value, which keeps the module alive until the job ends. _io
    // is captured by reference, so it must outlive the job. The status is read from the module
    // only once the job has finished.
    _session.WatchJob(handle, [dmMain, _options, &_io, _done](const TCliJobResult& _result) {
        TModuleStatus& status = dmMain->ModuleStatus();
        if (_result.Code != ecSuccess) {
            _done(Report(_io, _options.Json, _result.Code, QStringLiteral("status: ") + _result.Error));
            return;
        }
        // In text mode the raw assignments are printed before the report; JSON output carries them
        // in the report data only.
        if (!_options.Json)
            PrintAssignments(_io, status.RawValues());
        _done(Report(_io, _options.Json, ecSuccess, QString(), StatusData(status)));
    });
}

void RunDebugLogCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    const std::shared_ptr<TdmMain> dmMain = MakeDmMain(_session);
    // --all asks for "all", otherwise the count as text; for example, a count of 50 sends "50".
    const QString count = _options.All ? QStringLiteral("all") : QString::number(_options.Count);
    const TJobHandle::TPtr handle = dmMain->Information().GetDebugLog(count);
    if (!handle) {
        _done(Report(_io, _options.Json, ecNoConnection, QStringLiteral("not connected")));
        return;
    }
    _session.WatchJob(handle, [dmMain, _options, &_io, _done](const TCliJobResult& _result) {
        // The lines are collected before the result is checked, so a failed job still reports
        // whatever the log holds in its data.
        const QList<TDebugLog::TLine> lines = dmMain->DebugLog().Lines();
        QJsonArray array;
        for (const TDebugLog::TLine& line : lines) {
            QJsonObject object;
            object.insert(QStringLiteral("time"), line.Timestamp);
            object.insert(QStringLiteral("text"), line.Text);
            array.append(object);
        }
        QJsonObject data;
        data.insert(QStringLiteral("debuglog"), array);
        if (_result.Code != ecSuccess) {
            _done(
                Report(_io, _options.Json, _result.Code, QStringLiteral("debuglog: ") + _result.Error, data));
            return;
        }
        // A CSV file takes the place of the text listing: with --csv nothing but the report goes
        // to the output. JSON output still gets the lines through the report data.
        if (!_options.CsvFile.isEmpty()) {
            if (const auto failure = WriteCsv(_options.CsvFile, lines)) {
                _done(Report(_io, _options.Json, ecFailure, *failure));
                return;
            }
        } else if (!_options.Json) {
            for (const TDebugLog::TLine& line : lines)
                _io.Out << line.Timestamp << u' ' << line.Text << Qt::endl;
        }
        _done(Report(_io, _options.Json, ecSuccess, QString(), data));
    });
}

namespace {

// Shared through a shared_ptr by every monitor lambda. Done is set while the monitor runs and
// cleared when it ends. Frames counts each printed frame. Connection is kept so the queue can be
// disconnected on end. Bound is the optional time limit.
struct TMonitorState
{
    std::shared_ptr<TdmMain> DmMain;
    std::unique_ptr<TCliInterrupt> Interrupt;
    QTimer Bound;
    std::function<void(int)> Done;
    int Frames = 0;
    QMetaObject::Connection Connection;
};

void EndMonitor(
    const std::shared_ptr<TMonitorState>& _state, TCliIo& _io, bool _json, int _code, const QString& _message)
{
    // The interrupt and the timer may both fire; the second call finds Done cleared and returns.
    if (!_state->Done)
        return;
    // Disconnected before reporting, so no frame is printed after the report.
    QObject::disconnect(_state->Connection);
    _state->Bound.stop();
    QJsonObject data;
    data.insert(QStringLiteral("frames"), _state->Frames);
    // std::exchange clears Done before the call, so a nested EndMonitor from inside the callback
    // returns early.
    std::exchange(_state->Done, nullptr)(Report(_io, _json, _code, _message, data));
    // The interrupt handler goes back to the default from the event loop: not inside its own signal.
    QTimer::singleShot(0, [_state] { _state->Interrupt.reset(); });
}

} // namespace

void RunMonitorCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    TInformationQueue* queue = _session.InformationQueue();
    // Without an information queue there is nothing to listen on.
    if (!queue) {
        _done(Report(_io, _options.Json, ecNoConnection, QStringLiteral("not connected")));
        return;
    }
    auto state = std::make_shared<TMonitorState>();
    state->Done = std::move(_done);
    const bool json = _options.Json;
    state->Interrupt = std::make_unique<TCliInterrupt>();
    QString error;
    // A failed install only warns, unless --quiet is given; the monitor still runs and can end by
    // the timer.
    if (!state->Interrupt->Install(&error) && !_options.Quiet)
        PrintMessage(_io, QStringLiteral("interrupts are not caught: ") + error);
    // The interrupt is the connection's context. When EndMonitor releases the interrupt, this
    // connection and the timer's connection go with it, and so do their references to state.
    QObject::connect(state->Interrupt.get(), &TCliInterrupt::Interrupted, state->Interrupt.get(),
        [state, &_io, json](int) { EndMonitor(state, _io, json, ecSuccess, QString()); });
    state->Connection = QObject::connect(queue, &TInformationQueue::framesArrived, queue,
        [state, &_io, json](const TInformationFrames& _frames) {
            for (const TInformationFrame& frame : _frames) {
                ++state->Frames;
                // Local arrival time with milliseconds, in a fixed ISO-like format.
                const QString time = frame.Arrived.toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"));
                if (json) {
                    QJsonObject object;
                    object.insert(QStringLiteral("time"), time);
                    object.insert(QStringLiteral("tag"), frame.Tag);
                    object.insert(QStringLiteral("information"), frame.Information);
                    // One compact JSON object per line, so each frame can be parsed on its own.
                    _io.Out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))
                            << u'\n';
                } else {
                    _io.Out << time << u' ' << frame.Tag << u':' << frame.Information << u'\n';
                }
            }
            // Flushed once per batch, so piped output shows each batch as soon as it arrives.
            _io.Out.flush();
        });
    // Zero or a negative value means no time limit. For example, --seconds 10 ends the monitor
    // with success after ten seconds.
    if (_options.Seconds > 0) {
        state->Bound.setSingleShot(true);
        QObject::connect(&state->Bound, &QTimer::timeout, state->Interrupt.get(),
            [state, &_io, json] { EndMonitor(state, _io, json, ecSuccess, QString()); });
        state->Bound.start(std::chrono::seconds(_options.Seconds));
    }
}
