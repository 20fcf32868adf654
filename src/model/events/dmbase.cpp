/*
 * Implements the edits shared by the event data modules over two memory tables, the events and
 * their operations, linked by an operation's EV_UID to its event's UID. Each edit starts in browse
 * mode, and each post passes CheckPendingEvent or CheckPendingEvex, which scan every stored record
 * rather than the filtered view; a refusal keeps the row pending and stores its reason in
 * m_LastRefusal. Deletes remove rows still at ssNew outright and mark the others ssDeleted, and
 * deleting or cancelling an event carries over to its operations through DropOperations. The
 * remaining helpers look rows up by UID, count repeated UIDs and build names that a default fill
 * must not repeat.
 */
#include "model/events/dmbase.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "core/logger.h"
#include "model/events/evexcommand.h"
#include "model/events/masterdetailclone.h"
#include "model/events/validationarray.h"
#include "model/tables/dbhelper.h"

#include <QSet>

#include <vector>

namespace {
const QString c_Status = QStringLiteral("STATUS");
const QString c_Uid = QStringLiteral("UID");
const QString c_EvUid = QStringLiteral("EV_UID");
const QString c_Name = QStringLiteral("NAME");
const QString c_CType = QStringLiteral("CTYPE");
const QString c_Type = QStringLiteral("TYPE");
} // namespace

TdmBase::TdmBase(const QString& _moduleName, const QString& _operationName,
    std::unique_ptr<TEventTable> _events, const QString& _evexTable, const QString& _evexMemTable,
    const QString& _eventTypesMemTable, const QString& _pairField)
    : m_ModuleName(_moduleName)
    , m_PairField(_pairField)
    , m_Events(std::move(_events))
    , m_EventTypes(_eventTypesMemTable)
{
    // _events must not be null: m_Events is already moved in here and its memory table is handed
    // to the operation table, giving senders such as "RefreshInEventsEvex (dmInEvents)".
    m_Evex = std::make_unique<TEvexTable>(_evexTable, _evexMemTable,
        QStringLiteral("Refresh%1Evex (%2)").arg(_operationName, _moduleName), m_Events->Table());
    m_EventTypes.Init();
}

TdmBase::~TdmBase() = default;

QString TdmBase::Sender(const QString& _operation) const
{
    return QStringLiteral("%1 (%2)").arg(_operation, m_ModuleName);
}

void TdmBase::PrepareNames()
{
    // With no preparer set the edit goes ahead without rebuilding the name index.
    if (m_NamePreparer)
        m_NamePreparer(Events(), c_Name);
}

bool TdmBase::AppendEvents()
{
    if (!Events().CheckBrowseMode())
        return false;
    PrepareNames();
    return Events().Append();
}

bool TdmBase::CloneEvent()
{
    if (Events().IsEmpty() || !Events().CheckBrowseMode())
        return false;
    PrepareNames();
    // The event is copied together with the operation rows whose EV_UID names it.
    return TDBHelper::CloneMasterDetailRecord(Events(), Evex(), c_EvUid);
}

bool TdmBase::ModifyEvent()
{
    if (Events().IsEmpty() || !Events().CheckBrowseMode())
        return false;
    PrepareNames();
    return Events().Edit();
}

bool TdmBase::DeleteEvent()
{
    TMemTable& events = Events();
    if (events.IsEmpty() || !events.CheckBrowseMode())
        return false;
    // UID and status are read while the event is still current and unchanged, before its
    // operations are touched and before it is deleted or edited.
    const QString uid = events.FieldValue(c_Uid).toString();
    const bool isNew = events.FieldValue(c_Status).toInt() == ssNew;
    // Both branches first drop new operations and mark the rest deleted, so no live operation
    // outlives its event.
    DropOperations(uid, false);
    // A new event was never written to the module, so removing its row is enough; any other is
    // kept, marked ssDeleted.
    if (isNew)
        return events.Delete();
    if (!events.Edit())
        return false;
    events.SetFieldValue(c_Status, int(ssDeleted));
    return events.Post();
}

