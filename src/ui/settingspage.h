#pragma once

#include "ui/captions.h"

#include <QWidget>

class QAction;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class TdmMain;
class TFieldBinder;

// The program's own preferences: language, logging, work folder and the window layout.
class TSettingsPage : public QWidget
{
    Q_OBJECT
public:
    TSettingsPage(TdmMain& _dmMain, QAction* _resetLayout, QWidget* _parent = nullptr);

    TFieldBinder& Binder() { return *m_Binder; }
    QComboBox* LanguageChooser() const { return m_Language; }
    // Shows the language in use (and the switching hint while languages may be switched).
    void ShowLanguage();
    QLabel* LanguageHint() const { return m_LanguageHint; }
    void Localize();

Q_SIGNALS:
    void LanguageChosen(int _localeId);

private:
    void FillLanguages();
    void Browse();

    TdmMain& m_DmMain;
    TCaptions m_Captions;
    TFieldBinder* m_Binder;
    QComboBox* m_Language;
    QLabel* m_LanguageHint = nullptr;
    QFormLayout* m_LanguageForm = nullptr;
    QLineEdit* m_WorkFolder;
};

// The languages in switching order: the built-in one first, then the language files.
QList<int> LanguageCycle(TdmMain& _dmMain);
