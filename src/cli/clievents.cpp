/*
 * Lists the module's event queue and, with --follow over USB, keeps printing each change notice
 * until an interrupt or the --seconds bound. One shared TEventsState carries the options, the data
 * module, the timer and the final callback through every lambda, so it lives as long as any of
 * them. RunEventsCommand starts the follow job; when the session reports it, the events are
 * printed and either Finish runs or StartFollowing connects the notices. Finish disconnects the
 * notices, asks the module to stop following and reports once, when that stop job has ended.
 */
#include "cli/clievents.h"

#include "cli/cliinterrupt.h"
#include "cli/clireport.h"
#include "cli/clisession.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <memory>

namespace {

struct TEventsState
{
    TCliOptions Options;
    TCliSession* Session = nullptr;
    TCliIo* Io = nullptr;
    std::shared_ptr<TdmMain> DmMain;
    std::unique_ptr<TCliInterrupt> Interrupt;
    QTimer Bound;
    // Done is emptied when it is called, so any later report finds it empty and does nothing.
    std::function<void(int)> Done;
    QMetaObject::Connection Notices;
    int Changes = 0;
    // Set by the first Finish; keeps the interrupt and the time bound from finishing twice.
    bool Stopping = false;
};

QString Value(const TMemTable& _table, int _record, const char* _field)
{
    // Looks up the field's column by name on every call and returns its stored value as text.
    return _table.StoredValue(_record, _table.FieldIndex(QString::fromLatin1(_field))).toString();
}

QJsonObject EventObject(TdmEvents& _events, int _record)
{
    const TMemTable& queue = _events.Evqm();
    const TMemTable& log = _events.EvexLog();
    QJsonObject channels;
    // The four channel columns M1 to M4 become the lower-case keys m1 to m4.
    for (const char* channel : { "M1", "M2", "M3", "M4" })
        channels.insert(QString::fromLatin1(channel).toLower(), Value(queue, _record, channel));
    QJsonArray operations;
    // Each operation logged for the event is found through the queue row's UID.
    for (const int row : _events.EvexLogRowsOf(Value(queue, _record, "UID"))) {
        QJsonObject operation;
        operation.insert(QStringLiteral("uid"), Value(log, row, "UID"));
        operation.insert(QStringLiteral("name"), Value(log, row, "EUID.DISPLAY"));
        operation.insert(QStringLiteral("state"), Value(log, row, "ST"));
        operations.append(operation);
    }
    QJsonObject object;
    object.insert(QStringLiteral("uid"), Value(queue, _record, "UID"));
    object.insert(QStringLiteral("time"), Value(queue, _record, "TSTAMP"));
    object.insert(QStringLiteral("cid"), Value(queue, _record, "CID"));
    object.insert(QStringLiteral("event"), Value(queue, _record, "EV_UID.DISPLAY"));
    object.insert(QStringLiteral("event_table"), Value(queue, _record, "EV_TBL"));
    object.insert(QStringLiteral("event_uid"), Value(queue, _record, "EV_UID"));
    object.insert(QStringLiteral("channels"), channels);
    object.insert(QStringLiteral("operations"), operations);
    return object;
}

QString EventLine(const QJsonObject& _event)
{
    const QJsonObject channels = _event.value(QStringLiteral("channels")).toObject();
    // Example: time, UID, CID and event name on one line with m1=... to m4=..., then each
    // operation indented by four spaces on a line of its own.
    QString line = QStringLiteral("%1 %2 %3 %4 m1=%5 m2=%6 m3=%7 m4=%8")
                       .arg(_event.value(QStringLiteral("time")).toString(),
                           _event.value(QStringLiteral("uid")).toString(),
                           _event.value(QStringLiteral("cid")).toString(),
                           _event.value(QStringLiteral("event")).toString(),
                           channels.value(QStringLiteral("m1")).toString(),
                           channels.value(QStringLiteral("m2")).toString(),
                           channels.value(QStringLiteral("m3")).toString(),
                           channels.value(QStringLiteral("m4")).toString());
    for (const QJsonValue& value : _event.value(QStringLiteral("operations")).toArray()) {
        const QJsonObject operation = value.toObject();
        line += QStringLiteral("\n    %1 %2 %3")
                    .arg(operation.value(QStringLiteral("uid")).toString(),
                        operation.value(QStringLiteral("name")).toString(),
                        operation.value(QStringLiteral("state")).toString());
    }
    return line;
}

QJsonArray AllEvents(TdmEvents& _events)
{
    QJsonArray array;
    // Every record of the queue table, in stored order, becomes one event object.
    for (int i = 0; i < _events.Evqm().TotalRecordCount(); ++i)
        array.append(EventObject(_events, i));
    return array;
}

// The queue row a notice concerns, or -1.
int QueueRowOf(TdmEvents& _events, const QString& _table, const QString& _key)
{
    const TMemTable& queue = _events.Evqm();
    QString field = QStringLiteral("UID");
    QString key = _key;
    // A queue notice matches the queue's UID directly, and an EVENTS notice matches its EVENT.UID
    // column. An EVEXLOG notice goes through the log row with that UID to its EVQ_UID; the last
    // such row wins. No matching log row leaves key empty, so the loop below finds nothing and -1
    // is returned.
    if (_table == u"EVENTS") {
        field = QStringLiteral("EVENT.UID");
    } else if (_table == u"EVEXLOG") {
        const TMemTable& log = _events.EvexLog();
        key.clear();
        for (int i = 0; i < log.TotalRecordCount(); ++i)
            if (Value(log, i, "UID") == _key)
                key = Value(log, i, "EVQ_UID");
    }
    const int index = queue.FieldIndex(field);
    for (int i = 0; !key.isEmpty() && i < queue.TotalRecordCount(); ++i)
        if (queue.StoredValue(i, index).toString() == key)
            return i;
    return -1;
}

void PrintChange(const std::shared_ptr<TEventsState>& _state, const QString& _table, const QString& _change,
    const QString& _key)
{
    // Every notice counts, matched or not; the total is the "changes" value of the final report.
    ++_state->Changes;
    TdmEvents& events = _state->DmMain->Events();
    const int row = QueueRowOf(events, _table, _key);
    TCliIo& io = *_state->Io;
    if (_state->Options.Json) {
        QJsonObject object;
        object.insert(QStringLiteral("table"), _table);
        object.insert(QStringLiteral("change"), _change);
        object.insert(QStringLiteral("key"), _key);
        object.insert(
            QStringLiteral("event"), row >= 0 ? QJsonValue(EventObject(events, row)) : QJsonValue());
        io.Out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << u'\n';
    } else {
        io.Out << _table << u' ' << _change << u' ' << _key << u'\n';
        if (row >= 0)
            io.Out << QStringLiteral("  ") << EventLine(EventObject(events, row)) << u'\n';
    }
    // Flushed per notice so a reader on a pipe sees each change as it arrives.
    io.Out.flush();
}

// Switches the notices off, then reports; also when the module does not answer.
void Finish(
    const std::shared_ptr<TEventsState>& _state, int _code, const QString& _message, const QJsonObject& _data)
{
    if (_state->Stopping || !_state->Done)
        return;
    _state->Stopping = true;
    // Notices are cut before the stop job starts, so no change prints after the end is decided.
    QObject::disconnect(_state->Notices);
    _state->Bound.stop();
    const auto report = [_state, _code, _message, _data](const TCliJobResult&) {
        if (!_state->Done)
            return;
        // Done is taken out before it is called; a second report does nothing.
        std::exchange(_state->Done, nullptr)(
            Report(*_state->Io, _state->Options.Json, _code, _message, _data));
        // The interrupt handler goes back to the default from the event loop: not inside its own signal.
        QTimer::singleShot(0, [_state] { _state->Interrupt.reset(); });
    };
    const TJobHandle::TPtr stop = _state->DmMain->StopFollowEvents();
    // With no stop job the report runs at once. Otherwise it waits for the stop job, whatever its
    // result, and keeps the code Finish was given.
    if (!stop) {
        report(TCliJobResult());
        return;
    }
    _state->Session->WatchJob(stop, report);
}

void StartFollowing(const std::shared_ptr<TEventsState>& _state)
{
    _state->Interrupt = std::make_unique<TCliInterrupt>();
    QString error;
    // A failed install only warns, unless --quiet; the command still starts following.
    if (!_state->Interrupt->Install(&error) && !_state->Options.Quiet)
        PrintMessage(*_state->Io, QStringLiteral("interrupts are not caught: ") + error);
    const auto end = [_state] {
        QJsonObject data;
        data.insert(QStringLiteral("changes"), _state->Changes);
        Finish(_state, ecSuccess, QString(), data);
    };
    QObject::connect(
        _state->Interrupt.get(), &TCliInterrupt::Interrupted, _state->Interrupt.get(), [end](int) { end(); });
    _state->Notices
        = QObject::connect(&_state->DmMain->Events(), &TdmEvents::noticeApplied, &_state->DmMain->Events(),
            [_state](const QString& _table, const QString& _change, const QString& _key) {
                PrintChange(_state, _table, _change, _key);
            });
    // Zero or fewer seconds means no bound, and then only an interrupt ends the following.
    if (_state->Options.Seconds > 0) {
        _state->Bound.setSingleShot(true);
        QObject::connect(&_state->Bound, &QTimer::timeout, _state->Interrupt.get(), end);
        _state->Bound.start(std::chrono::seconds(_state->Options.Seconds));
    }
}

} // namespace

void RunEventsCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    if (_options.Follow && _options.Mode != cmUSB) {
        _done(Report(_io, _options.Json, ecUsage,
            QStringLiteral("--follow needs --mode usb: the module sends its change notices over USB only")));
        return;
    }
    auto state = std::make_shared<TEventsState>();
    state->Options = _options;
    state->Session = &_session;
    state->Io = &_io;
    state->Done = std::move(_done);
    // Released from the event loop: the last reference may go inside one of its own callbacks.
    state->DmMain = std::shared_ptr<TdmMain>(new TdmMain(_session.SettingsModule()->Paths(), true),
        [](TdmMain* _dmMain) { QTimer::singleShot(0, [_dmMain] { delete _dmMain; }); });
    state->DmMain->DoAfterCreated();
    state->DmMain->Information().Attach(_session.InformationQueue());
    // --all asks for every event; otherwise the count is sent as text, for example "20".
    const QString count = _options.All ? QStringLiteral("all") : QString::number(_options.Count);
    const TJobHandle::TPtr handle = state->DmMain->FollowEvents(count);
    // No handle means the job could not start. Done is emptied here, so a later Finish on this
    // state does nothing.
    if (!handle) {
        std::exchange(state->Done, nullptr)(
            Report(_io, _options.Json, ecNoConnection, QStringLiteral("not connected")));
        return;
    }
    _session.WatchJob(handle, [state](const TCliJobResult& _result) {
        TdmEvents& events = state->DmMain->Events();
        QJsonObject data;
        data.insert(QStringLiteral("events"), AllEvents(events));
        // On failure the events read so far still go into the report's data.
        if (_result.Code != ecSuccess) {
            Finish(state, _result.Code, QStringLiteral("events: ") + _result.Error, data);
            return;
        }
        // In JSON follow mode the first list is printed now, as its own line ahead of the notice
        // lines. Without --follow, JSON output carries the list only in the final report.
        if (state->Options.Json && state->Options.Follow) {
            state->Io->Out << QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)) << u'\n';
            state->Io->Out.flush();
        } else if (!state->Options.Json) {
            for (const QJsonValue& event : data.value(QStringLiteral("events")).toArray())
                state->Io->Out << EventLine(event.toObject()) << u'\n';
            state->Io->Out.flush();
        }
        if (state->Options.Follow)
            StartFollowing(state);
        else
            Finish(state, ecSuccess, QString(), data);
    });
}