bool TdmBase::PostEvent(int _recordStatus)
{
    TMemTable& events = Events();
    if (!events.Editing())
        return false;
    if (const std::optional<QString> refusal = CheckPendingEvent()) {
        m_LastRefusal = *refusal;
        Log(ltWarning, Sender(QStringLiteral("PostEvent")), *refusal);
        return false;
    }
    // A row still at ssNew keeps that status whatever _recordStatus says.
    if (events.FieldValue(c_Status).toInt() != ssNew)
        events.SetFieldValue(c_Status, _recordStatus);
    return events.Post();
}

std::optional<QString> TdmBase::CheckPendingEvent() const
{
    const TMemTable& events = Events();
    if (!events.Editing())
        return std::nullopt;
    const QString name = events.FieldValue(c_Name).toString();
    if (name.isEmpty())
        return Tr(Texts::NameIsRequired);
    const QString pair = events.FieldValue(m_PairField).toString();
    const QString eventType = events.FieldValue(c_CType).toString();
    // A row being inserted has no stored record yet; while editing, the row's own stored record is
    // skipped because it still holds the old values.
    const qint64 self = events.State() == tsInsert ? 0 : events.RecId();
    const int status = events.FieldIndex(c_Status);
    const int nameField = events.FieldIndex(c_Name);
    const int pairField = events.FieldIndex(m_PairField);
    const int typeField = events.FieldIndex(c_CType);
    // Every stored record is checked, whatever the filter shows; rows at ssDeleted or beyond are
    // ignored.
    for (int record = 0; record < events.TotalRecordCount(); ++record) {
        if (events.StoredRecId(record) == self || events.StoredValue(record, status).toInt() >= ssDeleted)
            continue;
        // The name is checked before the pair, so a row clashing in both reports the name.
        if (events.StoredValue(record, nameField).toString() == name)
            return Tr(Texts::NameIsNotUnique);
        // Two live events on the same pair value with the same CTYPE are refused even when their
        // names differ.
        if (events.StoredValue(record, pairField).toString() == pair
            && events.StoredValue(record, typeField).toString() == eventType)
            return Tr(m_PairTakenText ? *m_PairTakenText : Texts::InEventIsNotUnique);
    }
    return std::nullopt;
}

void TdmBase::CancelEvent()
{
    TMemTable& events = Events();
    // State and UID must be read before Cancel, which leaves insert state and discards the pending
    // values.
    const bool inserting = events.State() == tsInsert;
    const QString uid = events.FieldValue(c_Uid).toString();
    events.Cancel();
    // A cancelled clone leaves operations that no event owns: they must not reach the module.
    if (inserting)
        DropOperations(uid, true);
}

void TdmBase::DropOperations(const QString& _eventUid, bool _newOnly)
{
    TMemTable& evex = Evex();
    // An empty UID would match every operation whose EV_UID is empty, so it drops nothing.
    if (_eventUid.isEmpty() || !evex.Active() || !evex.CheckBrowseMode())
        return;
    const int status = evex.FieldIndex(c_Status);
    const int evUid = evex.FieldIndex(c_EvUid);
    std::vector<qint64> dropped;
    std::vector<qint64> marked;
    // The first pass only collects record ids; the rows are deleted or edited afterwards, reached
    // by bookmark.
    for (int record = 0; record < evex.TotalRecordCount(); ++record) {
        if (evex.StoredValue(record, evUid).toString() != _eventUid)
            continue;
        const int value = evex.StoredValue(record, status).toInt();
        // New operations are always removed; live older ones are marked only when _newOnly is
        // false; rows already deleted are left as they are.
        if (value == ssNew)
            dropped.push_back(evex.StoredRecId(record));
        else if (value < ssDeleted && !_newOnly)
            marked.push_back(evex.StoredRecId(record));
    }
    if (dropped.empty() && marked.empty())
        return;
    // The filter may hide these operations, so it is lifted while they are reached, with controls
    // disabled until the end.
    evex.DisableControls();
    const qint64 current = evex.Bookmark();
    evex.SetFiltered(false);
    for (const qint64 id : dropped)
        if (evex.GotoBookmark(id))
            evex.Delete();
    for (const qint64 id : marked)
        if (evex.GotoBookmark(id) && evex.Edit()) {
            evex.SetFieldValue(c_Status, int(ssDeleted));
            evex.Post();
        }
    evex.SetFiltered(true);
    // The previously current row may have been one of the deleted ones, hence the validity check
    // before returning to it.
    if (evex.BookmarkValid(current))
        evex.GotoBookmark(current);
    evex.EnableControls();
}

