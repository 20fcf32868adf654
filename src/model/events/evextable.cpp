/*
 * Builds the operation table that sits under an event table and keeps three couplings in step. The
 * stored CMD (Base64) and the clear CMD.DISPLAY rewrite each other through field change handlers,
 * and SHEMA.DISPLAY is recomputed whenever either of them or TYPE changes. The shared flag
 * m_OnEncrypting stops one handler's write from running the other handler back. Rows are filtered
 * to the focused event, which is re-read on every CurrentChanged of the event table. Transmission
 * bookkeeping scans all stored rows past that filter and writes HAS_TRANSMISSION into the event
 * table, for one event through UpdateHasTransmission or for every event after a read in
 * AfterStore.
 */
#include "model/events/evextable.h"

#include "common/memtable.h"
#include "model/events/eventcolumnrules.h"
#include "model/events/evexcommand.h"
#include "model/tables/dbhelper.h"

#include <QSet>

namespace {

const QString c_Status = QStringLiteral("STATUS");
const QString c_Uid = QStringLiteral("UID");
const QString c_Cmd = QStringLiteral("CMD");
const QString c_CmdDisplay = QStringLiteral("CMD.DISPLAY");
const QString c_Type = QStringLiteral("TYPE");
const QString c_EvUid = QStringLiteral("EV_UID");
const QString c_ShemaDisplay = QStringLiteral("SHEMA.DISPLAY");
const QString c_HasTransmission = QStringLiteral("HAS_TRANSMISSION");

} // namespace

TEvexTable::TEvexTable(const QString& _moduleTable, const QString& _memTableName,
    const QString& _refreshSender, TMemTable& _events)
    : TMirroredTable(_moduleTable, _memTableName, QStringLiteral("uid"))
    , m_Events(_events)
{
    TMemTable& table = Table();
    table.AddField(c_Status, ftInteger);
    table.AddField(c_Uid, ftString, 12)->SetTag(c_TagIdentifier);
    // The width 300 equals EvexLimits::CommandLength, and CMD.DISPLAY's 150 equals DisplayLength.
    // OnCmdDisplayChange reads this width back, so it decides which encoded commands are kept.
    table.AddField(c_Cmd, ftString, 300)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("NAME"), ftString, 20)->SetTag(c_TagModule);
    table.AddField(c_CmdDisplay, ftString, 150);
    table.AddField(c_Type, ftInteger)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("IF"), ftInteger)->SetTag(c_TagModule);
    table.AddField(c_EvUid, ftString, 12)->SetTag(c_TagModule);
    table.AddField(c_ShemaDisplay, ftString, 50);
    table.FieldByName(c_Cmd)->SetOnChange([this](TMemField& _sender) { OnCmdChange(_sender); });
    table.FieldByName(c_CmdDisplay)->SetOnChange([this](TMemField& _sender) { OnCmdDisplayChange(_sender); });
    // A type chosen after the command still names (or stops naming) the schema.
    table.FieldByName(c_Type)->SetOnChange([this](TMemField&) {
        // The flag is held by the CMD handlers, which recompute the schema themselves, and by the
        // generic new-record initialization. The TYPE set after that initialization runs with the
        // flag released and so does recompute it.
        if (m_OnEncrypting)
            return;
        m_OnEncrypting = true;
        UpdateShemaDisplay();
        m_OnEncrypting = false;
    });
    table.SetOnNewRecord([this](TMemTable& _table) {
        // Any defaults the generic initialization writes to CMD, CMD.DISPLAY or TYPE must not run
        // the coupling handlers before the row has its UID and event.
        m_OnEncrypting = true;
        TDBHelper::InitFieldsOnNewRecord(_table);
        m_OnEncrypting = false;
        _table.SetFieldValue(c_Uid, TDBHelper::GetNewGuidAsIdentifier());
        // The focused event, or the one being inserted (a clone takes its operations along).
        _table.SetFieldValue(c_EvUid, m_Events.FieldValue(c_Uid).toString());
        // An event that already has a transmission gets a relay operation by default, and any
        // other event gets a transmission. This keeps a new row from starting as a second
        // transmission.
        _table.SetFieldValue(c_Type,
            m_Events.FieldValue(c_HasTransmission).toBool() ? c_EvexRelayControl : c_EvexTransmission);
    });
    // Sorting by EV_UID keeps the operations of one event together when the filter is lifted.
    table.SetSortField(c_EvUid);
    SetReadColumns({ c_Uid, QStringLiteral("NAME"), c_EvUid, c_Type, QStringLiteral("IF"), c_Cmd });
    SetRefreshSender(_refreshSender);
    SetColumnRule(QStringLiteral("NAME"), EventColumnRules::Name());
    SetColumnRule(c_Type,
        EventColumnRules::OneOf({ QString::number(c_EvexRelayControl), QString::number(c_EvexTransmission),
            QString::number(c_EvexSms) }));
    QObject::connect(&m_Events, &TMemTable::CurrentChanged, &table, [this] { FollowMaster(); });
    Init();
}

bool TEvexTable::RowVisible(const TMemTable& _table) const
{
    // Rows whose status is above ssModified stay stored but are hidden. So are the rows of every
    // event other than m_MasterUid.
    return _table.FieldValue(c_Status).toInt() <= ssModified
        && _table.FieldValue(c_EvUid).toString() == m_MasterUid;
}

