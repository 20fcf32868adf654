#pragma once

#include "ui/captions.h"
#include "ui/formmode.h"

#include <QWidget>

class TfrmShemaDlg;
class TShemas;
class TTableGrid;

// The notification schemas page: the live schemas with their channels, and the edits the main
// window's new, clone, modify and delete actions ask for, with the rules that refuse them.
class TShemasPage : public QWidget
{
    Q_OBJECT
public:
    TShemasPage(TShemas& _shemas, QWidget* _parent = nullptr);

    TTableGrid* Grid() const { return m_Grid; }
    TfrmShemaDlg* Dialog() const { return m_Dialog; }
    bool HasRows() const;

    // Each returns true when the table changed.
    bool AppendShema();
    bool CloneShema();
    bool ModifyShema();
    bool DeleteShema();

    // The page comes into view: the channels show the receivers as they are named now.
    void Entered();
    void Localize();

Q_SIGNALS:
    // A double click or Return on a row: the window runs its modify action.
    void ModifyRequested();

private:
    bool RunDialog(TEditState _state);

    TShemas& m_Shemas;
    TTableGrid* m_Grid;
    TfrmShemaDlg* m_Dialog;
    TCaptions m_Captions;
};