bool TdmBase::AppendEvex()
{
    return Evex().CheckBrowseMode() && Evex().Append();
}

bool TdmBase::CloneEvex()
{
    return !Evex().IsEmpty() && TDBHelper::CloneRecord(Evex());
}

bool TdmBase::ModifyEvex()
{
    return !Evex().IsEmpty() && Evex().CheckBrowseMode() && Evex().Edit();
}

bool TdmBase::DeleteEvex()
{
    TMemTable& evex = Evex();
    if (evex.IsEmpty() || !evex.CheckBrowseMode())
        return false;
    // The event's UID is read before the row may be deleted; HAS_TRANSMISSION is recomputed even
    // when the delete or post failed.
    const QString eventUid = evex.FieldValue(c_EvUid).toString();
    bool done = false;
    if (evex.FieldValue(c_Status).toInt() == ssNew) {
        done = evex.Delete();
    } else if (evex.Edit()) {
        evex.SetFieldValue(c_Status, int(ssDeleted));
        done = evex.Post();
    }
    m_Evex->UpdateHasTransmission(eventUid);
    return done;
}

bool TdmBase::PostEvex(int _recordStatus)
{
    TMemTable& evex = Evex();
    if (!evex.Editing())
        return false;
    if (const std::optional<QString> refusal = CheckPendingEvex()) {
        m_LastRefusal = *refusal;
        Log(ltWarning, Sender(QStringLiteral("PostEvex")), *refusal);
        return false;
    }
    if (evex.FieldValue(c_Status).toInt() != ssNew)
        evex.SetFieldValue(c_Status, _recordStatus);
    // EV_UID is read before Post, and the event's HAS_TRANSMISSION is refreshed afterwards whether
    // or not the post succeeded.
    const QString eventUid = evex.FieldValue(c_EvUid).toString();
    const bool posted = evex.Post();
    m_Evex->UpdateHasTransmission(eventUid);
    return posted;
}

std::optional<QString> TdmBase::CheckPendingEvex() const
{
    const TMemTable& evex = Evex();
    if (!evex.Editing())
        return std::nullopt;
    if (evex.FieldValue(c_Name).toString().isEmpty())
        return Tr(Texts::NameIsRequired);
    // The clear command must encode to exactly the stored CMD; an empty display skips both command
    // checks.
    const QString display = evex.FieldValue(QStringLiteral("CMD.DISPLAY")).toString();
    if (!display.isEmpty()) {
        if (const std::optional<QString> refusal = CheckEvexCommandLength(display))
            return refusal;
        if (EncodeEvexCommand(display) != evex.FieldValue(QStringLiteral("CMD")).toString())
            return Tr(Texts::EvexCommandMalformed).arg(display);
    }
    // Only a transmission is held to one per event; other operation types pass here.
    if (evex.FieldValue(c_Type).toInt() != c_EvexTransmission)
        return std::nullopt;
    const QString eventUid = evex.FieldValue(c_EvUid).toString();
    const qint64 self = evex.State() == tsInsert ? 0 : evex.RecId();
    const int status = evex.FieldIndex(c_Status);
    const int type = evex.FieldIndex(c_Type);
    const int evUid = evex.FieldIndex(c_EvUid);
    bool wasTransmission = false;
    bool another = false;
    // For the row's own stored record only its former type is noted; any other live operation of
    // the same event that is a transmission counts as another, so adding a second transmission to
    // an event is refused while editing one that already was a transmission is not.
    for (int record = 0; record < evex.TotalRecordCount(); ++record) {
        if (evex.StoredRecId(record) == self) {
            wasTransmission = evex.StoredValue(record, type).toInt() == c_EvexTransmission;
            continue;
        }
        if (evex.StoredValue(record, status).toInt() < ssDeleted
            && evex.StoredValue(record, evUid).toString() == eventUid
            && evex.StoredValue(record, type).toInt() == c_EvexTransmission)
            another = true;
    }
    // A transmission that already was one keeps its place (two read from the module can still be
    // renamed); a new one, or a type turned into a transmission, may not be the second.
    return another && !wasTransmission ? std::optional<QString>(Tr(Texts::DuplicateWarning)) : std::nullopt;
}

