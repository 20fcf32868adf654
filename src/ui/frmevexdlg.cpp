/*
 * Edits one extended-operation row of an event: its name, its operation type, and a command whose
 * fields depend on the type, grouped as relay control, transmission or SMS. Each showing reads the
 * row from the operation table and builds a starting command from the type's defaults and the
 * event's error type or input. For modify and clone it parses the stored command text over that,
 * then loads the result into the editors. Changing the type shows only the matching group. Accept
 * gathers the editors into a TEvexCommand, validates it, writes the name, type and built command
 * text into the row and posts it. Two child dialogs edit relay parameters and pick a Contact ID
 * code.
 */
#include "ui/frmevexdlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/cidlist/cidlist.h"
#include "model/events/dmbase.h"
#include "model/events/errortypes.h"
#include "model/events/evextable.h"
#include "model/inputs/inputlookups.h"
#include "model/inputs/inputs.h"
#include "model/schemas/shemas.h"
#include "model/tables/recordstatus.h"
#include "ui/frmcidlistdlg.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmrpeditordlg.h"
#include "ui/nameeditor.h"
#include "ui/okcancelbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

const QString c_Name = QStringLiteral("NAME");
const QString c_Type = QStringLiteral("TYPE");
const QString c_CmdDisplay = QStringLiteral("CMD.DISPLAY");

// Maps the dialog's event kind to the operation kind; ekInput, and any value the switch does not
// list, gives eekInput.
TEvexEventKind EvexKind(TEventKind _kind)
{
    switch (_kind) {
    case ekTamper:
        return eekTamper;
    case ekService:
        return eekService;
    case ekInput:
        break;
    }
    return eekInput;
}

// The validator accepts up to _length digits, so partial entries can be typed. Example: with a
// length of 4 it takes "", "12" and "0123" but not "12a" or "12345". CheckIdentifier asks for the
// full length when editing ends.
QLineEdit* DigitsEditor(QWidget* _parent, const QString& _name, int _length)
{
    auto* editor = new QLineEdit(_parent);
    editor->setObjectName(_name);
    editor->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(_length)), editor));
    editor->setMaxLength(_length);
    editor->setMaximumWidth(70);
    return editor;
}

// Fills a choice from a lookup's visible rows.
void FillChoice(QComboBox* _editor, TMemTable& _lookup, const QString& _keyField)
{
    // The choice is cleared first and stays empty when the lookup is inactive. Item data is the
    // key field's value and the caption is the CAPTION text.
    _editor->clear();
    const int key = _lookup.FieldIndex(_keyField);
    const int caption = _lookup.FieldIndex(QStringLiteral("CAPTION"));
    for (int row = 0; _lookup.Active() && row < _lookup.RecordCount(); ++row)
        _editor->addItem(_lookup.RowDisplayText(row, caption), _lookup.RowValue(row, key));
}

// Values are compared as strings, so an integer 3 matches item data "3". When nothing matches, the
// current item is left as it was, which after FillChoice is the first item.
void Select(QComboBox* _editor, const QVariant& _value)
{
    for (int item = 0; item < _editor->count(); ++item)
        if (_editor->itemData(item).toString() == _value.toString()) {
            _editor->setCurrentIndex(item);
            return;
        }
}

} // namespace

