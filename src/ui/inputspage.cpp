/*
 * Shows the module's inputs in a table grid and opens the input dialog to modify the selected one.
 * Plain columns show their fields as they are; the polarity and end-of-line columns turn a code
 * into a caption through a lookup table, and the two sensitivity columns join the displayed value
 * with its unit's name. The grid's row activation is passed on as ModifyRequested, and the window
 * then calls ModifyInput.
 */
#include "ui/inputspage.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/inputs/inputs.h"
#include "model/properties/propertyvaluelists.h"
#include "ui/tablegrid.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The caption a lookup gives a value, else the value itself.
QString LookupCaption(
    TMemTable* _lookup, const QString& _keyField, const QString& _captionField, const QString& _value)
{
    // The value itself comes back when there is no active lookup, when either field is missing
    // (the loop then never runs) or when no row matches; otherwise the first matching row's
    // caption wins.
    if (!_lookup || !_lookup->Active())
        return _value;
    const int key = _lookup->FieldIndex(_keyField);
    const int caption = _lookup->FieldIndex(_captionField);
    for (int row = 0; key >= 0 && caption >= 0 && row < _lookup->RecordCount(); ++row)
        if (_lookup->RowDisplayText(row, key) == _value)
            return _lookup->RowDisplayText(row, caption);
    return _value;
}

} // namespace

TInputsPage::TInputsPage(
    TInputs& _inputs, TPropertyValueLists& _valueLists, const TInputDlgLookups& _lookups, QWidget* _parent)
    : QWidget(_parent)
    , m_Inputs(_inputs)
    , m_Grid(nullptr)
    , m_Dialog(new TfrmInputDlg(_inputs, _lookups, this))
{
    const auto sensitivity = [&_valueLists](const char* _quantity) {
        const QString key = QLatin1String(_quantity);
        // The field names are copied into the returned function, which the grid calls later; the
        // value lists are held by reference. If ISEN.DISPLAY shows 5 and the unit in ISEN.ME is
        // named s, the cell reads "5 s"; a unit without a name leaves "5".
        return [&_valueLists, key](const TMemTable& _table, int _row) {
            const QString shown
                = _table.RowDisplayText(_row, _table.FieldIndex(key + QStringLiteral(".DISPLAY")));
            const int unit = _table.RowValue(_row, _table.FieldIndex(key + QStringLiteral(".ME"))).toInt();
            const QString name = _valueLists.GetMeName(unit);
            return name.isEmpty() ? shown : shown + u' ' + name;
        };
    };
    const auto caption = [](TMemTable* _lookup, const QString& _keyField, const QString& _field) {
        // Each lookup is searched by its own key field, ID for polarities and VALUE for enable,
        // and gives its CAPTION field.
        return [_lookup, _keyField, _field](const TMemTable& _table, int _row) {
            return LookupCaption(_lookup, _keyField, QStringLiteral("CAPTION"),
                _table.RowDisplayText(_row, _table.FieldIndex(_field)));
        };
    };
    std::vector<TTableGrid::TColumn> columns {
        { QStringLiteral("XID"), &Texts::LabelInputId, {}, {}, QStringLiteral("INDEX") },
        { QStringLiteral("NAME"), &Texts::LabelName },
        { QStringLiteral("PART"), &Texts::LabelPartition },
        { QStringLiteral("ZONE"), &Texts::LabelZone },
        { QStringLiteral("POL"), &Texts::LabelPolarity, {},
            caption(_lookups.Polarities, QStringLiteral("ID"), QStringLiteral("POL")) },
        { QStringLiteral("EOL"), &Texts::LabelEol, {},
            caption(_lookups.Enable, QStringLiteral("VALUE"), QStringLiteral("EOL")) },
        { QStringLiteral("ISEN"), &Texts::LabelSensitivity, {}, sensitivity("ISEN") },
        { QStringLiteral("OSEN"), &Texts::LabelRestoreSensitivity, {}, sensitivity("OSEN") },
    };
    m_Grid = new TTableGrid(_inputs.Table(), std::move(columns), this);
    m_Grid->setObjectName(QStringLiteral("InputsGrid"));
    connect(m_Grid, &TTableGrid::RowActivated, this, &TInputsPage::ModifyRequested);

    auto* title = new QLabel(this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    title->setFont(font);
    m_Captions.Add(title, Texts::PageInputs);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(m_Grid, 1);
}

bool TInputsPage::HasRows() const
{
    return m_Grid->RowCount() > 0;
}

bool TInputsPage::ModifyInput()
{
    // When the inputs refuse to enter modify mode, the dialog is not opened and nothing counts as
    // changed.
    if (!m_Inputs.ModifyInput())
        return false;
    m_Dialog->SetEditState(esModify);
    // The dialog is modal over the top-level window; only OK counts as a change.
    return m_Dialog->ShowModal(window()) == mrOk;
}

void TInputsPage::Localize()
{
    m_Captions.Localize();
    m_Grid->Localize();
    m_Dialog->Localize();
}
