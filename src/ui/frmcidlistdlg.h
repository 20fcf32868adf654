#pragma once

#include "ui/captions.h"
#include "ui/frmbasedlg.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TCidList;

// The Contact ID picker: the codes of the list (as its type filter lets them through) with their
// captions, narrowed by a filter on the caption. OK or a double click takes the focused row's
// code; Close takes none. The result is OK exactly when a code was taken.
class TfrmCidListDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmCidListDlg(TCidList& _cidList, QWidget* _parent = nullptr);

    const QString& SelectedCidCode() const { return m_SelectedCidCode; }
    QTableWidget* Grid() const { return m_Grid; }
    QLineEdit* FilterEditor() const { return m_Filter; }
    QPushButton* OkButton() const { return m_Ok; }
    // Rows the filter lets through.
    int VisibleRowCount() const;

    // Takes the focused row's code and closes with OK; false when no row is focused.
    bool Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;

private:
    void Fill();
    void ApplyFilter();

    TCidList& m_CidList;
    TCaptions m_Captions;
    QLineEdit* m_Filter;
    QTableWidget* m_Grid;
    QLabel* m_Empty;
    QPushButton* m_Ok;
    QString m_SelectedCidCode;
};
