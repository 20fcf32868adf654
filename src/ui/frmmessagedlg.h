#pragma once

#include "protocol/job.h"
#include "ui/frmbasedlg.h"

class QLabel;
class QPushButton;

// The one way the program reports to the user: an error, a warning, an information or a yes/no
// question over a window. Only one message is on screen at a time; a message asked for while
// another is up is not shown.
class TfrmMessageDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    TfrmMessageDlg(QWidget* _parent, TMessageType _messageType, const QString& _text);

    TMessageType MessageType() const { return m_MessageType; }
    QString Text() const;

private:
    TMessageType m_MessageType;
    QLabel* m_Icon;
    QLabel* m_Text;
};

// Each returns the button pressed: mrYes or mrNo for a question, mrCancel otherwise. With another
// message on screen nothing is shown and the answer is mrNo when that one is a question, else
// mrCancel.
int ShowError(QWidget* _parent, const QString& _text);
int ShowWarning(QWidget* _parent, const QString& _text);
int ShowInformation(QWidget* _parent, const QString& _text);
int ShowQuestion(QWidget* _parent, const QString& _text);
int ShowMessage(QWidget* _parent, TMessageType _type, const QString& _text);

// The message on screen, or nullptr.
TfrmMessageDlg* MessageOnScreen();
// Closes the message on screen with mrCancel (the situation it asked about has changed).
void CloseMessageOnScreen();
