/*
 * Builds the input edit dialog on a TFieldBinder: each editor is bound to a field of the inputs
 * table, and every text the binder commits goes through Store, which writes it into the row in
 * edit. For the two sensitivity pairs, a value and its unit, Store then runs the range rule of
 * TInputs and, when that changes something, refreshes the editors and returns the correction as an
 * information message. After each store the binder's Stored signal refreshes the editors. Accept
 * commits all editors, checks the name, posts the row as modified and closes, while done cancels
 * the edit whenever CancelOnClose says so.
 */
#include "ui/frminputdlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/inputs/inputs.h"
#include "model/tables/recordstatus.h"
#include "ui/fieldbinder.h"
#include "ui/frmmessagedlg.h"
#include "ui/nameeditor.h"
#include "ui/okcancelbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString c_Name = QStringLiteral("NAME");

// A code of exactly _length digits (partition 2, zone 3).
TFieldBinder::TCheckFunction CodeCheck(int _length)
{
    // The returned check refuses any text whose length is not _length or that holds a non-digit;
    // std::nullopt lets the binder go on to store it. With length 3, "12" and "1a2" are refused
    // and "012" passes. The line edits' validators accept shorter input while typing, so this
    // check is what catches a code left too short.
    return [_length](const QString& _text) -> std::optional<TStoreResult> {
        static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
        if (_text.size() != _length || !digits.match(_text).hasMatch())
            return TStoreResult::Refused(mtError, Tr(Texts::InvalidIdentifier));
        return std::nullopt;
    };
}

// The quantity a sensitivity field belongs to ("ISEN" of "ISEN.ME"), or empty.
QString QuantityOf(const QString& _field)
{
    // Only the two prefixes followed by a dot count: "ISEN.DISPLAY" and "ISEN.ME" give "ISEN",
    // while "PART" or a bare "ISEN" give an empty string, which Store reads as no range rule.
    for (const QString& quantity : { QStringLiteral("ISEN"), QStringLiteral("OSEN") })
        if (_field.startsWith(quantity + u'.'))
            return quantity;
    return QString();
}

} // namespace

