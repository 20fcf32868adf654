#pragma once

#include "ui/captions.h"
#include "ui/frmbasedlg.h"

#include <array>

class QComboBox;
class QLineEdit;
class QPushButton;
class TFieldBinder;
class TShemas;

// The schema dialog: the name and the four channel slots of the schema row the caller has put
// into insert (new, clone) or edit state. OK checks the name and the channels and posts the row;
// any other way of closing cancels the edit.
class TfrmShemaDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmShemaDlg(TShemas& _shemas, QWidget* _parent = nullptr);

    QLineEdit* NameEditor() const { return m_Name; }
    // Slot 1..4.
    QComboBox* ChannelEditor(int _slot) const { return m_Channels.at(size_t(_slot - 1)); }
    QComboBox* ChannelTypeEditor(int _slot) const { return m_Types.at(size_t(_slot - 1)); }
    QPushButton* OkButton() const { return m_Ok; }
    const QString& ClonedName() const { return m_ClonedName; }

    // The checks of OK in their order; true when the row was posted.
    bool Accept();
    void Localize() override;

protected:
    void DoBeforeShow() override;
    void DoAfterShow() override;
    void done(int _result) override;

private:
    void ApplyChannelRules();
    void Refuse(const QString& _text, QWidget* _focus);

    TShemas& m_Shemas;
    TFieldBinder* m_Binder;
    TCaptions m_Captions;
    QLineEdit* m_Name;
    std::array<QComboBox*, 4> m_Channels {};
    std::array<QComboBox*, 4> m_Types {};
    QPushButton* m_Ok;
    QString m_ClonedName;
};
