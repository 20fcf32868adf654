/*
 * Edits one row of the event table, which the caller has already put into insert or edit state.
 * The name editor is bound through a TFieldBinder, whose store callback writes text into the row's
 * fields. The reference and type choices write their fields directly when the user picks an item.
 * Each showing remembers the name of a cloned row, reloads the editors from the row, and fills the
 * reference and type lists. Accept commits the binder, runs the name, uniqueness and pair checks,
 * then posts the row, and done drops the edit on closing when CancelOnClose says so.
 */
#include "ui/frmeventdlg.h"

#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/events/dmbase.h"
#include "model/events/errortypes.h"
#include "model/inputs/inputs.h"
#include "model/tables/nameregister.h"
#include "model/tables/recordstatus.h"
#include "ui/fieldbinder.h"
#include "ui/frmmessagedlg.h"
#include "ui/nameeditor.h"
#include "ui/okcancelbuttons.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString c_Name = QStringLiteral("NAME");
const QString c_InId = QStringLiteral("INID");
const QString c_EType = QStringLiteral("ETYPE");
const QString c_CType = QStringLiteral("CTYPE");
// Limit on typed characters for the name editor.
constexpr int c_NameLength = 40;
} // namespace

TfrmEventDlg::TfrmEventDlg(TEventKind _kind, TdmBase& _events, TNameRegister& _names, TInputs* _inputs,
    TErrorTypes* _errorTypes, QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmEventDlg"))
    , m_Kind(_kind)
    , m_Events(_events)
    , m_Names(_names)
    , m_Inputs(_inputs)
    , m_ErrorTypes(_errorTypes)
    , m_Binder(new TFieldBinder(
          _events.EventTable().Table(),
          [&_events](const QString& _field, const QString& _text) {
              TMemTable& table = _events.EventTable().Table();
              // A store is refused when the row is not being edited or the field rejects the text,
              // and the table's last error becomes the message.
              if (!table.Editing() || !table.FieldByName(_field)->SetAsString(_text))
                  return TStoreResult::Refused(mtError, table.LastError());
              return TStoreResult();
          },
          this))
    , m_Name(new QLineEdit(this))
    , m_Reference(new QComboBox(this))
    , m_Type(new QComboBox(this))
    , m_Ok(new QPushButton(this))
{
    setObjectName(QStringLiteral("frmEventDlg"));
    m_Captions.Add(this, *EventKindTexts(_kind).DialogCaption);
    // Binder messages are shown over this dialog with the type the binder gives them.
    m_Binder->SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(this, _type, _text); });

    auto* form = new QFormLayout;
    auto* nameLabel = new QLabel(this);
    m_Captions.Add(nameLabel, Texts::LabelName);
    m_Name->setObjectName(c_Name);
    m_Name->setMaxLength(c_NameLength);
    m_Name->setMinimumWidth(280);
    SetUpNameEditor(m_Name, m_Captions);
    m_Binder->Bind(m_Name, c_Name);
    form->addRow(nameLabel, m_Name);

    auto* referenceLabel = new QLabel(this);
    // The reference choice stands for ETYPE on service events and for INID on input and tamper
    // events; its object name follows the same field.
    m_Captions.Add(referenceLabel, _kind == ekService ? Texts::LabelErrorType : Texts::LabelInput);
    m_Reference->setObjectName(_kind == ekService ? c_EType : c_InId);
    m_Reference->setMaxVisibleItems(20);
    // A choice is taken at once: the error type decides the type, the input the operations' defaults.
    connect(m_Reference, &QComboBox::activated, this, [this](int _index) {
        TMemTable& table = m_Events.EventTable().Table();
        // activated fires only on a user pick, so filling the list never writes the row; a row
        // that is not being edited is left untouched.
        if (!table.Editing() || _index < 0)
            return;
        // Service rows store the error type code as a string, and other kinds store the input
        // index as an integer.
        if (m_Kind == ekService)
            table.SetFieldValue(c_EType, m_Reference->itemData(_index).toString());
        else
            table.SetFieldValue(c_InId, m_Reference->itemData(_index).toInt());
        // The type list is rebuilt after every pick so ApplyTypeRule sees the new error type.
        ShowType();
    });
    form->addRow(referenceLabel, m_Reference);

    auto* typeLabel = new QLabel(this);
    m_Captions.Add(typeLabel, Texts::LabelEventType);
    m_Type->setObjectName(c_CType);
    connect(m_Type, &QComboBox::activated, this, [this](int _index) {
        TMemTable& table = m_Events.EventTable().Table();
        // The CTYPE value is the type's ID text, as ShowType stores it in the item data.
        if (table.Editing() && _index >= 0)
            table.SetFieldValue(c_CType, m_Type->itemData(_index).toString());
    });
    form->addRow(typeLabel, m_Type);

    auto* buttons = MakeOkCancelButtons(this, m_Ok, m_Captions, [this] { Accept(); });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(buttons);
    SetInitPhase(false);
}

void TfrmEventDlg::Localize()
{
    m_Captions.Localize();
}

