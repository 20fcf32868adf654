#pragma once

#include "model/passwordchange.h"
#include "ui/captions.h"
#include "ui/frmbasedlg.h"

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// Changes the module's administrator or super-administrator password: the current password, the
// new one and its confirmation. OK checks the entries, then has the module check the current
// password at the level and take the new one; the buttons stay disabled while the module is asked.
// A successful change closes the dialog; a refusal leaves it open with its entries.
class TfrmChangePasswordDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    explicit TfrmChangePasswordDlg(QWidget* _parent = nullptr);

    void SetRequiredPasswordLevel(TPasswordLevel _level) { m_RequiredPasswordLevel = _level; }
    TPasswordLevel RequiredPasswordLevel() const { return m_RequiredPasswordLevel; }
    TPasswordOperationStatus PasswordOperationStatus() const { return m_PasswordOperationStatus; }
    TPasswordChange& Operation() { return m_Operation; }

    QLineEdit* CurrentPassword() const { return m_Current; }
    QLineEdit* NewPassword() const { return m_New; }
    QLineEdit* Confirmation() const { return m_Confirmation; }
    QPushButton* OkButton() const { return m_Ok; }
    QPushButton* CancelButton() const { return m_Cancel; }

    // The OK button's step: the entries are checked, then the module is asked.
    void Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    bool eventFilter(QObject* _watched, QEvent* _event) override;
    void reject() override;

private:
    QLineEdit* AddPassword(const TLocalizedText& _label, TPasswordEntry _entry, const char* _name);
    void SetButtonsEnabled(bool _enabled);
    void OperationEnded(TPasswordOperationStatus _status);

    TCaptions m_Captions;
    TPasswordChange m_Operation;
    TPasswordLevel m_RequiredPasswordLevel = TPasswordLevel::plAdmin;
    TPasswordOperationStatus m_PasswordOperationStatus = pcsNone;
    QLineEdit* m_Current = nullptr;
    QLineEdit* m_New = nullptr;
    QLineEdit* m_Confirmation = nullptr;
    QPushButton* m_Ok = nullptr;
    QPushButton* m_Cancel = nullptr;
    QLabel* m_Refused = nullptr;
    QFormLayout* m_Form = nullptr;
};