TfrmEvexDlg::TfrmEvexDlg(
    TEventKind _kind, TdmBase& _events, const TEvexDlgLookups& _lookups, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmEvexDlg"))
    , m_Kind(_kind)
    , m_Events(_events)
    , m_Lookups(_lookups)
    , m_Name(new QLineEdit(this))
    , m_Type(new QComboBox(this))
    , m_Warning(new QLabel(this))
    , m_RelayGroup(new QGroupBox(this))
    , m_Relay(new QComboBox(this))
    , m_Mode(new QComboBox(this))
    , m_Parameters(new QLineEdit(this))
    , m_ParametersButton(new QPushButton(QStringLiteral("..."), this))
    , m_TransmissionGroup(new QGroupBox(this))
    , m_Shema(new QComboBox(this))
    , m_Code(DigitsEditor(this, QStringLiteral("Code"), EvexLimits::CodeLength))
    , m_CidButton(new QPushButton(QStringLiteral("..."), this))
    , m_Partition(DigitsEditor(this, QStringLiteral("Partition"), EvexLimits::PartitionLength))
    , m_Zone(DigitsEditor(this, QStringLiteral("Zone"), EvexLimits::ZoneLength))
    , m_SmsGroup(new QGroupBox(this))
    , m_Interface(new QComboBox(this))
    , m_Phone(new QLineEdit(this))
    , m_Message(new QLineEdit(this))
    , m_Ok(new QPushButton(this))
    , m_RpEditor(new TfrmRpEditorDlg(*_lookups.ValueLists, this))
    , m_CidListDlg(new TfrmCidListDlg(*_lookups.CidList, this))
{
    setObjectName(QStringLiteral("frmEvexDlg"));
    m_Captions.Add(this, Texts::EvexDlgCaption);

    auto* top = new QFormLayout;
    auto* nameLabel = new QLabel(this);
    m_Captions.Add(nameLabel, Texts::LabelName);
    m_Name->setObjectName(c_Name);
    m_Name->setMaxLength(EvexLimits::NameLength);
    m_Name->setMinimumWidth(240);
    SetUpNameEditor(m_Name, m_Captions);
    top->addRow(nameLabel, m_Name);
    auto* typeLabel = new QLabel(this);
    m_Captions.Add(typeLabel, Texts::LabelOperationType);
    m_Type->setObjectName(c_Type);
    // currentIndexChanged also fires for programmatic changes, so FillTypes blocks it while it
    // rebuilds the list.
    connect(m_Type, &QComboBox::currentIndexChanged, this, [this] { ApplyType(); });
    top->addRow(typeLabel, m_Type);
    m_Warning->setObjectName(QStringLiteral("OneTransmissionWarning"));
    m_Warning->setStyleSheet(QStringLiteral("color: #b00020;"));
    m_Captions.Add(m_Warning, Texts::SingleTransmissionNotice);
    top->addRow(QString(), m_Warning);

    // Relay control.
    auto* relayForm = new QFormLayout(m_RelayGroup);
    m_Captions.Add(m_RelayGroup, Texts::RelayControl);
    m_Relay->setObjectName(QStringLiteral("Relay"));
    m_Mode->setObjectName(QStringLiteral("RelayMode"));
    // Only a user pick of a mode resets the parameters to that mode's defaults; ShowCommand sets
    // the mode without touching the stored parameters.
    connect(m_Mode, &QComboBox::activated, this, [this] {
        m_Parameters->setText(DefaultRelayParameters(m_Mode->currentData().toString()));
        ApplyMode();
    });
    m_Parameters->setObjectName(QStringLiteral("RelayParameters"));
    // The editor builds the parameters; typed text could not be told apart from a valid one.
    m_Parameters->setReadOnly(true);
    m_ParametersButton->setObjectName(QStringLiteral("ParametersButton"));
    connect(m_ParametersButton, &QPushButton::clicked, this, [this] { EditParameters(); });
    auto* parametersRow = new QHBoxLayout;
    parametersRow->addWidget(m_Parameters, 1);
    parametersRow->addWidget(m_ParametersButton);
    // Makes a label whose text is registered with m_Captions, so it is localized with the rest.
    const auto label = [this](const TLocalizedText& _text) {
        auto* result = new QLabel(this);
        m_Captions.Add(result, _text);
        return result;
    };
    relayForm->addRow(label(Texts::LabelRelay), m_Relay);
    relayForm->addRow(label(Texts::LabelRelayMode), m_Mode);
    relayForm->addRow(label(Texts::LabelRelayParameters), parametersRow);

    // Transmission.
    auto* transmissionForm = new QFormLayout(m_TransmissionGroup);
    m_Captions.Add(m_TransmissionGroup, Texts::Transmission);
    m_Shema->setObjectName(QStringLiteral("Shema"));
    m_CidButton->setObjectName(QStringLiteral("CidButton"));
    connect(m_CidButton, &QPushButton::clicked, this, [this] { PickCid(); });
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(m_Code);
    codeRow->addWidget(m_CidButton);
    codeRow->addStretch(1);
    transmissionForm->addRow(label(Texts::LabelShema), m_Shema);
    transmissionForm->addRow(label(Texts::LabelCidCode), codeRow);
    transmissionForm->addRow(label(Texts::LabelPartition), m_Partition);
    transmissionForm->addRow(label(Texts::LabelZone), m_Zone);
    // Each identifier is checked for its full length when its editing ends.
    connect(m_Code, &QLineEdit::editingFinished, this,
        [this] { CheckIdentifier(m_Code, EvexLimits::CodeLength); });
    connect(m_Partition, &QLineEdit::editingFinished, this,
        [this] { CheckIdentifier(m_Partition, EvexLimits::PartitionLength); });
    connect(m_Zone, &QLineEdit::editingFinished, this,
        [this] { CheckIdentifier(m_Zone, EvexLimits::ZoneLength); });

    // SMS.
    auto* smsForm = new QFormLayout(m_SmsGroup);
    m_Captions.Add(m_SmsGroup, Texts::OperationSms);
    m_Interface->setObjectName(QStringLiteral("Interface"));
    m_Phone->setObjectName(QStringLiteral("Phone"));
    // The phone may be empty, or a leading '+' or digit followed by at most
    // EvexLimits::PhoneMaxFurtherDigits digits.
    m_Phone->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("([+0-9][0-9]{0,%1})?").arg(EvexLimits::PhoneMaxFurtherDigits)),
        m_Phone));
    m_Message->setObjectName(QStringLiteral("Message"));
    // The message cannot take any of the characters a new module password refuses.
    m_Message->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^~<>=|&$%\",^?']*")), m_Message));
    m_Message->setMinimumWidth(320);
    smsForm->addRow(label(Texts::LabelInterface), m_Interface);
    smsForm->addRow(label(Texts::LabelPhoneNumber), m_Phone);
    smsForm->addRow(label(Texts::LabelMessage), m_Message);

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_RelayGroup);
    layout->addWidget(m_TransmissionGroup);
    layout->addWidget(m_SmsGroup);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(460);
    SetInitPhase(false);
}

