/*
 * Keeps the service events, where each event names an error type instead of an input. The
 * constructor fills the error-type lookup and registers FillEvents as the default fill. FillEvents
 * adds the missing default events for each error type: an alarm, and a recovery only for types
 * that recover. Reference and the validation array resolve ETYPE through the same lookup.
 */
#include "model/events/dmserviceevents.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/serviceeventtable.h"
#include "model/events/validationarray.h"

namespace {
const QString c_Lds = QStringLiteral("LDS");
} // namespace

TdmServiceEvents::TdmServiceEvents()
    : TdmBase(QStringLiteral("dmServiceEvents"), QStringLiteral("ServiceEvents"),
        std::make_unique<TServiceEventTable>(QStringLiteral("RefreshServiceEvents (dmServiceEvents)")),
        QStringLiteral("SRVEVEX"), QStringLiteral("mdServiceEventsEvex"),
        QStringLiteral("mdServiceEventTypes"), QStringLiteral("ETYPE"))
{
    // The error types are filled here so that a default fill or a Reference call works before any
    // explicit InitErrorTypes.
    m_ErrorTypes.Init();
    SetPairTakenText(Texts::ServiceEventIsNotUnique);
    SetDefaultFill([this] { FillEvents(false); });
}

QString TdmServiceEvents::Reference(int _row) const
{
    // Find rebuilds the full type list on each call. An ETYPE with no matching code gives "?".
    const std::optional<TErrorType> type
        = m_ErrorTypes.Find(Events().RowValue(_row, Events().FieldIndex(QStringLiteral("ETYPE"))).toString());
    return type ? type->Caption : QStringLiteral("?");
}

void TdmServiceEvents::FillEvents(bool /*_extensionOnly*/)
{
    TMemTable& events = Events();
    TMemTable& evex = Evex();
    // If either table cannot return to browse mode, the method does nothing.
    if (!events.CheckBrowseMode() || !evex.CheckBrowseMode())
        return;
    events.DisableControls();
    evex.DisableControls();
    // Only what is missing: an event that holds a pair already stays the only one.
    TLiveEvents live = LiveEvents();
    for (const TErrorType& type : m_ErrorTypes.Types()) {
        if (type.Code == c_Lds)
            continue;
        // The command carries the type's own defaults; for GSMA it becomes
        // "rep,DEFAULT,351,01,000".
        const QString command
            = QStringLiteral("rep,DEFAULT,%1,%2,%3").arg(type.Cid, type.Partition, type.Zone);
        const auto append = [&](const TLocalizedText& _text, const char* _eventType) {
            // A pair already held by a live event, or added earlier in this loop, is skipped, so
            // each code/type pair ends up with at most one event.
            if (!live.Pairs.insert(PairKey(type.Code, QString::fromLatin1(_eventType))).second)
                return;
            const QString name = UniqueName(type.Caption + u' ' + Tr(_text), live.Names);
            AppendDefaultEvent(
                [&](TMemTable& _events) {
                    _events.SetFieldValue(QStringLiteral("NAME"), name);
                    // ETYPE first: its handler would otherwise put the type back.
                    _events.SetFieldValue(QStringLiteral("ETYPE"), type.Code);
                    _events.SetFieldValue(QStringLiteral("CTYPE"), QString::fromLatin1(_eventType));
                },
                command);
        };
        append(Texts::Alarm, "1");
        // TST is not a recovering type, so it gets only its alarm. The other six types each get
        // two events.
        if (TErrorTypes::IsRecovering(type.Code))
            append(Texts::Recovery, "3");
    }
    evex.EnableControls();
    events.EnableControls();
}

void TdmServiceEvents::FillValidationArray(TValidationArray& _array)
{
    QStringList codes;
    for (const TErrorType& type : m_ErrorTypes.Types())
        codes << type.Code;
    _array.FillFromCodes(codes, Events());
}
