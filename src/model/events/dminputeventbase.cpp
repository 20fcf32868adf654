/*
 * Builds and keeps the events that point at an input of the owner's input table, for both the
 * input and the tamper modules. The constructor plugs an input event table into TdmBase and
 * registers FillEvents(false) as the default fill. FillEvents walks the input table and adds an
 * alarm and a recovery event for each input, unless a live event already holds that input/type
 * pair. RemoveExtensionEvents deletes the events of extension inputs. Reference and the validation
 * array look up INID in the same input table.
 */
#include "model/events/dminputeventbase.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/inputeventtable.h"
#include "model/events/validationarray.h"

#include <QStringList>

namespace {
// The first input of the extension board.
constexpr int c_FirstExtensionInput = 7;
} // namespace

// The refresh label is built from the names, so the tamper module gets "RefreshTamEvents
// (dmTamEvents)". INID is passed as the field that ties an event to its input.
TdmInputEventBase::TdmInputEventBase(
    const TNames& _names, TMemTable& _inputs, const TLocalizedText& _alarm, const QString& _contactIdCode)
    : TdmBase(_names.Module, _names.Operation,
        std::make_unique<TInputEventTable>(_names.EventTable, _names.EventMemTable,
            QStringLiteral("Refresh%1 (%2)").arg(_names.Operation, _names.Module)),
        _names.EvexTable, _names.EvexMemTable, _names.EventTypesMemTable, QStringLiteral("INID"))
    , m_Inputs(_inputs)
    , m_Alarm(_alarm)
    , m_ContactIdCode(_contactIdCode)
{
    // The default fill covers all inputs, not just the extension board.
    SetDefaultFill([this] { FillEvents(false); });
}

// A linear scan returns the name of the first row whose INDEX matches. If no row matches, or the
// input table is empty, the result is "?".
QString TdmInputEventBase::InputName(int _index) const
{
    const int index = m_Inputs.FieldIndex(QStringLiteral("INDEX"));
    const int name = m_Inputs.FieldIndex(QStringLiteral("NAME"));
    for (int row = 0; row < m_Inputs.RecordCount(); ++row)
        if (m_Inputs.RowValue(row, index).toInt() == _index)
            return m_Inputs.RowValue(row, name).toString();
    return QStringLiteral("?");
}

QString TdmInputEventBase::Reference(int _row) const
{
    return InputName(Events().RowValue(_row, Events().FieldIndex(QStringLiteral("INID"))).toInt());
}

void TdmInputEventBase::FillEvents(bool _extensionOnly)
{
    TMemTable& events = Events();
    TMemTable& evex = Evex();
    // The method does nothing unless both tables can be put in browse mode and the input table is
    // open. Without that, appends could land on a record still being edited.
    if (!events.CheckBrowseMode() || !evex.CheckBrowseMode() || !m_Inputs.Active())
        return;
    events.DisableControls();
    evex.DisableControls();
    const int indexField = m_Inputs.FieldIndex(QStringLiteral("INDEX"));
    const int nameField = m_Inputs.FieldIndex(QStringLiteral("NAME"));
    const QString command = QStringLiteral("rep,DEFAULT,") + m_ContactIdCode;
    // The board may be switched on again over events it left: a pair a live event holds keeps that
    // event, and a default never takes a name in use.
    TLiveEvents live = LiveEvents();
    for (int row = 0; row < m_Inputs.RecordCount(); ++row) {
        const int index = m_Inputs.RowValue(row, indexField).toInt();
        // With _extensionOnly set, inputs 0 to 6 are skipped, so switching the extension board
        // back on adds defaults only for inputs 7 and up.
        if (_extensionOnly && index < c_FirstExtensionInput)
            continue;
        const QString name = m_Inputs.RowValue(row, nameField).toString();
        const struct
        {
            const TLocalizedText& Text;
            const char* Type;
        } pairs[] = { { m_Alarm, "1" }, { Texts::Recovery, "3" } };
        for (const auto& pair : pairs) {
            const QString type = QString::fromLatin1(pair.Type);
            // insert returns false when the input/type pair is already taken, and the pair is then
            // skipped. A successful insert also reserves the pair, so a later pass cannot add it
            // twice.
            if (!live.Pairs.insert(PairKey(QString::number(index), type)).second)
                continue;
            // The name is the input's name, a blank and the localized type text, passed through
            // UniqueName against the names already in use.
            const QString eventName = UniqueName(name + u' ' + Tr(pair.Text), live.Names);
            AppendDefaultEvent(
                [&](TMemTable& _events) {
                    _events.SetFieldValue(QStringLiteral("NAME"), eventName);
                    _events.SetFieldValue(QStringLiteral("INID"), index);
                    _events.SetFieldValue(QStringLiteral("CTYPE"), type);
                },
                command);
        }
    }
    evex.EnableControls();
    events.EnableControls();
}

int TdmInputEventBase::RemoveExtensionEvents()
{
    TMemTable& events = Events();
    if (!events.Active() || !events.CheckBrowseMode())
        return 0;
    const int inid = events.FieldIndex(QStringLiteral("INID"));
    const int uid = events.FieldIndex(QStringLiteral("UID"));
    QStringList uids;
    // UIDs are collected before anything is deleted, because each deletion changes which row a
    // number points at.
    for (int row = 0; row < events.RecordCount(); ++row)
        if (events.RowValue(row, inid).toInt() >= c_FirstExtensionInput)
            uids << events.RowValue(row, uid).toString();
    int removed = 0;
    events.DisableControls();
    // An event counts as removed only if Locate finds its UID and DeleteEvent reports success. A
    // failed deletion is skipped and does not stop the rest.
    for (const QString& eventUid : uids)
        if (events.Locate(QStringLiteral("UID"), eventUid) && DeleteEvent())
            ++removed;
    // The cursor is returned to the first record, because the last Locate left it on a deleted
    // row's neighbour.
    events.First();
    events.EnableControls();
    return removed;
}

void TdmInputEventBase::FillValidationArray(TValidationArray& _array)
{
    _array.FillFromInputs(m_Inputs, Events());
}
