/*
 * Sets up the service-event table: its columns, new-row defaults and the rules on NAME, CTYPE and
 * ETYPE. A change handler on ETYPE keeps CTYPE consistent with the error type.
 */
#include "model/events/serviceeventtable.h"

#include "common/memtable.h"
#include "model/events/errortypes.h"
#include "model/events/eventcolumnrules.h"
#include "model/tables/dbhelper.h"

namespace {
// The one error type whose event is always a recovery. The tool offers no such type, but the
// module may report one.
const QString c_Lds = QStringLiteral("LDS");
} // namespace

TServiceEventTable::TServiceEventTable(const QString& _refreshSender)
    : TEventTable(QStringLiteral("SRVEV"), QStringLiteral("mdServiceEvents"), QStringLiteral("uid"))
{
    TMemTable& table = Table();
    AddStatusColumn();
    table.AddField(QStringLiteral("NAME"), ftString, 40)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("CTYPE"), ftString, 4)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("ETYPE"), ftString, 10)->SetTag(c_TagModule);
    AddIdentityColumns();
    table.AddField(QStringLiteral("PROP"), ftString, 40)->SetTag(c_TagModule);
    table.FieldByName(QStringLiteral("ETYPE"))->SetOnChange([](TMemField& _sender) {
        const QString code = _sender.AsString();
        // LDS forces CTYPE "3", and any other type without a recovery forces "1". A recovering
        // type keeps its current CTYPE, so both event types remain possible for it.
        if (code == c_Lds)
            _sender.Table().SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("3"));
        else if (!TErrorTypes::IsRecovering(code))
            _sender.Table().SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("1"));
    });
    table.SetOnNewRecord([](TMemTable& _table) {
        TDBHelper::InitFieldsOnNewRecord(_table);
        // ETYPE is set before CTYPE, so the explicit "1" stands whatever the ETYPE handler
        // derived.
        _table.SetFieldValue(QStringLiteral("ETYPE"), QStringLiteral("NWA"));
        _table.SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("1"));
        _table.SetFieldValue(QStringLiteral("UID"), TDBHelper::GetNewGuidAsIdentifier());
    });
    SetReadColumns({ QStringLiteral("ETYPE"), QStringLiteral("NAME"), QStringLiteral("UID"),
        QStringLiteral("CTYPE"), QStringLiteral("PROP") });
    SetRefreshSender(_refreshSender);
    SetColumnRule(QStringLiteral("NAME"), EventColumnRules::Name());
    SetColumnRule(
        QStringLiteral("CTYPE"), EventColumnRules::OneOf({ QStringLiteral("1"), QStringLiteral("3") }));
    // LDS is added to the allowed codes so that a row read from the module with it passes the
    // rule.
    SetColumnRule(QStringLiteral("ETYPE"), EventColumnRules::OneOf(TErrorTypes::Codes() << c_Lds));
    Init();
}
