#pragma once

#include "ui/captions.h"
#include "ui/frminputdlg.h"

#include <QWidget>

class TInputs;
class TPropertyValueLists;
class TTableGrid;

// The inputs page: every input with its name, partition, zone, polarity, end-of-line supervision
// and sensitivities in their units; the window's modify action opens the input dialog on the
// selected one.
class TInputsPage : public QWidget
{
    Q_OBJECT
public:
    TInputsPage(TInputs& _inputs, TPropertyValueLists& _valueLists, const TInputDlgLookups& _lookups,
        QWidget* _parent = nullptr);

    TTableGrid* Grid() const { return m_Grid; }
    TfrmInputDlg* Dialog() const { return m_Dialog; }
    bool HasRows() const;

    // True when the row was changed.
    bool ModifyInput();
    void Localize();

Q_SIGNALS:
    // A double click or Return on a row: the window runs its modify action.
    void ModifyRequested();

private:
    TInputs& m_Inputs;
    TTableGrid* m_Grid;
    TfrmInputDlg* m_Dialog;
    TCaptions m_Captions;
};
