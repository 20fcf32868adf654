#pragma once

#include "model/events/evexcommand.h"
#include "ui/captions.h"
#include "ui/eventkind.h"
#include "ui/frmbasedlg.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCidList;
class TdmBase;
class TErrorTypes;
class TfrmCidListDlg;
class TfrmRpEditorDlg;
class TInputLookups;
class TInputs;
class TPropertyValueLists;
class TShemas;

// What the operation dialog chooses from.
struct TEvexDlgLookups
{
    TShemas* Shemas = nullptr;
    TInputLookups* InputLookups = nullptr;
    // Input and tamper events: the inputs that give a transmission its partition and zone.
    TInputs* Inputs = nullptr;
    // Service events: the error types that give a transmission its code, partition and zone.
    TErrorTypes* ErrorTypes = nullptr;
    TPropertyValueLists* ValueLists = nullptr;
    TCidList* CidList = nullptr;
};

// The operation dialog ("EVEX"): name, type and the fields of the type's command (relay and its
// mode; schema, Contact ID code, partition and zone; SIM, phone and message) of the operation row
// the caller has put into insert (new, clone) or edit state. OK checks them, writes the command
// and posts the row; any other way of closing cancels the edit.
class TfrmEvexDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmEvexDlg(
        TEventKind _kind, TdmBase& _events, const TEvexDlgLookups& _lookups, QWidget* _parent = nullptr);

    QLineEdit* NameEditor() const { return m_Name; }
    QComboBox* TypeEditor() const { return m_Type; }
    QComboBox* RelayEditor() const { return m_Relay; }
    QComboBox* ModeEditor() const { return m_Mode; }
    QLineEdit* ParametersEditor() const { return m_Parameters; }
    QPushButton* ParametersButton() const { return m_ParametersButton; }
    QComboBox* ShemaEditor() const { return m_Shema; }
    QLineEdit* CodeEditor() const { return m_Code; }
    QPushButton* CidButton() const { return m_CidButton; }
    QLineEdit* PartitionEditor() const { return m_Partition; }
    QLineEdit* ZoneEditor() const { return m_Zone; }
    QComboBox* InterfaceEditor() const { return m_Interface; }
    QLineEdit* PhoneEditor() const { return m_Phone; }
    QLineEdit* MessageEditor() const { return m_Message; }
    QLabel* WarningLabel() const { return m_Warning; }
    QGroupBox* RelayGroup() const { return m_RelayGroup; }
    QGroupBox* TransmissionGroup() const { return m_TransmissionGroup; }
    QGroupBox* SmsGroup() const { return m_SmsGroup; }
    QPushButton* OkButton() const { return m_Ok; }
    TfrmRpEditorDlg* RpEditor() const { return m_RpEditor; }
    TfrmCidListDlg* CidListDialog() const { return m_CidListDlg; }

    // The command the fields make now.
    TEvexCommand Command() const;
    // The checks of OK in their order; true when the row was posted.
    bool Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void done(int _result) override;

private:
    int CurrentType() const;
    TEvexOkContext OkContext() const;
    TEvexCommand StartingCommand(int _type) const;
    void ShowCommand(const TEvexCommand& _command);
    void FillTypes(int _type);
    void FillShemas(const QString& _shema);
    void ApplyType();
    void ApplyMode();
    void EditParameters();
    void PickCid();
    // A code, partition or zone left with another length than its own.
    void CheckIdentifier(QLineEdit* _editor, int _length);
    QWidget* EditorOf(TEvexField _field) const;

    TEventKind m_Kind;
    TdmBase& m_Events;
    TEvexDlgLookups m_Lookups;
    TCaptions m_Captions;
    QString m_ClonedName;
    bool m_Checking = false;
    QLineEdit* m_Name;
    QComboBox* m_Type;
    QLabel* m_Warning;
    QGroupBox* m_RelayGroup;
    QComboBox* m_Relay;
    QComboBox* m_Mode;
    QLineEdit* m_Parameters;
    QPushButton* m_ParametersButton;
    QGroupBox* m_TransmissionGroup;
    QComboBox* m_Shema;
    QLineEdit* m_Code;
    QPushButton* m_CidButton;
    QLineEdit* m_Partition;
    QLineEdit* m_Zone;
    QGroupBox* m_SmsGroup;
    QComboBox* m_Interface;
    QLineEdit* m_Phone;
    QLineEdit* m_Message;
    QPushButton* m_Ok;
    TfrmRpEditorDlg* m_RpEditor;
    TfrmCidListDlg* m_CidListDlg;
};
