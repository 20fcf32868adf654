#pragma once

#include "ui/captions.h"
#include "ui/frmbasedlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class TFieldBinder;
class TInputs;
class TLocalizedText;
class TMemTable;
class QFormLayout;
struct TStoreResult;

// The lookups the input dialog chooses from.
struct TInputDlgLookups
{
    TMemTable* Polarities = nullptr; // ID, CAPTION
    TMemTable* Measurements = nullptr; // ID, NAME
    TMemTable* Enable = nullptr; // VALUE, CAPTION
};

// The input dialog: name, polarity, the two sensitivities with their units, partition, zone and
// end-of-line supervision of the input row the caller has put into edit. A sensitivity outside
// 100 ms .. 10 minutes is set to the nearer bound with a message. OK posts the row as modified;
// any other way of closing cancels the edit.
class TfrmInputDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmInputDlg(TInputs& _inputs, const TInputDlgLookups& _lookups, QWidget* _parent = nullptr);

    // The editor of a field of the row ("NAME", "ISEN.DISPLAY", "ISEN.ME", ...), or nullptr.
    QWidget* Editor(const QString& _field) const;
    QPushButton* OkButton() const { return m_Ok; }
    TFieldBinder& Binder() const { return *m_Binder; }

    // The check of OK; true when the row was posted.
    bool Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void done(int _result) override;

private:
    TStoreResult Store(const QString& _field, const QString& _text);
    QLineEdit* AddLine(QFormLayout* _form, const QString& _field, const TLocalizedText& _label);
    QComboBox* AddCombo(QFormLayout* _form, const QString& _field, const TLocalizedText& _label,
        TMemTable* _lookup, const QString& _keyField, const QString& _captionField);

    TInputs& m_Inputs;
    TFieldBinder* m_Binder;
    TCaptions m_Captions;
    QPushButton* m_Ok;
    // True while the range rule sets a sensitivity and its unit, so that it does not run on its
    // own change.
    bool m_OnTimePeriodChange = false;
};