void TdmBase::CancelEvex()
{
    Evex().Cancel();
}

bool TdmBase::IsUsedShema(const QString& _name) const
{
    if (_name.isEmpty())
        return false;
    // Every stored row, whatever the filter shows and whatever its status; the schema is read from
    // the command too, in case the derived column was never filled (a row loaded from a file).
    const TMemTable& evex = Evex();
    const int schema = evex.FieldIndex(QStringLiteral("SHEMA.DISPLAY"));
    const int type = evex.FieldIndex(QStringLiteral("TYPE"));
    const int display = evex.FieldIndex(QStringLiteral("CMD.DISPLAY"));
    const int cmd = evex.FieldIndex(QStringLiteral("CMD"));
    // Every stored row counts, whatever the filter shows or its status, and the schema is looked
    // for three ways: the derived SHEMA.DISPLAY column, the clear command text and the decoded
    // CMD.
    for (int record = 0; record < evex.TotalRecordCount(); ++record) {
        if (evex.StoredValue(record, schema).toString() == _name)
            return true;
        const int operationType = evex.StoredValue(record, type).toInt();
        if (EvexCommandShema(operationType, evex.StoredValue(record, display).toString()) == _name)
            return true;
        // A CMD that does not decode is skipped rather than refusing the row.
        const std::optional<QString> decoded = DecodeEvexCommand(evex.StoredValue(record, cmd).toString());
        if (decoded && EvexCommandShema(operationType, *decoded) == _name)
            return true;
    }
    // The row being edited counts as well: it is about to be stored.
    return evex.Editing()
        && EvexCommandShema(evex.FieldValue(QStringLiteral("TYPE")).toInt(),
               evex.FieldValue(QStringLiteral("CMD.DISPLAY")).toString())
        == _name;
}

QString TdmBase::GetEvexName(const QString& _uid) const
{
    const TMemTable& evex = Evex();
    const int uid = evex.FieldIndex(c_Uid);
    const int name = evex.FieldIndex(c_Name);
    // The first stored row with the UID wins, even one marked deleted.
    for (int record = 0; record < evex.TotalRecordCount(); ++record)
        if (evex.StoredValue(record, uid).toString() == _uid)
            return evex.StoredValue(record, name).toString();
    return QStringLiteral("?");
}

TEventParameters TdmBase::GetEventParameters(const QString& _uid) const
{
    const TMemTable& events = Events();
    const int uid = events.FieldIndex(c_Uid);
    // Only the rows the view shows are searched, because Reference takes a visible row index; an
    // event the filter hides yields the default parameters.
    for (int row = 0; row < events.RecordCount(); ++row)
        if (events.RowValue(row, uid).toString() == _uid)
            return { events.RowValue(row, events.FieldIndex(c_Name)).toString(),
                events.RowValue(row, events.FieldIndex(QStringLiteral("CTYPE"))).toString(), Reference(row) };
    return TEventParameters();
}