void TfrmEvexDlg::Localize()
{
    m_Captions.Localize();
    // The child dialogs are localized here too, so they match this dialog's language.
    m_RpEditor->Localize();
    m_CidListDlg->Localize();
}

int TfrmEvexDlg::CurrentType() const
{
    return m_Type->currentData().toInt();
}

TEvexOkContext TfrmEvexDlg::OkContext() const
{
    TEvexOkContext context;
    // Both append and clone count as new.
    context.IsNew = EditState() != esModify;
    // The event row's HAS_TRANSMISSION flag feeds the single-transmission warning and the
    // operation checks.
    context.EventHasTransmission
        = m_Events.EventTable().Table().FieldValue(QStringLiteral("HAS_TRANSMISSION")).toBool();
    return context;
}

TEvexCommand TfrmEvexDlg::StartingCommand(int _type) const
{
    // The type's defaults come first, and the event's own data then replaces some fields.
    TEvexCommand command = DefaultEvexCommand(EvexKind(m_Kind), _type);
    const TMemTable& events = m_Events.EventTable().Table();
    // For service events with an error-type lookup, the found error type's CID, partition and zone
    // replace the defaults. Otherwise, when an inputs lookup is given, the input's partition and
    // zone do, and the code keeps its default.
    if (m_Kind == ekService && m_Lookups.ErrorTypes) {
        if (const auto type
            = m_Lookups.ErrorTypes->Find(events.FieldValue(QStringLiteral("ETYPE")).toString())) {
            command.Code = type->Cid;
            command.Partition = type->Partition;
            command.Zone = type->Zone;
        }
    } else if (m_Lookups.Inputs) {
        const TInputParameters input
            = m_Lookups.Inputs->GetInputParameters(events.FieldValue(QStringLiteral("INID")).toInt());
        command.Partition = input.Partition;
        command.Zone = input.Zone;
    }
    return command;
}

void TfrmEvexDlg::FillTypes(int _type)
{
    // The blocker keeps clear and addItem from firing ApplyType on a half-built list; DoBeforeShow
    // calls ApplyType itself afterwards.
    const QSignalBlocker blocker(m_Type);
    m_Type->clear();
    TMemTable& types = m_Lookups.InputLookups->EvexTodoTypes();
    // Only lookup types listed by EvexOfferedTypes are added, in the lookup's order.
    const QList<int> offered = EvexOfferedTypes();
    const int value = types.FieldIndex(QStringLiteral("VALUE"));
    const int caption = types.FieldIndex(QStringLiteral("CAPTION"));
    for (int row = 0; types.Active() && row < types.RecordCount(); ++row)
        if (offered.contains(types.RowValue(row, value).toInt()))
            m_Type->addItem(types.RowDisplayText(row, caption), types.RowValue(row, value).toInt());
    // A type the module has but a new operation may not take (an SMS) still shows as what it is.
    if (m_Type->findData(_type) < 0)
        m_Type->addItem(_type == c_EvexSms ? Tr(Texts::OperationSms) : QString::number(_type), _type);
    // The row's type is always in the list by now, so it becomes current.
    m_Type->setCurrentIndex(m_Type->findData(_type));
}

