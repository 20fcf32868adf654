/*
 * Shows modal message dialogs, at most one at a time. ShowMessage records the running dialog in a
 * guarded pointer, with its type, for as long as ShowModal runs. Any request that arrives
 * meanwhile gets the default answer at once and nothing is shown. The constructor picks the
 * caption, icon and buttons from the message type. MessageOnScreen and CloseMessageOnScreen reach
 * the open dialog through the same pointer.
 */
#include "ui/frmmessagedlg.h"

#include "common/localizedtexts.h"
#include "ui/messagetext.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// QPointer turns null when the dialog is destroyed, so the other functions never reach a dead
// dialog. The stored type decides the answer given to requests that arrive while it is open.
QPointer<TfrmMessageDlg> s_OnScreen;
TMessageType s_OnScreenType = mtNone;

// Information, mtNone and any other value all fall back to the Information caption; IconOf below
// falls back the same way.
QString CaptionOf(TMessageType _type)
{
    switch (_type) {
    case mtQuestion:
        return Tr(Texts::Question);
    case mtError:
        return Tr(Texts::Error);
    case mtWarning:
        return Tr(Texts::Warning);
    case mtInformation:
    case mtNone:
        break;
    }
    return Tr(Texts::Information);
}

QStyle::StandardPixmap IconOf(TMessageType _type)
{
    switch (_type) {
    case mtQuestion:
        return QStyle::SP_MessageBoxQuestion;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtInformation:
    case mtNone:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

} // namespace

TfrmMessageDlg::TfrmMessageDlg(QWidget* _parent, TMessageType _messageType, const QString& _text)
    : TfrmBaseDlg(_parent, QStringLiteral("frmMessageDlg"))
    , m_MessageType(_messageType)
    , m_Icon(new QLabel(this))
    , m_Text(new QLabel(this))
{
    setWindowTitle(CaptionOf(_messageType));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_Icon->setPixmap(style()->standardIcon(IconOf(_messageType), nullptr, this).pixmap(iconSize, iconSize));
    m_Icon->setAlignment(Qt::AlignTop);
    m_Text->setTextFormat(Qt::PlainText);
    // Plain text format means any markup in a message is shown literally; line ends are normalised
    // to LF after wrapping.
    m_Text->setText(WrapMessageText(_text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_Text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_Text->setObjectName(QStringLiteral("MessageText"));

    auto* body = new QHBoxLayout;
    body->addWidget(m_Icon);
    body->addWidget(m_Text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Each button closes the dialog with its own result through CloseWithOk.
    const auto addButton = [this, buttons](const QString& _caption, int _result) {
        auto* button = new QPushButton(_caption, this);
        connect(button, &QPushButton::clicked, this, [this, _result] { CloseWithOk(_result); });
        buttons->addWidget(button);
        return button;
    };
    QPushButton* first = nullptr;
    if (_messageType == mtQuestion) {
        first = addButton(Tr(Texts::ButtonYes), mrYes);
        first->setObjectName(QStringLiteral("ButtonYes"));
        addButton(Tr(Texts::ButtonNo), mrNo)->setObjectName(QStringLiteral("ButtonNo"));
    } else {
        // OK answers mrCancel, so a non-question message always returns mrCancel whether OK,
        // Escape or the close button ends it.
        first = addButton(Tr(Texts::ButtonOk), mrCancel);
        first->setObjectName(QStringLiteral("ButtonOk"));
    }
    // Enter picks Yes or OK.
    first->setDefault(true);
    first->setFocus();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
    // The dialog takes its content's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString TfrmMessageDlg::Text() const
{
    return m_Text->text();
}

int ShowMessage(QWidget* _parent, TMessageType _type, const QString& _text)
{
    // Example: a question asked while an error is up returns mrCancel, because the answer follows
    // the type already on screen, not the type requested.
    if (s_OnScreen)
        return s_OnScreenType == mtQuestion ? mrNo : mrCancel;
    TfrmMessageDlg dialog(_parent, _type, _text);
    // Points at the stack dialog only for as long as ShowModal runs; it is cleared again before
    // the dialog goes out of scope.
    s_OnScreen = &dialog;
    s_OnScreenType = _type;
    int result = dialog.ShowModal(_parent);
    s_OnScreen = nullptr;
    s_OnScreenType = mtNone;
    // Escape or the window's close button.
    if (result == QDialog::Rejected)
        result = _type == mtQuestion ? mrNo : mrCancel;
    return result;
}

int ShowError(QWidget* _parent, const QString& _text)
{
    return ShowMessage(_parent, mtError, _text);
}

int ShowWarning(QWidget* _parent, const QString& _text)
{
    return ShowMessage(_parent, mtWarning, _text);
}

int ShowInformation(QWidget* _parent, const QString& _text)
{
    return ShowMessage(_parent, mtInformation, _text);
}

int ShowQuestion(QWidget* _parent, const QString& _text)
{
    return ShowMessage(_parent, mtQuestion, _text);
}

TfrmMessageDlg* MessageOnScreen()
{
    return s_OnScreen.data();
}

// Ends the open dialog with mrCancel, even if it is a question; does nothing when no message is
// up.
void CloseMessageOnScreen()
{
    if (s_OnScreen)
        s_OnScreen->done(mrCancel);
}
