/*
 * Builds and runs the password-change dialog, which has three masked line edits in a form, a note
 * on refused characters, and OK/Cancel buttons. OK first runs local checks on the three entries,
 * then starts the TPasswordChange operation at the required level. The operation reports back
 * through signals: statusChanged mirrors the latest status into a field, and ended re-enables the
 * buttons and then either closes with OK or shows a warning. While the operation runs, OK, Cancel,
 * Escape and the short-password focus check are all held off. DoBeforeShow resets the entries, the
 * status and the buttons for each showing.
 */
#include "ui/frmchangepassworddlg.h"

#include "common/localizedtexts.h"
#include "ui/frmmessagedlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TfrmChangePasswordDlg::TfrmChangePasswordDlg(QWidget* _parent)
    : TfrmBaseDlg(_parent, QStringLiteral("frmChangePasswordDlg"))
{
    setObjectName(QStringLiteral("frmChangePasswordDlg"));
    m_Form = new QFormLayout;
    // All three editors go through AddPassword; the current one is checked against peCurrent, the
    // new one and its confirmation against peNew.
    m_Current = AddPassword(Texts::LabelCurrentPassword, peCurrent, "CurrentPassword");
    m_New = AddPassword(Texts::LabelNewPassword, peNew, "NewPassword");
    m_Confirmation = AddPassword(Texts::LabelNewPasswordConfirmation, peNew, "NewPasswordConfirmation");
    m_Refused = new QLabel(this);
    m_Refused->setObjectName(QStringLiteral("RefusedCharacters"));
    m_Refused->setWordWrap(true);
    // The note's text is set by m_Captions.Localize, like every caption registered here, so a
    // language change reaches it without rebuilding the form.
    m_Captions.Add(m_Refused, Texts::PasswordRefusedCharacters);

    auto* buttons = new QDialogButtonBox(this);
    m_Ok = new QPushButton(this);
    m_Ok->setObjectName(QStringLiteral("ButtonOk"));
    m_Ok->setDefault(true);
    m_Captions.Add(m_Ok, Texts::ButtonOk);
    m_Cancel = new QPushButton(this);
    m_Cancel->setObjectName(QStringLiteral("ButtonCancel"));
    m_Captions.Add(m_Cancel, Texts::ButtonCancel);
    buttons->addButton(m_Ok, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_Cancel, QDialogButtonBox::RejectRole);
    // OK goes through Accept rather than QDialog::accept so the checks and the module request run
    // first; the dialog closes only from OperationEnded on success.
    connect(m_Ok, &QPushButton::clicked, this, &TfrmChangePasswordDlg::Accept);
    connect(m_Cancel, &QPushButton::clicked, this, &TfrmChangePasswordDlg::reject);
    // The status is mirrored so PasswordOperationStatus can report the latest one; Accept and
    // DoBeforeShow reset it to pcsNone.
    connect(&m_Operation, &TPasswordChange::statusChanged, this,
        [this](TPasswordOperationStatus _status) { m_PasswordOperationStatus = _status; });
    connect(&m_Operation, &TPasswordChange::ended, this, &TfrmChangePasswordDlg::OperationEnded);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_Form);
    layout->addWidget(m_Refused);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(380);
    Localize();
}

QLineEdit* TfrmChangePasswordDlg::AddPassword(
    const TLocalizedText& _label, TPasswordEntry _entry, const char* _name)
{
    auto* editor = new QLineEdit(this);
    editor->setObjectName(QLatin1String(_name));
    editor->setEchoMode(QLineEdit::Password);
    // At most 8 characters can be typed; entries of one to three characters are caught by the
    // focus-out check in eventFilter.
    editor->setMaxLength(8);
    // The characters the module's command syntax uses cannot be typed (the apostrophe included).
    const QString allowed
        = _entry == peCurrent ? QStringLiteral("[^~<>=|&$%,^\"']*") : QStringLiteral("[^~<>=|&$%,^?\"']*");
    // The validator is parented to the editor and goes with it; the event filter routes each
    // editor's focus-out to eventFilter.
    editor->setValidator(new QRegularExpressionValidator(QRegularExpression(allowed), editor));
    editor->installEventFilter(this);
    auto* caption = new QLabel(this);
    m_Captions.Add(caption, _label);
    caption->setBuddy(editor);
    m_Form->addRow(caption, editor);
    return editor;
}

void TfrmChangePasswordDlg::Localize()
{
    m_Captions.Localize();
    // The title depends on m_RequiredPasswordLevel: plSuperAdmin gives the super-administrator
    // title, and any other level gives the administrator one.
    setWindowTitle(
        Tr(m_RequiredPasswordLevel == TPasswordLevel::plSuperAdmin ? Texts::SuperAdminPasswordChange
                                                                   : Texts::AdminPasswordChange));
}