void TfrmEvexDlg::FillShemas(const QString& _shema)
{
    m_Shema->clear();
    TMemTable& shemas = m_Lookups.Shemas->Table();
    const int name = shemas.FieldIndex(QStringLiteral("NAME"));
    for (int row = 0; shemas.Active() && row < shemas.RecordCount(); ++row)
        m_Shema->addItem(shemas.RowDisplayText(row, name), shemas.RowDisplayText(row, name));
    if (!_shema.isEmpty() && m_Shema->findData(_shema) < 0)
        m_Shema->addItem(_shema, _shema);
    // An empty name gives findData -1, which qMax turns into 0, so the first scheme shows; a
    // non-empty name missing from the table was appended just above and is found.
    m_Shema->setCurrentIndex(qMax(0, m_Shema->findData(_shema)));
}

void TfrmEvexDlg::ShowCommand(const TEvexCommand& _command)
{
    // Every group is filled whatever the type, so a later type change shows editors already
    // holding the command's values.
    FillChoice(m_Relay, m_Lookups.InputLookups->Relays(), QStringLiteral("VALUE"));
    Select(m_Relay, _command.Relay);
    FillChoice(m_Mode, m_Lookups.InputLookups->RpTypes(), QStringLiteral("ID"));
    Select(m_Mode, _command.Mode);
    m_Parameters->setText(_command.Parameters);
    FillShemas(_command.Schema);
    m_Code->setText(_command.Code);
    m_Partition->setText(_command.Partition);
    m_Zone->setText(_command.Zone);
    m_Interface->clear();
    // The interface choices are fixed: data 0 for interface A and 1 for interface B.
    m_Interface->addItem(Tr(Texts::InterfaceA), 0);
    m_Interface->addItem(Tr(Texts::InterfaceB), 1);
    Select(m_Interface, _command.Interface);
    m_Phone->setText(_command.Phone);
    m_Message->setText(_command.Message);
    // Sets the parameters button for the mode just selected.
    ApplyMode();
}

void TfrmEvexDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // The init phase keeps CheckIdentifier quiet and stops ApplyType from resizing while the
    // editors load; it ends after the final ApplyType.
    SetInitPhase(true);
    const TMemTable& table = m_Events.OperationTable().Table();
    m_ClonedName = EditState() == esClone ? table.FieldValue(c_Name).toString() : QString();
    const int type = table.FieldValue(c_Type).toInt();
    m_Name->setText(table.FieldValue(c_Name).toString());
    FillTypes(type);
    // The operation type can be chosen only for new rows (append or clone), not when modifying.
    m_Type->setEnabled(EditState() == esAppend || EditState() == esClone);
    // Partition and zone are typed only for service events; for input and tamper events they come
    // from the input through StartingCommand.
    m_Partition->setEnabled(m_Kind == ekService);
    m_Zone->setEnabled(m_Kind == ekService);
    TEvexCommand command = StartingCommand(type);
    // Appended rows keep the starting command, and modify and clone read the stored command text
    // over it.
    if (EditState() == esModify || EditState() == esClone) {
        // A command that does not read (not Base64 when it came) leaves the defaults in view.
        if (const auto parsed = ParseEvexCommand(type, table.FieldValue(c_CmdDisplay).toString(), command))
            command = *parsed;
    }
    ShowCommand(command);
    // Called explicitly because FillTypes blocked the type signal.
    ApplyType();
    SetInitPhase(false);
    // Resized once, after all groups have been filled and shown or hidden.
    adjustSize();
}

void TfrmEvexDlg::DoAfterShow()
{
    // Focus goes to the first editor of the visible group, or to the name when the type has no
    // fields.
    switch (EvexFieldGroup(CurrentType())) {
    case efgRelay:
        m_Relay->setFocus();
        break;
    case efgTransmission:
        m_Shema->setFocus();
        break;
    case efgSms:
        m_Interface->setFocus();
        break;
    case efgNone:
        m_Name->setFocus();
        break;
    }
}

void TfrmEvexDlg::ApplyType()
{
    const TEvexFieldGroup group = EvexFieldGroup(CurrentType());
    m_RelayGroup->setVisible(group == efgRelay);
    m_TransmissionGroup->setVisible(group == efgTransmission);
    m_SmsGroup->setVisible(group == efgSms);
    // The warning depends on the type, on whether the row is new, and on whether the event already
    // has a transmission.
    m_Warning->setVisible(ShowOneTransmissionWarning(CurrentType(), OkContext()));
    // During a showing, DoBeforeShow resizes once at its end instead.
    if (!InitPhase())
        adjustSize();
}

void TfrmEvexDlg::ApplyMode()
{
    // The parameters button is usable only for modes that RelayModeHasEditor accepts.
    m_ParametersButton->setEnabled(RelayModeHasEditor(m_Mode->currentData().toString()));
}

