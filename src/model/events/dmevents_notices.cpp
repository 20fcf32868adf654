// Following: the follow job and the module's change notices.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/events/dmevents.h"
#include "protocol/dataslot.h"

#include <QPointer>

namespace {
// Tag for every log message of the notice handling.
const QString c_Sender = QStringLiteral("ReceiveEvents (dmEvents)");
// Used to check notice columns of "EVENTS" and to clear the channels when a transmission is
// deleted.
const QStringList c_Channels
    = { QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4") };

// The columns a change notice may set, by the module's column name, and the
// stored column each lands in. Keys and display columns are not among them.
QString TargetColumn(const QString& _noticeTable, const QString& _column)
{
    // Example: " m2 " under "EVENTS" gives "M2"; "UID" under "EVQM" or any column of an unknown
    // table gives an empty string, which means rejected.
    const QString column = _column.trimmed().toUpper();
    if (_noticeTable == u"EVQM") {
        static const QStringList columns = { QStringLiteral("TSTAMP"), QStringLiteral("EV_TBL"),
            QStringLiteral("EV_UID"), QStringLiteral("CID") };
        return columns.contains(column) ? column : QString();
    }
    if (_noticeTable == u"EVENTS")
        return c_Channels.contains(column) ? column : QString();
    if (_noticeTable == u"EVEXLOG") {
        static const QStringList columns = { QStringLiteral("EX_TBL"), QStringLiteral("EX_UID"),
            QStringLiteral("EVQ_UID"), QStringLiteral("ST") };
        return columns.contains(column) ? column : QString();
    }
    return QString();
}
} // namespace

TJobHandle::TPtr TdmEvents::FollowEvents(TDataSlot* _slot)
{
    // Order: the following flag, an empty name cache, both tables emptied with the handler off,
    // then the job. The hook and the emptying happen even without a slot.
    if (m_Hooks.SetFollowing)
        m_Hooks.SetFollowing(true);
    m_EventParameters.clear();
    m_ScrollHandlerOn = false;
    InitEvqm();
    InitEvexLog();
    m_ScrollHandlerOn = true;
    if (!_slot)
        return nullptr;
    // Controls are disabled only once per download, matching the single EnableControls in the
    // ended handler.
    if (!m_Downloading) {
        m_Evqm.DisableControls();
        m_EvexLog.DisableControls();
        m_Downloading = true;
    }
    // The callbacks may run after this object is gone; QPointer turns them into no-ops then.
    QPointer<TdmEvents> self(this);
    const auto ended = [self] {
        // The m_Downloading check makes the handler act once, whether the failure callback or the
        // handle's ended signal arrives first.
        if (!self || !self->m_Downloading)
            return;
        self->m_Downloading = false;
        self->m_Evqm.EnableControls();
        self->m_EvexLog.EnableControls();
        Q_EMIT self->followDownloadEnded();
    };
    TJob job;
    job.JobType = jtFollow;
    job.Todo
        = QStringLiteral("SLOG:ENABLED=") + (m_Hooks.EnabledSlogTags ? m_Hooks.EnabledSlogTags() : QString());
    // The follow count chosen by SetFollowEventsCount, "10" unless changed.
    job.Filter = m_Count;
    job.ProgressbarText = Tr(Texts::InitFollow);
    // The first page goes to the queue; the two pages after it go to the transmissions and the
    // log.
    job.CallbackProcedure = [self, _slot] {
        if (self)
            self->RefreshEvqm(_slot->ResultText());
    };
    job.CallbackProcedures = {
        [self, _slot] {
            if (self)
                self->RefreshEvents(_slot->ResultText());
        },
        [self, _slot] {
            if (self)
                self->RefreshEvexlog(_slot->ResultText());
        },
    };
    job.CallbackProcedureCaseOfFailure = ended;
    TJobHandle::TPtr handle = _slot->Submit(job);
    // A job dropped before it ran calls nothing back; the tables must not stay frozen.
    connect(handle.get(), &TJobHandle::ended, this, ended);
    return handle;
}

TJobHandle::TPtr TdmEvents::StopFollow(TDataSlot* _slot)
{
    // The flag is cleared even when no slot is given.
    if (m_Hooks.SetFollowing)
        m_Hooks.SetFollowing(false);
    if (!_slot)
        return nullptr;
    TJob write;
    write.JobType = jtWrite;
    write.Direction = odWrite;
    write.SilentMode = true;
    write.ProgressbarText = Tr(Texts::StopFollow);
    // The serial-log tags come from the hook, empty without one.
    write.Items = { QStringLiteral("SLOG:ENABLED=")
        + (m_Hooks.EnabledSlogTags ? m_Hooks.EnabledSlogTags() : QString()) };
    TJobHandle::TPtr written = _slot->Submit(write);
    // Only USB switched the notices on (the other links carry none).
    if (_slot->ConnectionMode() != cmUSB)
        return written;
    // The serial log no longer carries the notices, but the module would go on
    // reporting every change for a tool that has stopped listening.
    TJob stop;
    stop.JobType = jtStopFollow;
    stop.SilentMode = true;
    stop.ProgressbarText = Tr(Texts::StopFollow);
    // On USB the caller gets the handle of the stop job, otherwise the handle of the write.
    return _slot->Submit(stop);
}

bool TdmEvents::ApplyModification(
    TMemTable& _table, const QString& _noticeTable, const QString& _column, const QString& _value)
{
    // Precondition: the caller has made the target row current.
    const QString column = TargetColumn(_noticeTable, _column);
    // The second check rejects a column name the target table has no field for.
    if (column.isEmpty() || !_table.FieldByName(column)) {
        Log(ltWarning, c_Sender,
            QStringLiteral(
                "%1: a change of \"%2\" is not taken, only the module's own non-key columns change")
                .arg(_noticeTable, _column));
        return false;
    }
    QString value = _value;
    // Values are converted as in the Append methods: state letters normalised, ST as text, the CID
    // without its first four characters, TSTAMP as local time.
    if (_noticeTable == u"EVENTS")
        value = NormalizedState(value);
    else if (column == u"ST")
        value = OperationStateText(value);
    else if (column == u"CID")
        value = value.mid(4);
    else if (column == u"TSTAMP")
        value = LocalTimeOf(value);
    // A failed SetFieldValue leaves the row in edit; ReceiveEvents cancels it afterwards.
    if (!_table.Edit() || !_table.SetFieldValue(column, value))
        return false;
    // A changed key or table name changes the row's display columns, so they are filled again
    // before Post.
    if (column == u"EV_UID" || column == u"EV_TBL")
        FillEventDisplay();
    else if (column == u"EX_UID" || column == u"EX_TBL")
        FillEvexDisplay();
    return _table.Post();
}

// Example: "(1)evqm$mod$42$:<TSTAMP>:=60" gives name "EVQM", change "mod", key "42" and, once ":<"
// and ">:" are removed, the assignment "TSTAMP=60".
void TdmEvents::ReceiveEvents(const QString& _tag, const QString& _information)
{
    static_cast<void>(_tag);
    QString information = _information;
    // "$$" collapses to "$" before the split, so a doubled dollar also separates pieces.
    information.replace(QStringLiteral("$$"), QStringLiteral("$"));
    const QStringList pieces = information.split(u'$');
    // A notice needs at least the name, the change and the key.
    if (pieces.size() <= 2) {
        Log(ltWarning, c_Sender, QStringLiteral("A notice without change is ignored: ") + _information);
        return;
    }
    QString name = pieces.at(0);
    // Everything up to and including the first ')' is dropped.
    const qsizetype paren = name.indexOf(u')');
    if (paren >= 0)
        name = name.mid(paren + 1);
    name = name.trimmed().toUpper();
    TMemTable* table = nullptr;
    QString key;
    if (name == u"EVQM") {
        table = &m_Evqm;
        key = QStringLiteral("UID");
    } else if (name == u"EVENTS") {
        // "EVENTS" notices find their queue row by the transmission uid it stores.
        table = &m_Evqm;
        key = QStringLiteral("EVENT.UID");
    } else if (name == u"EVEXLOG") {
        table = &m_EvexLog;
        key = QStringLiteral("UID");
    } else {
        Log(ltWarning, c_Sender, QStringLiteral("A notice of an unknown table is ignored: ") + _information);
        return;
    }
    const QString change = pieces.at(1).trimmed().toLower();
    const QString keyValue = pieces.at(2);
    // An added row is named by its identifier (the notice's key piece is the module's row index).
    QString appliedKey = keyValue;
    bool applied = false;
    // Controls are disabled and the handler is off, so the lookups below neither refresh views nor
    // re-focus the log row by row.
    table->DisableControls();
    m_ScrollHandlerOn = false;
    try {
        table->CheckBrowseMode();
        const qint64 bookmark = table->Bookmark();
        const bool log = table == &m_EvexLog;
        // The log filter is off so Locate can reach rows of entries that are not focused.
        if (log)
            m_EvexLog.SetFiltered(false);
        if (change == u"mod" && pieces.size() > 3) {
            if (!keyValue.isEmpty() && table->Locate(key, keyValue)) {
                QString assignment = pieces.at(3);
                assignment.remove(QStringLiteral(":<"));
                assignment.remove(QStringLiteral(">:"));
                const qsizetype equals = assignment.indexOf(u'=');
                // equals > 0 needs a non-empty column name, so "=5" is rejected.
                if (equals > 0)
                    applied = ApplyModification(
                        *table, name, assignment.left(equals), assignment.mid(equals + 1));
                else
                    Log(ltWarning, c_Sender,
                        QStringLiteral("A change without a value is ignored: ") + _information);
            }
        } else if (change == u"del") {
            if (name == u"EVENTS") {
                // The transmission goes; the queued event it was sent for stays.
                if (!keyValue.isEmpty() && m_Evqm.Locate(key, keyValue) && m_Evqm.Edit()) {
                    // The transmission key and every channel column are cleared, but the row
                    // itself is kept.
                    bool ok = m_Evqm.SetFieldValue(key, QString());
                    for (const QString& channel : c_Channels)
                        ok = ok && m_Evqm.SetFieldValue(channel, QString());
                    applied = ok && m_Evqm.Post();
                }
            } else if (!keyValue.isEmpty() && table->Locate(key, keyValue)) {
                applied = table->Delete();
            }
        } else if (change == u"add" && pieces.size() > 3) {
            // The key piece is put back in front of the payload so the Append methods see index
            // and fields, e.g. key "3" with payload "<17><60>..." gives "<3><17><60>..." and
            // applied key "17".
            const QString record = u'<' + keyValue + u'>' + pieces.at(3);
            appliedKey = QString(pieces.at(3)).remove(u'<').section(u'>', 0, 0);
            if (name == u"EVQM")
                applied = AppendEvqm(record);
            else if (name == u"EVENTS")
                applied = AppendEvent(record);
            else
                applied = AppendEvexlog(record);
        } else {
            Log(ltWarning, c_Sender,
                QStringLiteral("A notice of an unknown kind is ignored: ") + _information);
        }
        // The row the user looks at stays selected, whatever arrived.
        if (bookmark != 0 && table->BookmarkValid(bookmark))
            table->GotoBookmark(bookmark);
        if (log)
            m_EvexLog.SetFiltered(true);
    } catch (const std::exception& _exception) {
        Log(ltError, c_Sender, QString::fromLocal8Bit(_exception.what()) + QStringLiteral("\r\n"));
        // Discards any row left in edit by the failing step.
        table->Cancel();
    }
    // Catches a modification whose Edit succeeded but whose set or Post failed, so no row stays in
    // edit.
    if (table->Editing())
        table->Cancel();
    m_ScrollHandlerOn = true;
    table->EnableControls();
    // Runs after the handler is back on, so a row that moved or vanished re-focuses the log.
    RefilterLog();
    // noticeApplied is emitted only when the change took effect; eventsChanged follows every
    // notice that got this far.
    if (applied)
        Q_EMIT noticeApplied(name, change, appliedKey);
    Q_EMIT eventsChanged();
}
