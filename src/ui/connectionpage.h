#pragma once

#include "core/connectionmode.h"
#include "ui/captions.h"
#include "ui/connectionparameters.h"

#include <QHash>
#include <QWidget>

class QAction;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableView;
class QToolButton;
class TdmMain;
class TFieldBinder;
class TRemoterEventsModel;

// The connection page: the five connection modes, the chosen mode's parameters (fields of the
// settings record), the password, the connect and disconnect buttons and the program event list.
class TConnectionPage : public QWidget
{
    Q_OBJECT
public:
    TConnectionPage(TdmMain& _dmMain, QWidget* _parent = nullptr);

    // Buttons of the window's actions: the five modes, then connect, disconnect and restart.
    void SetModeActions(const QList<QAction*>& _actions);
    void SetConnectionActions(const QList<QAction*>& _actions);

    // Shows exactly the parameters of the mode.
    void ShowParametersOf(TConnectionMode _mode, bool _powerUser);

    TFieldBinder& Binder() { return *m_Binder; }
    TConnectionParameters Parameters() const;
    QGroupBox* ParameterGroup() const { return m_ParameterGroup; }
    QGroupBox* PasswordGroup() const { return m_PasswordGroup; }
    QLineEdit* PasswordEditor() const { return m_Password; }
    QLineEdit* ParameterEditor(const QString& _field) const;
    QSpinBox* ModulePortEditor() const { return m_ModulePort; }
    QTableView* EventView() const { return m_Events; }

    void Localize();

Q_SIGNALS:
    // The user typed into a parameter of a network mode.
    void ParameterEdited(const QString& _field);

private:
    QLineEdit* AddParameter(const QString& _field, const TLocalizedText& _label, const TLocalizedText& _tip);
    void ClearRegistryChoice(const QString& _field);

    TdmMain& m_DmMain;
    TCaptions m_Captions;
    TFieldBinder* m_Binder;
    QGroupBox* m_ModeGroup;
    QGroupBox* m_ParameterGroup;
    QFormLayout* m_ParameterForm;
    QLabel* m_UsbHint;
    QSpinBox* m_ModulePort;
    QGroupBox* m_PasswordGroup;
    QLineEdit* m_Password;
    QWidget* m_ConnectionButtons;
    QTableView* m_Events;
    TRemoterEventsModel* m_EventsModel;
    QHash<QString, QLineEdit*> m_Parameters;
};