void TfrmEvexDlg::EditParameters()
{
    QString result;
    // The editor starts from the current parameters, and the field changes only when it returns
    // true, so a cancelled edit keeps the old text.
    if (m_RpEditor->GetRpValue(this, m_Mode->currentData().toString(), result, m_Parameters->text()))
        m_Parameters->setText(result);
}

void TfrmEvexDlg::PickCid()
{
    // The list filter is reset before each pick, so all codes are offered whatever filter was last
    // set.
    m_Lookups.CidList->SetCidListFilter(clfNone);
    // OK copies the picked code and moves on to the scheme; any other result returns focus to the
    // code.
    if (m_CidListDlg->ShowModal(this) == mrOk) {
        m_Code->setText(m_CidListDlg->SelectedCidCode());
        m_Shema->setFocus();
    } else {
        m_Code->setFocus();
    }
}

void TfrmEvexDlg::CheckIdentifier(QLineEdit* _editor, int _length)
{
    // The message takes the focus and would end the entry again.
    if (m_Checking || InitPhase() || !isVisible() || IsDigitsOfLength(_editor->text(), _length))
        return;
    // The flag is held only while the modal message is up, and focus then goes back to the editor
    // that failed.
    m_Checking = true;
    ShowError(this, Tr(Texts::InvalidIdentifier));
    _editor->setFocus();
    m_Checking = false;
}

TEvexCommand TfrmEvexDlg::Command() const
{
    // Built over the starting command, so fields the editors do not cover keep their defaults;
    // every editor is read whatever group is visible.
    TEvexCommand command = StartingCommand(CurrentType());
    command.Type = CurrentType();
    command.Relay = m_Relay->currentData().toInt();
    command.Mode = m_Mode->currentData().toString();
    command.Parameters = m_Parameters->text();
    command.Schema = m_Shema->currentData().toString();
    command.Code = m_Code->text();
    // Partition and zone count as part of the command only for service events.
    command.WithPartitionZone = m_Kind == ekService;
    command.Partition = m_Partition->text();
    command.Zone = m_Zone->text();
    command.Interface = m_Interface->currentData().toInt();
    command.Phone = m_Phone->text();
    command.Message = m_Message->text();
    return command;
}

QWidget* TfrmEvexDlg::EditorOf(TEvexField _field) const
{
    switch (_field) {
    case efName:
        return m_Name;
    case efType:
        return m_Type;
    case efRelay:
        return m_Relay;
    case efParameters:
        // A parameters refusal focuses the mode choice, as the parameters field is read-only and
        // changes only through the mode and its editor.
        return m_Mode;
    case efSchema:
        return m_Shema;
    case efCode:
        return m_Code;
    case efPartition:
        return m_Partition;
    case efZone:
        return m_Zone;
    case efInterface:
        return m_Interface;
    case efPhone:
        return m_Phone;
    case efMessage:
        return m_Message;
    }
    // Any field the switch does not list falls back to the name.
    return m_Name;
}

bool TfrmEvexDlg::Accept()
{
    const TEvexCommand command = Command();
    // The refusal is shown as a warning and focuses the editor of its field; nothing is written to
    // the row.
    if (const auto refusal = ValidateEvexOperation(m_Name->text(), command, OkContext())) {
        ShowWarning(this, refusal->Text);
        EditorOf(refusal->Field)->setFocus();
        return false;
    }
    TMemTable& table = m_Events.OperationTable().Table();
    // The type first: the schema column follows the command only for a transmission.
    if (!table.SetFieldValue(c_Name, m_Name->text()) || !table.SetFieldValue(c_Type, command.Type)
        || !table.SetFieldValue(c_CmdDisplay, BuildEvexCommand(command))) {
        // Any refused write stops before posting and shows the table's last error.
        ShowError(this, table.LastError());
        return false;
    }
    // Append and clone post as new, modify as modified; the data module's refusal text is
    // preferred over the table's error.
    if (!m_Events.PostEvex(EditState() == esModify ? ssModified : ssNew)) {
        ShowError(this, m_Events.LastRefusal().isEmpty() ? table.LastError() : m_Events.LastRefusal());
        return false;
    }
    CloseWithOk();
    return true;
}

void TfrmEvexDlg::done(int _result)
{
    // Every way of closing passes through done, and CancelOnClose decides whether the operation
    // edit is dropped.
    if (CancelOnClose())
        m_Events.CancelEvex();
    TfrmBaseDlg::done(_result);
}
