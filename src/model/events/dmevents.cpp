/*
 * Keeps two in-memory tables: the event queue, whose rows also carry each event's transmission
 * state on four channels, and the operation log, filtered to the rows of the current queue entry.
 * Pages of text arrive through RefreshEvqm, RefreshEvents and RefreshEvexlog, which split them
 * into lines and hand each line to an Append method. The Append methods parse the "<a><b>..."
 * pieces, write the row and fill its display columns from the event module picked by table name.
 * m_ScrollHandlerOn stays off during bulk adds, so the log is re-filtered once at the end instead
 * of on every row change.
 */
#include "model/events/dmevents.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/events/dmbase.h"
#include "protocol/dataslot.h"

#include <QDateTime>

#include <QPointer>
#include <QTimeZone>
#include <algorithm>

namespace {
// "UID" is the key column of both tables; c_EventUid holds a transmission's key inside its queue
// row, and c_EvqUid links a log row to its queue entry.
const QString c_Uid = QStringLiteral("UID");
const QString c_EventUid = QStringLiteral("EVENT.UID");
const QString c_EvqUid = QStringLiteral("EVQ_UID");
// The channel columns, in the order AppendEvent fills them from pieces 3 to 6 of a transmission
// record.
const QStringList c_Channels
    = { QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3"), QStringLiteral("M4") };
// The transmission update and the operation log keep this many rows at most.
constexpr int c_MaxRows = 1000;

QString Sender(const char* _operation)
{
    // Tag for log messages, e.g. Sender("AppendEvqm") gives "AppendEvqm (dmEvents)".
    return QString::fromLatin1(_operation) + QStringLiteral(" (dmEvents)");
}

// "<index><a><b>..." -> index, a, b, ...
QStringList RecordPieces(const QString& _record)
{
    // Example: "<7><42><60>" becomes "7>42>60>" and then "7", "42", "60", "", so a record ending
    // in '>' yields a trailing empty piece; a '<' inside a field is lost and a '>' inside one
    // splits it.
    QString record = _record;
    record.remove(u'<');
    return record.split(u'>');
}

// Complete lines of a page (the text after the last CR is none), without the LF of CR LF.
QStringList CompleteLines(const QString& _page)
{
    QStringList lines;
    const QStringList pieces = _page.split(u'\r');
    // The last piece is skipped as incomplete: "a\r\nb\r\nc" splits into "a", "\nb", "\nc" and
    // gives "a", "b", while "\nc" waits for its CR; empty lines are dropped.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        QString line = pieces.at(i);
        if (line.startsWith(u'\n'))
            line.remove(0, 1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Keeps the table's current row across a lookup that moves it.
struct TKeepCurrent
{
    TMemTable& Table;
    // Zero is taken as "no current row" by the destructor.
    qint64 Bookmark;
    explicit TKeepCurrent(TMemTable& _table)
        : Table(_table)
        , Bookmark(_table.Bookmark())
    { }
    ~TKeepCurrent()
    {
        // If the row was deleted meanwhile, the bookmark is invalid and the table keeps whatever
        // row the lookups left current.
        if (Bookmark != 0 && Table.BookmarkValid(Bookmark))
            Table.GotoBookmark(Bookmark);
    }
};
} // namespace

TdmEvents::TdmEvents(QObject* _parent)
    : QObject(_parent)
    , m_Evqm(QStringLiteral("mdEvqm"))
    , m_EvexLog(QStringLiteral("mdEvexLog"))
{
    CreateTables();
}

TdmEvents::~TdmEvents()
{
    // FollowEvents disabled the controls of both tables for the download; re-enabling them here
    // keeps each disable matched by one enable if the object dies mid-download.
    if (m_Downloading) {
        m_Evqm.EnableControls();
        m_EvexLog.EnableControls();
    }
}

void TdmEvents::CreateTables()
{
    // The display columns (DISPLAY, CTYPE, REFERENCE) are not sent by the module; FillEventDisplay
    // and FillEvexDisplay fill them locally.
    m_Evqm.AddField(c_Uid, ftString, 12);
    m_Evqm.AddField(QStringLiteral("TSTAMP"), ftString, 50);
    m_Evqm.AddField(QStringLiteral("CID"), ftString, 20);
    m_Evqm.AddField(QStringLiteral("EV_TBL"), ftString, 12);
    m_Evqm.AddField(QStringLiteral("EV_UID"), ftString, 12);
    m_Evqm.AddField(QStringLiteral("EV_UID.DISPLAY"), ftString, 40);
    for (const QString& channel : c_Channels)
        m_Evqm.AddField(channel, ftString, 5);
    m_Evqm.AddField(c_EventUid, ftString, 20);
    m_Evqm.AddField(QStringLiteral("EV_UID.CTYPE"), ftString, 50);
    m_Evqm.AddField(QStringLiteral("EV_UID.REFERENCE"), ftString, 50);
    m_Evqm.Open();

    m_EvexLog.AddField(c_Uid, ftString, 10);
    m_EvexLog.AddField(QStringLiteral("ST"), ftString, 20);
    m_EvexLog.AddField(QStringLiteral("CNT"), ftString, 4);
    m_EvexLog.AddField(QStringLiteral("EUID.DISPLAY"), ftString, 40);
    m_EvexLog.AddField(QStringLiteral("EX_TBL"), ftString, 12);
    m_EvexLog.AddField(QStringLiteral("EX_UID"), ftString, 12);
    m_EvexLog.AddField(c_EvqUid, ftString, 12);
    m_EvexLog.SetSortField(c_EvqUid);
    // The filter reads m_FocusedQueueUid on each evaluation, so changing that member takes effect
    // only after a re-filter; with no focused entry every log row is hidden.
    m_EvexLog.SetFilter([this](const TMemTable& _table) {
        return !m_FocusedQueueUid.isEmpty() && _table.FieldValue(c_EvqUid).toString() == m_FocusedQueueUid;
    });
    m_EvexLog.Open();
    m_EvexLog.SetFiltered(true);

    // Each move of the queue's current row re-focuses the log, unless a bulk operation has
    // switched the handler off.
    connect(&m_Evqm, &TMemTable::CurrentChanged, this, [this] {
        if (m_ScrollHandlerOn)
            RefilterLog();
    });
}

void TdmEvents::SetEventModules(
    const TdmBase* _inEvents, const TdmBase* _tamEvents, const TdmBase* _serviceEvents)
{
    m_InEvents = _inEvents;
    m_TamEvents = _tamEvents;
    m_ServiceEvents = _serviceEvents;
}

const TdmBase* TdmEvents::EventModuleOf(const QString& _table) const
{
    // Unknown table names give nullptr, which makes the callers store empty parameters or "?".
    if (_table == u"INEV")
        return m_InEvents;
    if (_table == u"TAMEV")
        return m_TamEvents;
    if (_table == u"SRVEV")
        return m_ServiceEvents;
    return nullptr;
}

const TdmBase* TdmEvents::EvexModuleOf(const QString& _table) const
{
    if (_table == u"INEVEX")
        return m_InEvents;
    if (_table == u"TAMEVEX")
        return m_TamEvents;
    if (_table == u"SRVEVEX")
        return m_ServiceEvents;
    return nullptr;
}

void TdmEvents::RefilterLog()
{
    const QString uid = m_Evqm.IsEmpty() ? QString() : m_Evqm.FieldValue(c_Uid).toString();
    // Nothing to do when the focus is unchanged and the filter is on; otherwise turning the filter
    // off and on re-evaluates it with the new uid. An empty queue yields an empty uid and so hides
    // every log row.
    if (uid == m_FocusedQueueUid && m_EvexLog.Filtered())
        return;
    m_FocusedQueueUid = uid;
    m_EvexLog.SetFiltered(false);
    m_EvexLog.SetFiltered(true);
    m_EvexLog.First();
}

QList<int> TdmEvents::EvexLogRowsOf(const QString& _queueUid) const
{
    QList<int> rows;
    const int field = m_EvexLog.FieldIndex(c_EvqUid);
    // Walks stored row indexes 0 to TotalRecordCount()-1 with StoredValue, so the current row is
    // never moved.
    for (int i = 0; i < m_EvexLog.TotalRecordCount(); ++i) {
        if (m_EvexLog.StoredValue(i, field).toString() == _queueUid)
            rows.append(i);
    }
    return rows;
}

int TdmEvents::QueueLimit() const
{
    const int limit = m_Hooks.QueueLimit ? m_Hooks.QueueLimit() : c_MaxRows;
    // A missing hook or a non-positive result falls back to c_MaxRows, e.g. a hook returning 0
    // gives 1000.
    return limit > 0 ? limit : c_MaxRows;
}

void TdmEvents::TrimQueue(int _limit)
{
    // Deletes from the first row, which is the oldest when rows were appended oldest first, as
    // RefreshEvqm does.
    while (m_Evqm.RecordCount() > _limit) {
        m_Evqm.First();
        m_Evqm.Delete();
    }
}

QString TdmEvents::NormalizedState(const QString& _letter)
{
    static const QStringList stored = { QStringLiteral("?"), QStringLiteral("*"), QStringLiteral("R"),
        QStringLiteral("E"), QStringLiteral("-"), QStringLiteral("T"), QStringLiteral("S") };
    // Letters outside the list are stored as "?", e.g. "X" becomes "?".
    return stored.contains(_letter) ? _letter : QStringLiteral("?");
}

QString TdmEvents::StateCaption(const QString& _letter)
{
    if (_letter == u"?")
        return Tr(Texts::NewEvent);
    if (_letter == u"+")
        return Tr(Texts::QueuedEvent);
    if (_letter == u"*")
        return Tr(Texts::SuccessEvent);
    if (_letter == u"R")
        return Tr(Texts::ReplacedEvent);
    if (_letter == u"E")
        return Tr(Texts::FailedEvent);
    if (_letter == u"P")
        return Tr(Texts::ProcessEvent);
    if (_letter == u"S")
        return Tr(Texts::CanceledEvent);
    if (_letter == u"T")
        return Tr(Texts::TimeoutEvent);
    // Letters without a caption are shown as they are.
    return _letter;
}

QString TdmEvents::LocalTimeOf(const QString& _seconds)
{
    bool ok = false;
    // Example: " 0 " trims to 0, which is 1970-01-01 00:00:00 UTC shown in the local zone; "abc"
    // gives an empty string.
    const qint64 seconds = _seconds.trimmed().toLongLong(&ok);
    if (!ok)
        return QString();
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
        .toLocalTime()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString TdmEvents::OperationStateText(const QString& _state)
{
    if (_state == u"0")
        return Tr(Texts::InProgress);
    if (_state == u"1")
        return Tr(Texts::Successful);
    if (_state == u"2")
        return Tr(Texts::Unsuccessful);
    return QString();
}

void TdmEvents::FillEventDisplay()
{
    // Must run while the current queue row is being appended or edited, since it writes the row's
    // display fields. The cache is keyed by event uid alone. A miss without a module caches empty
    // parameters, so later misses for the same uid skip the lookup.
    const QString uid = m_Evqm.FieldValue(QStringLiteral("EV_UID")).toString();
    TEventParameters parameters;
    const auto cached = m_EventParameters.constFind(uid);
    if (cached != m_EventParameters.cend()) {
        parameters = *cached;
    } else {
        const TdmBase* module = EventModuleOf(m_Evqm.FieldValue(QStringLiteral("EV_TBL")).toString());
        parameters
            = module ? module->GetEventParameters(uid) : TEventParameters { QString(), QString(), QString() };
        m_EventParameters.insert(uid, parameters);
    }
    m_Evqm.SetFieldValue(QStringLiteral("EV_UID.DISPLAY"), parameters.Name);
    m_Evqm.SetFieldValue(QStringLiteral("EV_UID.CTYPE"), parameters.CType);
    m_Evqm.SetFieldValue(QStringLiteral("EV_UID.REFERENCE"), parameters.Reference);
}

void TdmEvents::FillEvexDisplay()
{
    // Runs on the current log row while it is being appended or edited.
    const TdmBase* module = EvexModuleOf(m_EvexLog.FieldValue(QStringLiteral("EX_TBL")).toString());
    m_EvexLog.SetFieldValue(QStringLiteral("EUID.DISPLAY"),
        module ? module->GetEvexName(m_EvexLog.FieldValue(QStringLiteral("EX_UID")).toString())
               : QStringLiteral("?"));
}

void TdmEvents::InitEvqm()
{
    m_Evqm.Close();
    m_Evqm.Open();
    // Clearing the focus makes the next RefilterLog on the empty table return early, because an
    // empty uid then equals the focus.
    m_FocusedQueueUid.clear();
}

void TdmEvents::InitEvexLog()
{
    m_EvexLog.Close();
    m_EvexLog.Open();
    // The filter is switched back on after reopening, so the log shows only focused rows.
    m_EvexLog.SetFiltered(true);
}

bool TdmEvents::AppendEvqm(const QString& _record)
{
    const QStringList pieces = RecordPieces(_record);
    // Pieces: 0 index, 1 uid, 2 seconds since 1970, 3 event table, 4 event uid, 5 CID.
    if (pieces.size() < 6) {
        Log(ltError, Sender("AppendEvqm"), QStringLiteral("A queue row needs five fields: ") + _record);
        return false;
    }
    // At the limit the queue is trimmed to one below it, so the new row brings it back to exactly
    // the limit, e.g. limit 10 with 10 rows trims to 9, then appends the tenth.
    if (m_Evqm.RecordCount() >= QueueLimit())
        TrimQueue(QueueLimit() - 1);
    if (!m_Evqm.Append())
        return false;
    // The first four characters of the CID piece are dropped, e.g. "abcd1234" is stored as "1234".
    const bool ok = m_Evqm.SetFieldValue(c_Uid, pieces.at(1))
        && m_Evqm.SetFieldValue(QStringLiteral("TSTAMP"), LocalTimeOf(pieces.at(2)))
        && m_Evqm.SetFieldValue(QStringLiteral("EV_TBL"), pieces.at(3))
        && m_Evqm.SetFieldValue(QStringLiteral("EV_UID"), pieces.at(4))
        && m_Evqm.SetFieldValue(QStringLiteral("CID"), pieces.at(5).mid(4));
    if (ok)
        FillEventDisplay();
    // Cancel discards the half-filled new row, so a failed record leaves no partial row behind.
    if (!ok || !m_Evqm.Post()) {
        Log(ltError, Sender("AppendEvqm"), m_Evqm.LastError() + QStringLiteral("\r\n") + _record);
        m_Evqm.Cancel();
        return false;
    }
    return true;
}

bool TdmEvents::AppendEvent(const QString& _record)
{
    const QStringList pieces = RecordPieces(_record);
    // Pieces: 1 transmission uid, 2 queue uid, 3 to 6 the channel state letters.
    if (pieces.size() < 7) {
        Log(ltError, Sender("AppendEvent"),
            QStringLiteral("A transmission row needs six fields: ") + _record);
        return false;
    }
    const QString queueUid = pieces.at(2);
    bool changed = false;
    const bool current = !m_Evqm.IsEmpty() && m_Evqm.FieldValue(c_Uid).toString() == queueUid;
    // The current row is checked first so a run of records for the same entry needs no lookup.
    // Returns false when no queue row has that uid.
    if (current || m_Evqm.Locate(c_Uid, queueUid)) {
        if (!m_Evqm.Edit())
            return false;
        bool ok = m_Evqm.SetFieldValue(c_EventUid, pieces.at(1));
        for (int i = 0; i < c_Channels.size() && ok; ++i)
            ok = m_Evqm.SetFieldValue(c_Channels.at(i), NormalizedState(pieces.at(3 + i)));
        if (!ok || !m_Evqm.Post()) {
            Log(ltError, Sender("AppendEvent"), m_Evqm.LastError() + QStringLiteral("\r\n") + _record);
            m_Evqm.Cancel();
            return false;
        }
        changed = true;
    }
    // Trims only above the larger of the two limits: a limit of 50 trims beyond 1000 rows, a limit
    // of 2000 beyond 2000.
    TrimQueue(std::max(QueueLimit(), c_MaxRows));
    return changed;
}

bool TdmEvents::AppendEvexlog(const QString& _record)
{
    const QStringList pieces = RecordPieces(_record);
    if (pieces.size() < 5) {
        Log(ltError, Sender("AppendEvexlog"), QStringLiteral("A log row needs four fields: ") + _record);
        return false;
    }
    // The filter is off while the row is added and the log trimmed, so both act on every row and
    // not only on the focused entry's rows.
    m_EvexLog.SetFiltered(false);
    bool ok = m_EvexLog.Append() && m_EvexLog.SetFieldValue(c_Uid, pieces.at(1))
        && m_EvexLog.SetFieldValue(QStringLiteral("EX_TBL"), pieces.at(2))
        && m_EvexLog.SetFieldValue(QStringLiteral("EX_UID"), pieces.at(3))
        && m_EvexLog.SetFieldValue(c_EvqUid, pieces.at(4))
        && m_EvexLog.SetFieldValue(QStringLiteral("ST"), OperationStateText(pieces.value(5)));
    if (ok)
        FillEvexDisplay();
    if (!ok || !m_EvexLog.Post()) {
        Log(ltError, Sender("AppendEvexlog"), m_EvexLog.LastError() + QStringLiteral("\r\n") + _record);
        m_EvexLog.Cancel();
        ok = false;
    }
    // Deletes from the first row until the count is back to c_MaxRows.
    while (m_EvexLog.RecordCount() > c_MaxRows) {
        m_EvexLog.First();
        m_EvexLog.Delete();
    }
    m_EvexLog.SetFiltered(true);
    return ok;
}

void TdmEvents::RefreshEvqm(const QString& _result)
{
    // Off so each appended row does not re-filter the log; RefilterLog then runs once after the
    // loop.
    m_ScrollHandlerOn = false;
    const QStringList lines = CompleteLines(_result);
    // The page lists the newest first; the oldest ends up first in the table.
    for (qsizetype i = lines.size() - 1; i >= 0; --i)
        AppendEvqm(lines.at(i));
    m_ScrollHandlerOn = true;
    RefilterLog();
    Q_EMIT eventsChanged();
}

void TdmEvents::RefreshEvents(const QString& _page)
{
    m_ScrollHandlerOn = false;
    {
        // Locate in AppendEvent may move the current row; the scope restores it before the handler
        // is back on, so the restore itself re-filters nothing.
        TKeepCurrent keep(m_Evqm);
        for (const QString& line : CompleteLines(_page))
            AppendEvent(line);
    }
    m_ScrollHandlerOn = true;
    Q_EMIT eventsChanged();
}

void TdmEvents::RefreshEvexlog(const QString& _page)
{
    // The queue's current row is not moved here, and AppendEvexlog restores the filter itself.
    for (const QString& line : CompleteLines(_page))
        AppendEvexlog(line);
    Q_EMIT eventsChanged();
}
