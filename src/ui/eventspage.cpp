/*
 * Builds one events page for input, tamper or service events. It holds an events grid over the
 * model's event table and an operations grid over its operation table, with the add, clone, modify
 * and delete flows for both. Code columns are shown through the module's lookup tables, falling
 * back to the raw code. Each flow first asks the TdmBase model to open or remove a record and runs
 * the matching dialog only when that succeeds. Both dialogs are created once in the constructor
 * and reused on every run.
 */
#include "ui/eventspage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/dmbase.h"
#include "model/events/dmserviceevents.h"
#include "model/events/evextable.h"
#include "model/inputs/inputs.h"
#include "ui/frmeventdlg.h"
#include "ui/frmevexdlg.h"
#include "ui/frmmessagedlg.h"
#include "ui/pagetables.h"
#include "ui/tablegrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The caption a lookup gives a value, else the value itself.
QString LookupCaption(const TMemTable& _lookup, const QString& _keyField, const QString& _value)
{
    // The value comes back unchanged for an inactive lookup, a lookup missing the key or CAPTION
    // field, or a value with no matching row. Otherwise the first matching row wins.
    if (!_lookup.Active())
        return _value;
    const int key = _lookup.FieldIndex(_keyField);
    const int caption = _lookup.FieldIndex(QStringLiteral("CAPTION"));
    for (int row = 0; key >= 0 && caption >= 0 && row < _lookup.RecordCount(); ++row)
        if (_lookup.RowDisplayText(row, key) == _value)
            return _lookup.RowDisplayText(row, caption);
    return _value;
}

