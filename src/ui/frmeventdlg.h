#pragma once

#include "model/events/validationarray.h"
#include "ui/captions.h"
#include "ui/eventkind.h"
#include "ui/frmbasedlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TdmBase;
class TErrorTypes;
class TFieldBinder;
class TInputs;
class TNameRegister;

// The event dialog of the three event pages: name, and the input (input and tamper events) or the
// error type (service events), and the type of the event row the caller has put into insert (new,
// clone) or edit state. OK checks the name and the (input or error type, type) pair and posts the
// row; any other way of closing cancels the edit.
class TfrmEventDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    // _inputs for input and tamper events, _errorTypes for service events.
    TfrmEventDlg(TEventKind _kind, TdmBase& _events, TNameRegister& _names, TInputs* _inputs,
        TErrorTypes* _errorTypes, QWidget* _parent = nullptr);

    // Filled by the page before it appends, clones or modifies an event.
    TValidationArray& ValidationArray() { return m_ValidationArray; }

    QLineEdit* NameEditor() const { return m_Name; }
    // The input (input and tamper events) or error type (service events) choice.
    QComboBox* ReferenceEditor() const { return m_Reference; }
    QComboBox* TypeEditor() const { return m_Type; }
    QPushButton* OkButton() const { return m_Ok; }

    // The checks of OK in their order; true when the row was posted.
    bool Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void done(int _result) override;

private:
    void FillReferences();
    // The type list and the row's type, and whether it may be changed.
    void ShowType();
    void ApplyTypeRule();
    void Refuse(const QString& _text, QWidget* _focus);

    TEventKind m_Kind;
    TdmBase& m_Events;
    TNameRegister& m_Names;
    TInputs* m_Inputs;
    TErrorTypes* m_ErrorTypes;
    TValidationArray m_ValidationArray;
    TFieldBinder* m_Binder;
    TCaptions m_Captions;
    QLineEdit* m_Name;
    QComboBox* m_Reference;
    QComboBox* m_Type;
    QPushButton* m_Ok;
    QString m_ClonedName;
};