void TfrmEventDlg::FillReferences()
{
    m_Reference->clear();
    const TMemTable& events = m_Events.EventTable().Table();
    if (m_Kind == ekService) {
        for (const TErrorType& type : m_ErrorTypes->Types())
            m_Reference->addItem(type.Caption, type.Code);
        const QString current = events.FieldValue(c_EType).toString();
        // An ETYPE missing from the list is appended with its code as caption, so the findData
        // below always finds it.
        if (m_Reference->findData(current) < 0)
            m_Reference->addItem(current, current);
        m_Reference->setCurrentIndex(m_Reference->findData(current));
        return;
    }
    const TMemTable& inputs = m_Inputs->Table();
    const int index = inputs.FieldIndex(QStringLiteral("INDEX"));
    const int name = inputs.FieldIndex(QStringLiteral("NAME"));
    const int xid = inputs.FieldIndex(QStringLiteral("XID"));
    const int part = inputs.FieldIndex(QStringLiteral("PART"));
    const int zone = inputs.FieldIndex(QStringLiteral("ZONE"));
    // Example: an input named Door with XID 12, partition 1 and zone 3 reads "Door   (12, 1 / 3)",
    // with its INDEX as data. An inactive table adds no rows.
    for (int row = 0; inputs.Active() && row < inputs.RecordCount(); ++row)
        m_Reference->addItem(QStringLiteral("%1   (%2, %3 / %4)")
                                 .arg(inputs.RowDisplayText(row, name), inputs.RowDisplayText(row, xid),
                                     inputs.RowDisplayText(row, part), inputs.RowDisplayText(row, zone)),
            inputs.RowValue(row, index).toInt());
    const int current = events.FieldValue(c_InId).toInt();
    if (m_Reference->findData(current) < 0)
        // An event of an input the table lacks still shows which input it names.
        m_Reference->addItem(QString::number(current), current);
    m_Reference->setCurrentIndex(m_Reference->findData(current));
}

void TfrmEventDlg::ShowType()
{
    m_Type->clear();
    TMemTable& types = m_Events.EventTypes().Table();
    const int id = types.FieldIndex(QStringLiteral("ID"));
    const int caption = types.FieldIndex(QStringLiteral("CAPTION"));
    for (int row = 0; types.Active() && row < types.RecordCount(); ++row)
        m_Type->addItem(types.RowDisplayText(row, caption), types.RowDisplayText(row, id));
    const QString current = m_Events.EventTable().Table().FieldValue(c_CType).toString();
    // An unknown type is kept as an item captioned by its own value, so the row's type always
    // shows.
    if (m_Type->findData(current) < 0)
        m_Type->addItem(current, current);
    m_Type->setCurrentIndex(m_Type->findData(current));
    ApplyTypeRule();
}

void TfrmEventDlg::ApplyTypeRule()
{
    // Input and tamper events leave the type's enabled state as it is. For service events the type
    // can be changed only when IsRecovering accepts the row's error type.
    if (m_Kind != ekService)
        return;
    const QString code = m_Events.EventTable().Table().FieldValue(c_EType).toString();
    m_Type->setEnabled(TErrorTypes::IsRecovering(code));
}

void TfrmEventDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    TMemTable& table = m_Events.EventTable().Table();
    // The name is read before the binder refresh, from the row as the caller prepared it, and
    // Accept refuses a clone that keeps it; other states keep it empty.
    m_ClonedName = EditState() == esClone ? table.FieldValue(c_Name).toString() : QString();
    // The bound editors are reloaded from the row before the lists are filled from the same row.
    m_Binder->Refresh(true);
    FillReferences();
    ShowType();
}

void TfrmEventDlg::DoAfterShow()
{
    m_Name->setFocus();
}

void TfrmEventDlg::Refuse(const QString& _text, QWidget* _focus)
{
    ShowWarning(this, _text);
    if (_focus)
        _focus->setFocus();
}

bool TfrmEventDlg::Accept()
{
    // CommitAll writes the editors into the row; a refused store has already been reported through
    // the message handler.
    if (!m_Binder->CommitAll())
        return false;
    TMemTable& table = m_Events.EventTable().Table();
    const QString name = table.FieldValue(c_Name).toString();
    if (name.isEmpty()) {
        Refuse(Tr(Texts::NameIsRequired), m_Name);
        return false;
    }
    // A clone that keeps its source's name is refused before the register is even asked.
    if (name == m_ClonedName || !m_Names.IsNameUnique(name, TNameRegister::EditedRecId(table))) {
        Refuse(Tr(Texts::NameIsNotUnique), m_Name);
        return false;
    }
    // The pair check uses the validation array the page filled before opening the dialog, and the
    // reference editor gets the focus on refusal.
    if (m_Events.IsPairTaken(m_ValidationArray)) {
        Refuse(Tr(*EventKindTexts(m_Kind).PairTaken), m_Reference);
        return false;
    }
    // Both append and clone post as new; only esModify posts as modified.
    if (!m_Events.PostEvent(EditState() == esModify ? ssModified : ssNew)) {
        // The data module's own refusal text is preferred, with the table's last error as
        // fallback.
        ShowError(this, m_Events.LastRefusal().isEmpty() ? table.LastError() : m_Events.LastRefusal());
        return false;
    }
    CloseWithOk();
    return true;
}

void TfrmEventDlg::done(int _result)
{
    // done sees every way the dialog closes, OK included; CancelOnClose decides whether the event
    // edit is dropped.
    if (CancelOnClose())
        m_Events.CancelEvent();
    TfrmBaseDlg::done(_result);
}