// A bold label scaled from the default font size: 1.3 for the page title, 1.0 for the operations
// heading.
QLabel* Heading(QWidget* _parent, double _scale)
{
    auto* label = new QLabel(_parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * _scale);
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TEventsPage::TEventsPage(TEventKind _kind, TdmBase& _events, TPageTables& _tables,
    TPropertyValueLists& _valueLists, QWidget* _parent)
    : QWidget(_parent)
    , m_Kind(_kind)
    , m_Events(_events)
{
    // For service events the model must be a TdmServiceEvents. The other kinds get no error types,
    // and service events get no inputs.
    TErrorTypes* errorTypes
        = _kind == ekService ? &static_cast<TdmServiceEvents&>(_events).ErrorTypes() : nullptr;
    TInputs* inputs = _kind == ekService ? nullptr : &_tables.Inputs();
    // Both dialogs are children of the page and are kept for its lifetime, so each later flow
    // reuses them.
    m_Dialog = new TfrmEventDlg(_kind, _events, _tables.Names(), inputs, errorTypes, this);
    m_EvexDialog = new TfrmEvexDlg(_kind, _events,
        { &_tables.Shemas(), &_tables.InputLookups(), inputs, errorTypes, &_valueLists, &_tables.CidList() },
        this);

    TMemTable& eventTypes = _events.EventTypes().Table();
    // Shared by both column layouts: CTYPE is shown as the event types' CAPTION matched on ID.
    const auto typeCaption = [&eventTypes](const TMemTable& _table, int _row) {
        return LookupCaption(eventTypes, QStringLiteral("ID"),
            _table.RowDisplayText(_row, _table.FieldIndex(QStringLiteral("CTYPE"))));
    };
    std::vector<TTableGrid::TColumn> columns;
    if (_kind == ekService) {
        columns = {
            { QStringLiteral("NAME"), &Texts::LabelName },
            { QStringLiteral("ETYPE"), &Texts::LabelErrorType, {},
                [errorTypes](const TMemTable& _table, int _row) {
                    const QString code
                        = _table.RowDisplayText(_row, _table.FieldIndex(QStringLiteral("ETYPE")));
                    const auto type = errorTypes->Find(code);
                    // An unknown error code is shown as the code itself.
                    return type ? type->Caption : code;
                } },
            { QStringLiteral("CTYPE"), &Texts::LabelEventType, {}, typeCaption },
        };
    } else {
        TMemTable& positions = _tables.InputLookups().InputPositions();
        columns = {
            // Module inputs come before the expansion board's: the events sort by input.
            { QStringLiteral("POSITION"), &Texts::LabelGroup, {},
                [&positions](const TMemTable& _table, int _row) {
                    const QString caption = LookupCaption(positions, QStringLiteral("VALUE"),
                        _table.RowDisplayText(_row, _table.FieldIndex(QStringLiteral("POSITION"))));
                    // Only the text after the first colon is kept, trimmed, so "A: B" shows "B"; a
                    // caption without a colon stays whole.
                    return caption.contains(u':') ? caption.section(u':', 1).trimmed() : caption;
                },
                QStringLiteral("INID") },
            { QStringLiteral("INID"), &Texts::LabelInput, {},
                [inputs](const TMemTable& _table, int _row) {
                    const int index
                        = _table.RowValue(_row, _table.FieldIndex(QStringLiteral("INID"))).toInt();
                    // Shows the input number and its name, e.g. "3 - " followed by the name
                    // GetInputParameters gives input 3.
                    return QStringLiteral("%1 - %2").arg(index).arg(inputs->GetInputParameters(index).Name);
                } },
            { QStringLiteral("NAME"), &Texts::LabelName },
            { QStringLiteral("CTYPE"), &Texts::LabelEventType, {}, typeCaption },
        };
    }
    m_Grid = new TTableGrid(_events.EventTable().Table(), std::move(columns), this);
    m_Grid->setObjectName(QStringLiteral("EventsGrid"));
    // The first column is POSITION for input and tamper events and NAME for service events.
    m_Grid->sortByColumn(0, Qt::AscendingOrder);

    TMemTable& evexTypes = _tables.InputLookups().EvexTodoTypes();
    std::vector<TTableGrid::TColumn> evexColumns {
        { QStringLiteral("NAME"), &Texts::LabelName },
        { QStringLiteral("TYPE"), &Texts::LabelOperationType, {},
            [&evexTypes](const TMemTable& _table, int _row) {
                const QString type = _table.RowDisplayText(_row, _table.FieldIndex(QStringLiteral("TYPE")));
                // The SMS type is matched by its number as text and gets its own caption instead
                // of the lookup's.
                return type == QString::number(c_EvexSms)
                    ? Tr(Texts::OperationSms)
                    : LookupCaption(evexTypes, QStringLiteral("VALUE"), type);
            } },
        { QStringLiteral("CMD.DISPLAY"), &Texts::LabelCommand },
    };
    m_EvexGrid = new TTableGrid(_events.OperationTable().Table(), std::move(evexColumns), this);
    m_EvexGrid->setObjectName(QStringLiteral("EvexGrid"));

    connect(m_Grid, &TTableGrid::RowActivated, this, &TEventsPage::ModifyRequested);
    connect(m_EvexGrid, &TTableGrid::RowActivated, this, &TEventsPage::ModifyEvexRequested);
    // Any insert, removal, reset or current-row change in either table emits RowsChanged, so
    // listeners can refresh which actions apply.
    for (TMemTable* table : { &_events.EventTable().Table(), &_events.OperationTable().Table() }) {
        connect(table, &TMemTable::RowInserted, this, &TEventsPage::RowsChanged);
        connect(table, &TMemTable::RowRemoved, this, &TEventsPage::RowsChanged);
        connect(table, &TMemTable::TableReset, this, &TEventsPage::RowsChanged);
        connect(table, &TMemTable::CurrentChanged, this, &TEventsPage::RowsChanged);
    }

    auto* title = Heading(this, 1.3);
    m_Captions.Add(title, *EventKindTexts(_kind).Page);
    auto* evexTitle = Heading(this, 1.0);
    m_Captions.Add(evexTitle, Texts::LabelOperations);
    auto* lower = new QWidget(this);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(evexTitle);
    lowerLayout->addWidget(m_EvexGrid, 1);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(m_Grid);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(splitter, 1);
}

bool TEventsPage::HasRows() const
{
    return m_Grid->RowCount() > 0;
}

bool TEventsPage::HasEvexRows() const
{
    return m_EvexGrid->RowCount() > 0;
}

bool TEventsPage::RunDialog(TEditState _state)
{
    // The edit state is set before the dialog is shown; only OK counts as success.
    m_Dialog->SetEditState(_state);
    return m_Dialog->ShowModal(window()) == mrOk;
}

bool TEventsPage::RunEvexDialog(TEditState _state)
{
    m_EvexDialog->SetEditState(_state);
    return m_EvexDialog->ShowModal(window()) == mrOk;
}

bool TEventsPage::AppendEvent()
{
    // The dialog's validation array is filled from the model before each add, clone or modify
    // opens a record.
    m_Events.FillValidationArray(m_Dialog->ValidationArray());
    // Short-circuit: the dialog runs only when the model has opened the new record.
    return m_Events.AppendEvents() && RunDialog(esAppend);
}

bool TEventsPage::CloneEvent()
{
    m_Events.FillValidationArray(m_Dialog->ValidationArray());
    return m_Events.CloneEvent() && RunDialog(esClone);
}

bool TEventsPage::ModifyEvent()
{
    m_Events.FillValidationArray(m_Dialog->ValidationArray());
    return m_Events.ModifyEvent() && RunDialog(esModify);
}

bool TEventsPage::DeleteEvent()
{
    // With no rows nothing is asked. Any answer but Yes leaves the event in place and returns
    // false.
    if (!HasRows() || ShowQuestion(window(), Tr(*EventKindTexts(m_Kind).DeleteQuestion)) != mrYes)
        return false;
    return m_Events.DeleteEvent();
}

bool TEventsPage::AppendEvex()
{
    // An operation can be added only while the events grid has a row.
    return HasRows() && m_Events.AppendEvex() && RunEvexDialog(esAppend);
}

bool TEventsPage::CloneEvex()
{
    // Cloning and modifying need a row in the operations grid.
    return HasEvexRows() && m_Events.CloneEvex() && RunEvexDialog(esClone);
}

bool TEventsPage::ModifyEvex()
{
    return HasEvexRows() && m_Events.ModifyEvex() && RunEvexDialog(esModify);
}

bool TEventsPage::DeleteEvex()
{
    if (!HasEvexRows() || ShowQuestion(window(), Tr(Texts::DeleteEvexQuestion)) != mrYes)
        return false;
    return m_Events.DeleteEvex();
}

void TEventsPage::Entered()
{
    // Entering the page puts the keyboard focus on the events grid.
    m_Grid->setFocus();
}

void TEventsPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
    m_EvexGrid->Localize();
    // The dialogs are localized too, even while hidden, so they open in the current language.
    m_Dialog->Localize();
    m_EvexDialog->Localize();
}