bool TdmBase::IsPairTaken(const TValidationArray& _array) const
{
    const TMemTable& events = Events();
    // A row being inserted is no row yet: every holder of its pair is another event.
    const qint64 recordNumber = events.State() == tsInsert ? 0 : events.RecId();
    // The same pair as CheckPendingEvent checks, the pair field with CTYPE, passed with the row's
    // own record id to exclude it.
    return _array.IsPairTaken(events.FieldValue(m_PairField).toString(),
        events.FieldValue(QStringLiteral("CTYPE")).toString(), recordNumber);
}

int TdmBase::CollectGarbage(const TMirroredTable& _table) const
{
    const TMemTable& table = _table.Table();
    const int uid = table.FieldIndex(c_Uid);
    QSet<QString> seen;
    int duplicates = 0;
    // The first row with a UID is kept as seen and each later one is counted; UIDs A, B, A, A give
    // 2, logged as rows 3 and 4, and rows with an empty UID repeat one another too.
    for (int record = 0; record < table.TotalRecordCount(); ++record) {
        const QString value = table.StoredValue(record, uid).toString();
        if (!seen.contains(value)) {
            seen.insert(value);
            continue;
        }
        ++duplicates;
        Log(ltError, Sender(QStringLiteral("CollectGarbage")),
            QStringLiteral("%1: UID %2 repeated (row %3)").arg(table.Name(), value).arg(record + 1));
    }
    return duplicates;
}

TdmBase::TLiveEvents TdmBase::LiveEvents() const
{
    TLiveEvents live;
    const TMemTable& events = Events();
    const int status = events.FieldIndex(c_Status);
    const int name = events.FieldIndex(c_Name);
    const int pair = events.FieldIndex(m_PairField);
    const int type = events.FieldIndex(c_CType);
    for (int record = 0; record < events.TotalRecordCount(); ++record) {
        // Deleted rows are left out, so a fill may reuse their names and pairs.
        if (events.StoredValue(record, status).toInt() >= ssDeleted)
            continue;
        live.Names.insert(events.StoredValue(record, name).toString());
        // The separator character keeps pair and type apart, so "ab" with "c" and "a" with "bc"
        // give different keys.
        live.Pairs.insert(PairKey(
            events.StoredValue(record, pair).toString(), events.StoredValue(record, type).toString()));
    }
    return live;
}

QString TdmBase::UniqueName(const QString& _name, std::set<QString>& _names)
{
    constexpr int width = 40;
    QString name = _name.left(width);
    // The suffix replaces the end of the name, not extends it: a taken 40-character name becomes
    // its first 38 characters plus " 2", then " 3", until no entry of _names holds it.
    for (int n = 2; _names.count(name) > 0; ++n) {
        const QString suffix = QStringLiteral(" %1").arg(n);
        name = _name.left(width - int(suffix.size())) + suffix;
    }
    _names.insert(name);
    return name;
}

void TdmBase::AppendDefaultEvent(
    const std::function<void(TMemTable& _events)>& _setEvent, const QString& _command)
{
    TMemTable& events = Events();
    TMemTable& evex = Evex();
    // If the event cannot be appended or posted, no operation is appended either.
    if (!events.Append())
        return;
    _setEvent(events);
    // STATUS and HAS_TRANSMISSION are set after _setEvent so the callback cannot override them;
    // the transmission appended next is why HAS_TRANSMISSION is true.
    events.SetFieldValue(c_Status, int(ssNew));
    events.SetFieldValue(QStringLiteral("HAS_TRANSMISSION"), true);
    if (!events.Post() || !evex.Append())
        return;
    // The new event is current, so the operation's new-record handler links it.
    evex.SetFieldValue(c_Name, QStringLiteral("DEFAULT"));
    evex.SetFieldValue(QStringLiteral("TYPE"), c_EvexTransmission);
    evex.SetFieldValue(QStringLiteral("CMD.DISPLAY"), _command);
    evex.SetFieldValue(c_Status, int(ssNew));
    // The operation's post result is not checked.
    evex.Post();
}