void TfrmChangePasswordDlg::DoBeforeShow()
{
    TfrmBaseDlg::DoBeforeShow();
    // Leaving the init phase lets eventFilter act on focus-out events from here on.
    SetInitPhase(false);
    for (QLineEdit* editor : { m_Current, m_New, m_Confirmation })
        editor->clear();
    m_PasswordOperationStatus = pcsNone;
    SetButtonsEnabled(true);
    // Localized again because SetRequiredPasswordLevel may have changed the level, and so the
    // title, since the last showing.
    Localize();
}

void TfrmChangePasswordDlg::DoAfterShow()
{
    m_Current->setFocus();
}

bool TfrmChangePasswordDlg::eventFilter(QObject* _watched, QEvent* _event)
{
    // A password left with one to three characters is refused there and then, and keeps the focus.
    if (_event->type() == QEvent::FocusOut && !InitPhase() && isVisible() && !m_Operation.Running()) {
        auto* editor = qobject_cast<QLineEdit*>(_watched);
        // Empty fields pass here and are left to the OK checks, and MessageOnScreen keeps a second
        // error from opening while one is shown. Example: leaving the new password as "abc" (3)
        // shows the error and returns focus, while "abcd" (4) passes.
        if (editor && editor->text().size() >= 1 && editor->text().size() <= 3 && !MessageOnScreen()) {
            ShowError(this, Tr(Texts::NewPasswordLengthError));
            editor->setFocus();
        }
    }
    // The event is never consumed here; the base filter decides.
    return TfrmBaseDlg::eventFilter(_watched, _event);
}

void TfrmChangePasswordDlg::SetButtonsEnabled(bool _enabled)
{
    m_Ok->setEnabled(_enabled);
    m_Cancel->setEnabled(_enabled);
}

void TfrmChangePasswordDlg::Accept()
{
    if (m_Operation.Running())
        return;
    m_PasswordOperationStatus = pcsNone;
    // Buttons are disabled first so a second click cannot start another check while a message is
    // up; every refusal path below gives them back.
    SetButtonsEnabled(false);
    if (const TLocalizedText* refused
        = CheckPasswordEntries(m_Current->text(), m_New->text(), m_Confirmation->text())) {
        // Only the length refusal is shown as an error; every other refusal is a warning.
        const bool lengthError = refused == &Texts::NewPasswordLengthError;
        if (lengthError)
            ShowError(this, Tr(*refused));
        else
            ShowWarning(this, Tr(*refused));
        SetButtonsEnabled(true);
        // Focus goes to the field that is most likely at fault. That is the current entry when it
        // is missing, the new entry when it is empty or the two differ, then an empty
        // confirmation. Otherwise it is the current entry if that is not a valid current entry,
        // else the new one. Example: a valid current entry, with new and confirmation filled but
        // refused for another reason, puts focus on the new entry.
        QLineEdit* focus = refused == &Texts::CurrentPasswordRequired               ? m_Current
            : m_New->text().isEmpty() || refused == &Texts::NewPasswordsDifferrents ? m_New
            : m_Confirmation->text().isEmpty()                                      ? m_Confirmation
            : IsValidPasswordEntry(m_Current->text(), peCurrent)                    ? m_New
                                                                                    : m_Current;
        focus->setFocus();
        return;
    }
    // The buttons stay disabled until the module has answered or the bound has passed.
    if (!m_Operation.Start(m_RequiredPasswordLevel, m_Current->text(), m_New->text())) {
        // A false Start means no request is under way, so the buttons are given back at once.
        ShowWarning(this, Tr(Texts::SetNewPasswordsFailed));
        SetButtonsEnabled(true);
    }
}

void TfrmChangePasswordDlg::OperationEnded(TPasswordOperationStatus _status)
{
    // Buttons return for every outcome, so after a refusal the entries can be corrected and OK
    // pressed again.
    SetButtonsEnabled(true);
    if (_status == pcsChangePasswordSuccess) {
        CloseWithOk();
        return;
    }
    // Only pcsCheckPasswordFailed is reported as a wrong current password; every other failed
    // status gets the general failure text.
    ShowWarning(this,
        Tr(_status == pcsCheckPasswordFailed ? Texts::InvalidCurrentPassword : Texts::SetNewPasswordsFailed));
}

void TfrmChangePasswordDlg::reject()
{
    // Escape and the close button are refused while the module is asked, as the buttons are.
    if (m_Operation.Running())
        return;
    TfrmBaseDlg::reject();
}
