/*
 * Sets up an input-event table (columns, new-row defaults and column rules) and derives the hidden
 * POSITION group from the input number. Every write to INID recomputes POSITION, including the 1
 * set for a new row, so a new event starts in the own-input group.
 */
#include "model/events/inputeventtable.h"

#include "common/memtable.h"
#include "model/events/eventcolumnrules.h"
#include "model/tables/dbhelper.h"

namespace {
// Group values of the events page: events of the module's own inputs, of the extension board.
constexpr int c_OwnInputEvent = 2;
constexpr int c_Ext24InputEvent = 3;
constexpr int c_OwnInputCount = 6;
} // namespace

TInputEventTable::TInputEventTable(
    const QString& _moduleTable, const QString& _memTableName, const QString& _refreshSender)
    : TEventTable(_moduleTable, _memTableName, QStringLiteral("uid"))
{
    TMemTable& table = Table();
    AddStatusColumn();
    table.AddField(QStringLiteral("INID"), ftInteger)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("NAME"), ftString, 40)->SetTag(c_TagModule);
    table.AddField(QStringLiteral("CTYPE"), ftString, 4)->SetTag(c_TagModule);
    AddIdentityColumns();
    table.AddField(QStringLiteral("POSITION"), ftInteger);
    table.FieldByName(QStringLiteral("INID"))->SetOnChange([](TMemField& _sender) {
        // Inputs 1 to 6 give 2 and higher numbers give 3. For example, INID 6 gives 2 and INID 7
        // gives 3.
        _sender.Table().SetFieldValue(QStringLiteral("POSITION"),
            _sender.AsInteger() <= c_OwnInputCount ? c_OwnInputEvent : c_Ext24InputEvent);
    });
    table.SetOnNewRecord([](TMemTable& _table) {
        TDBHelper::InitFieldsOnNewRecord(_table);
        _table.SetFieldValue(QStringLiteral("UID"), TDBHelper::GetNewGuidAsIdentifier());
        _table.SetFieldValue(QStringLiteral("INID"), 1);
        _table.SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("1"));
    });
    SetReadColumns(
        { QStringLiteral("INID"), QStringLiteral("NAME"), QStringLiteral("UID"), QStringLiteral("CTYPE") });
    SetRefreshSender(_refreshSender);
    SetColumnRule(QStringLiteral("NAME"), EventColumnRules::Name());
    SetColumnRule(
        QStringLiteral("CTYPE"), EventColumnRules::OneOf({ QStringLiteral("1"), QStringLiteral("3") }));
    // The range 1..30 covers the six own inputs and the 24 extension-board inputs.
    SetColumnRule(QStringLiteral("INID"), EventColumnRules::Range(1, MaxInputNumber));
    Init();
}