void TEvexTable::FollowMaster()
{
    // RowVisible compares against this copy, so it must be refreshed before Refilter.
    m_MasterUid = m_Events.FieldValue(c_Uid).toString();
    Refilter();
}

void TEvexTable::OnCmdChange(TMemField& _sender)
{
    if (m_OnEncrypting)
        return;
    m_OnEncrypting = true;
    // A CMD that is not Base64 of UTF-8 clears CMD.DISPLAY rather than leaving the previous text.
    Table().SetFieldValue(c_CmdDisplay, DecodeEvexCommand(_sender.AsString()).value_or(QString()));
    UpdateShemaDisplay();
    m_OnEncrypting = false;
}

void TEvexTable::OnCmdDisplayChange(TMemField& _sender)
{
    if (m_OnEncrypting)
        return;
    m_OnEncrypting = true;
    const QString encoded = EncodeEvexCommand(_sender.AsString());
    // A command cut to the column would no longer decode: rather none, which Post then refuses.
    const int width = Table().FieldByName(c_Cmd)->Size();
    // Base64 of n bytes takes 4*ceil(n/3) characters. A 225-byte display gives 300 characters and
    // is kept, while 226 bytes give 304 characters and CMD is emptied.
    Table().SetFieldValue(c_Cmd, encoded.size() <= width ? encoded : QString());
    UpdateShemaDisplay();
    m_OnEncrypting = false;
}

void TEvexTable::UpdateShemaDisplay()
{
    TMemTable& table = Table();
    // The schema depends on TYPE and CMD.DISPLAY together, so every handler that changes either of
    // them calls this.
    table.SetFieldValue(c_ShemaDisplay,
        EvexCommandShema(table.FieldValue(c_Type).toInt(), table.FieldValue(c_CmdDisplay).toString()));
}

QSet<QString> TEvexTable::EventsWithLiveTransmission() const
{
    QSet<QString> events;
    const TMemTable& table = Table();
    const int status = table.FieldIndex(c_Status);
    const int type = table.FieldIndex(c_Type);
    const int evUid = table.FieldIndex(c_EvUid);
    // TotalRecordCount and StoredValue reach every stored row, including other events' operations
    // hidden by the filter. A row counts while its status is below ssDeleted.
    for (int record = 0; record < table.TotalRecordCount(); ++record)
        if (table.StoredValue(record, status).toInt() < ssDeleted
            && table.StoredValue(record, type).toInt() == c_EvexTransmission)
            events.insert(table.StoredValue(record, evUid).toString());
    return events;
}

bool TEvexTable::HasLiveTransmission(const QString& _eventUid) const
{
    return EventsWithLiveTransmission().contains(_eventUid);
}

void TEvexTable::UpdateHasTransmission(const QString& _eventUid)
{
    SetHasTransmission(_eventUid, HasLiveTransmission(_eventUid));
}

void TEvexTable::SetHasTransmission(const QString& _eventUid, bool _value)
{
    TMemTable& events = m_Events;
    // An inactive event table or an empty UID leaves everything unchanged.
    if (!events.Active() || _eventUid.isEmpty())
        return;
    // An event in edit takes the flag into its pending edit, and posting it stays with whoever
    // started that edit.
    if (events.Editing() && events.FieldValue(c_Uid).toString() == _eventUid) {
        events.SetFieldValue(c_HasTransmission, _value);
        return;
    }
    if (!events.CheckBrowseMode())
        return;
    const auto setFlag = [&] {
        // Only a changed value opens an edit, so an unchanged flag causes no post.
        if (events.FieldValue(c_HasTransmission).toBool() != _value && events.Edit()) {
            events.SetFieldValue(c_HasTransmission, _value);
            events.Post();
        }
    };
    if (!events.IsEmpty() && events.FieldValue(c_Uid).toString() == _eventUid) {
        setFlag();
        return;
    }
    // Another event: found among every row, then the focus goes back where it was.
    events.DisableControls();
    const qint64 current = events.Bookmark();
    const bool filtered = events.Filtered();
    // The filter is lifted because the event sought may be hidden by it.
    events.SetFiltered(false);
    if (events.Locate(c_Uid, _eventUid))
        setFlag();
    events.SetFiltered(filtered);
    // If the bookmarked row is no longer valid, the cursor stays where Locate left it.
    if (events.BookmarkValid(current))
        events.GotoBookmark(current);
    events.EnableControls();
}

void TEvexTable::AfterStore()
{
    // Computed once before the loop, because editing events does not touch the operation rows.
    const QSet<QString> withTransmission = EventsWithLiveTransmission();
    TMemTable& events = m_Events;
    if (!events.Active() || !events.CheckBrowseMode())
        return;
    events.DisableControls();
    const bool filtered = events.Filtered();
    events.SetFiltered(false);
    for (events.First(); !events.Eof(); events.Next()) {
        const bool value = withTransmission.contains(events.FieldValue(c_Uid).toString());
        if (events.FieldValue(c_HasTransmission).toBool() != value && events.Edit()) {
            events.SetFieldValue(c_HasTransmission, value);
            events.Post();
        }
    }
    events.SetFiltered(filtered);
    // The cursor ends on the first event, not on the one focused before the read.
    events.First();
    events.EnableControls();
}
