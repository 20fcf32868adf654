#pragma once

#include "files/modulekeylist.h"
#include "ui/captions.h"
#include "ui/frmbasedlg.h"

#include <QHash>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TFieldBinder;
class TModuleRegistry;

// The module dialog: one registry row, which the caller has put into insert (new, clone) or edit
// state, on a tab per connection kind. OK checks the name and the identifiers and addresses against
// the key list and posts the row; any other way of closing cancels the edit.
class TfrmModuleDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    enum TTab : uint8_t { tbGeneral, tbQor, tbOrbiton, tbCloud, tbDirectIp };

    TfrmModuleDlg(TModuleRegistry& _registry, QWidget* _parent = nullptr);

    // Before each new, clone or modify, before the row is appended, cloned or put into edit.
    void CreateKeyList();
    void SetPowerUser(bool _powerUser) { m_PowerUser = _powerUser; }

    QLineEdit* Editor(const QString& _field) const { return m_Editors.value(_field); }
    QTabWidget* Tabs() const { return m_Tabs; }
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
    QLineEdit* AddEditor(QWidget* _page, const QString& _field, const TLocalizedText& _label);
    void RefreshTabMarks();
    void Refuse(const QString& _text, const QString& _field);

    TModuleRegistry& m_Registry;
    TFieldBinder* m_Binder;
    TCaptions m_Captions;
    TModuleKeyList m_Keys;
    QTabWidget* m_Tabs;
    QHash<QString, QLineEdit*> m_Editors;
    QRadioButton* m_DefaultA;
    QRadioButton* m_DefaultB;
    QPushButton* m_Ok;
    QString m_ClonedName;
    bool m_PowerUser = false;
};
