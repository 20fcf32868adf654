#include "model/events/dmbase.h"

#include "common/memtable.h"
#include "core/logger.h"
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
} // namespace

TdmBase::TdmBase(const QString& _moduleName, const QString& _operationName,
    std::unique_ptr<TEventTable> _events, const QString& _evexTable, const QString& _evexMemTable,
    const QString& _eventTypesMemTable, const QString& _pairField)
    : m_ModuleName(_moduleName)
    , m_PairField(_pairField)
    , m_Events(std::move(_events))
    , m_EventTypes(_eventTypesMemTable)
{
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
    const QString uid = events.FieldValue(c_Uid).toString();
    const bool isNew = events.FieldValue(c_Status).toInt() == ssNew;
    DropOperations(uid, false);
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
    if (events.FieldValue(c_Status).toInt() != ssNew)
        events.SetFieldValue(c_Status, _recordStatus);
    return events.Post();
}

void TdmBase::CancelEvent()
{
    TMemTable& events = Events();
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
    if (_eventUid.isEmpty() || !evex.Active() || !evex.CheckBrowseMode())
        return;
    const int status = evex.FieldIndex(c_Status);
    const int evUid = evex.FieldIndex(c_EvUid);
    std::vector<qint64> dropped;
    std::vector<qint64> marked;
    for (int record = 0; record < evex.TotalRecordCount(); ++record) {
        if (evex.StoredValue(record, evUid).toString() != _eventUid)
            continue;
        const int value = evex.StoredValue(record, status).toInt();
        if (value == ssNew)
            dropped.push_back(evex.StoredRecId(record));
        else if (value < ssDeleted && !_newOnly)
            marked.push_back(evex.StoredRecId(record));
    }
    if (dropped.empty() && marked.empty())
        return;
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
    if (evex.FieldValue(c_Status).toInt() != ssNew)
        evex.SetFieldValue(c_Status, _recordStatus);
    const QString eventUid = evex.FieldValue(c_EvUid).toString();
    const bool posted = evex.Post();
    m_Evex->UpdateHasTransmission(eventUid);
    return posted;
}

void TdmBase::CancelEvex()
{
    Evex().Cancel();
}

bool TdmBase::IsUsedShema(const QString& _name) const
{
    const TMemTable& evex = Evex();
    const int schema = evex.FieldIndex(QStringLiteral("SHEMA.DISPLAY"));
    for (int record = 0; record < evex.TotalRecordCount(); ++record)
        if (evex.StoredValue(record, schema).toString() == _name)
            return true;
    return false;
}

QString TdmBase::GetEvexName(const QString& _uid) const
{
    const TMemTable& evex = Evex();
    const int uid = evex.FieldIndex(c_Uid);
    const int name = evex.FieldIndex(c_Name);
    for (int record = 0; record < evex.TotalRecordCount(); ++record)
        if (evex.StoredValue(record, uid).toString() == _uid)
            return evex.StoredValue(record, name).toString();
    return QStringLiteral("?");
}

TEventParameters TdmBase::GetEventParameters(const QString& _uid) const
{
    const TMemTable& events = Events();
    const int uid = events.FieldIndex(c_Uid);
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
    return _array.IsPairTaken(events.FieldValue(m_PairField).toString(),
        events.FieldValue(QStringLiteral("CTYPE")).toString(), recordNumber);
}

int TdmBase::CollectGarbage(const TMirroredTable& _table) const
{
    const TMemTable& table = _table.Table();
    const int uid = table.FieldIndex(c_Uid);
    QSet<QString> seen;
    int duplicates = 0;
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

void TdmBase::AppendDefaultEvent(
    const std::function<void(TMemTable& _events)>& _setEvent, const QString& _command)
{
    TMemTable& events = Events();
    TMemTable& evex = Evex();
    if (!events.Append())
        return;
    _setEvent(events);
    events.SetFieldValue(c_Status, int(ssNew));
    events.SetFieldValue(QStringLiteral("HAS_TRANSMISSION"), true);
    if (!events.Post() || !evex.Append())
        return;
    // The new event is current, so the operation's new-record handler links it.
    evex.SetFieldValue(c_Name, QStringLiteral("DEFAULT"));
    evex.SetFieldValue(QStringLiteral("TYPE"), c_EvexTransmission);
    evex.SetFieldValue(QStringLiteral("CMD.DISPLAY"), _command);
    evex.SetFieldValue(c_Status, int(ssNew));
    evex.Post();
}
