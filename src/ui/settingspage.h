#pragma once

#include "ui/captions.h"

#include <QWidget>

class QAction;
class QComboBox;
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
    // Shows the language in use.
    void ShowLanguage();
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
    QLineEdit* m_WorkFolder;
};

// The languages in switching order: the built-in one first, then the language files.
QList<int> LanguageCycle(TdmMain& _dmMain);