// The binder is made in the initializer list with Store as its store function, so it exists before
// the body binds any editor and every bound field is written through Store.
TfrmInputDlg::TfrmInputDlg(TInputs& _inputs, const TInputDlgLookups& _lookups, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmInputDlg"))
    , m_Inputs(_inputs)
    , m_Binder(new TFieldBinder(
          _inputs.Table(),
          [this](const QString& _field, const QString& _text) { return Store(_field, _text); }, this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmInputDlg"));
    m_Captions.Add(this, Texts::InputDlgCaption);
    // Refusals from the checks and Store, and the correction texts Store returns, are shown
    // through this handler with the dialog as parent.
    m_Binder->SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(this, _type, _text); });

    auto* form = new QFormLayout;
    // The identifier is only shown: it cannot be edited or take focus, and it is bound with no
    // check.
    QLineEdit* xid = AddLine(form, QStringLiteral("XID"), Texts::LabelInputId);
    xid->setReadOnly(true);
    xid->setFocusPolicy(Qt::NoFocus);
    QLineEdit* name = AddLine(form, c_Name, Texts::LabelName);
    SetUpNameEditor(name, m_Captions);
    // An empty name is refused here before it reaches Store; Accept checks the table value once
    // more.
    m_Binder->Bind(name, c_Name, [](const QString& _text) -> std::optional<TStoreResult> {
        if (_text.isEmpty())
            return TStoreResult::Refused(mtError, Tr(Texts::NameIsRequired));
        return std::nullopt;
    });
    AddCombo(form, QStringLiteral("POL"), Texts::LabelPolarity, _lookups.Polarities, QStringLiteral("ID"),
        QStringLiteral("CAPTION"));

    // Each quantity gets one form row: a value editor bound to "<quantity>.DISPLAY" and a unit
    // combo bound to "<quantity>.ME". Both field names lead QuantityOf to the same quantity, so
    // editing either one runs the range rule.
    const std::pair<const char*, const TLocalizedText*> sensitivities[]
        = { { "ISEN", &Texts::LabelSensitivity }, { "OSEN", &Texts::LabelRestoreSensitivity } };
    for (const auto& [quantity, label] : sensitivities) {
        const QString key = QLatin1String(quantity);
        auto* row = new QHBoxLayout;
        auto* value = new QLineEdit(this);
        value->setObjectName(key + QStringLiteral(".DISPLAY"));
        // Up to four digits can be typed; whether the value fits its range is left to the rule
        // Store runs.
        value->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), value));
        value->setMaxLength(4);
        value->setMaximumWidth(90);
        m_Binder->Bind(value, key + QStringLiteral(".DISPLAY"));
        auto* unit = new QComboBox(this);
        unit->setObjectName(key + QStringLiteral(".ME"));
        m_Binder->Bind(unit, key + QStringLiteral(".ME"), _lookups.Measurements, QStringLiteral("ID"),
            QStringLiteral("NAME"));
        row->addWidget(value);
        // The unit combo takes the spare width, and the value editor stays at most 90 pixels wide.
        row->addWidget(unit, 1);
        auto* caption = new QLabel(this);
        m_Captions.Add(caption, *label);
        caption->setBuddy(value);
        form->addRow(caption, row);
    }

    QLineEdit* partition = AddLine(form, QStringLiteral("PART"), Texts::LabelPartition);
    partition->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), partition));
    partition->setMaxLength(2);
    partition->setMaximumWidth(90);
    m_Binder->Bind(partition, QStringLiteral("PART"), CodeCheck(2));
    QLineEdit* zone = AddLine(form, QStringLiteral("ZONE"), Texts::LabelZone);
    zone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), zone));
    zone->setMaxLength(3);
    zone->setMaximumWidth(90);
    m_Binder->Bind(zone, QStringLiteral("ZONE"), CodeCheck(3));
    AddCombo(form, QStringLiteral("EOL"), Texts::LabelEol, _lookups.Enable, QStringLiteral("VALUE"),
        QStringLiteral("CAPTION"));
    m_Binder->Bind(xid, QStringLiteral("XID"));

    QDialogButtonBox* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });
    // A unit or a value rewrites its pair through the table's handlers; both editors follow.
    connect(m_Binder, &TFieldBinder::Stored, this, [this] { m_Binder->Refresh(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

// Only makes and labels the editor, with the field name as its object name; the caller binds it.
QLineEdit* TfrmInputDlg::AddLine(QFormLayout* _form, const QString& _field, const TLocalizedText& _label)
{
    auto* editor = new QLineEdit(this);
    editor->setObjectName(_field);
    auto* caption = new QLabel(this);
    m_Captions.Add(caption, _label);
    caption->setBuddy(editor);
    _form->addRow(caption, editor);
    return editor;
}

// Unlike AddLine, binds the combo at once to the field through the lookup table's key and caption
// fields.
QComboBox* TfrmInputDlg::AddCombo(QFormLayout* _form, const QString& _field, const TLocalizedText& _label,
    TMemTable* _lookup, const QString& _keyField, const QString& _captionField)
{
    auto* editor = new QComboBox(this);
    editor->setObjectName(_field);
    m_Binder->Bind(editor, _field, _lookup, _keyField, _captionField);
    auto* caption = new QLabel(this);
    m_Captions.Add(caption, _label);
    caption->setBuddy(editor);
    _form->addRow(caption, editor);
    return editor;
}

QWidget* TfrmInputDlg::Editor(const QString& _field) const
{
    return m_Binder->Editor(_field);
}

// A text is refused, with the table's last error, when the row is not in edit or the field rejects
// it. Fields outside the sensitivity pairs, the init phase and a store made while the rule is
// already running all return the default result. Otherwise the flag is held around
// ApplySensitivityRange, so a store it causes does not start the rule again.
TStoreResult TfrmInputDlg::Store(const QString& _field, const QString& _text)
{
    TMemTable& table = m_Inputs.Table();
    if (!table.Editing() || !table.FieldByName(_field)->SetAsString(_text))
        return TStoreResult::Refused(mtError, table.LastError());
    const QString quantity = QuantityOf(_field);
    if (quantity.isEmpty() || InitPhase() || m_OnTimePeriodChange)
        return {};
    m_OnTimePeriodChange = true;
    const std::optional<QString> corrected = m_Inputs.ApplySensitivityRange(quantity);
    m_OnTimePeriodChange = false;
    // No text back means the rule left the pair as it was.
    if (!corrected)
        return {};
    // Both editors of the pair show the bound; the message tells why.
    m_Binder->Refresh(true);
    // The edit stands, and the correction text goes out as information.
    return { true, mtInformation, *corrected };
}

void TfrmInputDlg::DoBeforeShow()
{
    // The init phase ends before the first full refresh; from then on Store applies the range rule
    // to sensitivity edits.
    TfrmBaseDlg::DoBeforeShow();
    SetInitPhase(false);
    m_Binder->Refresh(true);
}

void TfrmInputDlg::DoAfterShow()
{
    if (QWidget* name = Editor(c_Name))
        name->setFocus();
}

bool TfrmInputDlg::Accept()
{
    // Commits whatever text is still pending in the editors; any refusal keeps the dialog open
    // with the row still in edit.
    if (!m_Binder->CommitAll())
        return false;
    TMemTable& table = m_Inputs.Table();
    if (table.FieldValue(c_Name).toString().isEmpty()) {
        ShowError(this, Tr(Texts::NameIsRequired));
        Editor(c_Name)->setFocus();
        return false;
    }
    // A failed post shows the table's error and keeps the dialog open, so the row can be corrected
    // and OK pressed again.
    if (!m_Inputs.PostInput(ssModified)) {
        ShowError(this, table.LastError());
        return false;
    }
    CloseWithOk();
    return true;
}

void TfrmInputDlg::done(int _result)
{
    // Runs on every way of closing; the input edit is cancelled before the base class closes the
    // dialog.
    if (CancelOnClose())
        m_Inputs.CancelInput();
    TfrmBaseDlg::done(_result);
}

void TfrmInputDlg::Localize()
{
    m_Captions.Localize();
}
