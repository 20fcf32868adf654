/*
 * Shows the progress of long operations. Init sets the mode, message, cancel permission, range and
 * position, disables the host window and its busy-sensitive actions, and shows the dialog; StepTo
 * moves the bar. When another mode takes over, the previous state is kept in m_Old, so
 * HideAndRestoreOld can bring back an operation that a connect or disconnect interrupted.
 * Otherwise it fills the bar and hides the dialog after a short timer. hideEvent resets the mode
 * and gives the host back its window unless a modal window is open. The close button and Escape
 * both go through Cancel.
 */
#include "ui/frmprogressbardlg.h"

#include "common/localizedtexts.h"
#include "ui/busyhost.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int c_PictureSize = 48;

QString CaptionOf(TTransferMode _mode)
{
    switch (_mode) {
    case tmRead:
        return Tr(Texts::CaptionOfRead);
    case tmWrite:
        return Tr(Texts::CaptionOfWrite);
    case tmExport:
        return Tr(Texts::CaptionOfExport);
    case tmImport:
        return Tr(Texts::CaptionOfImport);
    case tmConnecting:
        return Tr(Texts::CaptionOfConnecting);
    case tmDisconnecting:
        return Tr(Texts::CaptionOfDisconnecting);
    case tmReset:
        return Tr(Texts::CaptionOfReset);
    case tmDelete:
        return Tr(Texts::CaptionOfDelete);
    case tmInitialize1:
    case tmInitialize2:
        return Tr(Texts::CaptionOfInitialize);
    case tmNone:
        break;
    }
    return QString();
}

std::optional<QStyle::StandardPixmap> PictureOf(TTransferMode _mode)
{
    switch (_mode) {
    case tmRead:
    case tmExport:
        return QStyle::SP_ArrowDown;
    case tmWrite:
    case tmImport:
    case tmInitialize2:
        return QStyle::SP_ArrowUp;
    case tmConnecting:
        return QStyle::SP_DriveNetIcon;
    case tmDisconnecting:
        return QStyle::SP_BrowserStop;
    case tmReset:
    case tmInitialize1:
        return QStyle::SP_BrowserReload;
    case tmDelete:
    case tmNone:
        break;
    }
    return std::nullopt;
}

} // namespace

TfrmProgressbarDlg::TfrmProgressbarDlg(QWidget* _parent, TBusyHost* _host)
    : TfrmBaseDlg(_parent, QStringLiteral("frmProgressbarDlg"))
    , m_Host(_host)
    , m_Picture(new QLabel(this))
    , m_Text(new QLabel(this))
    , m_Bar(new QProgressBar(this))
    , m_CancelButton(new QPushButton(this))
{
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The delayed hide leaves the full bar on screen for 100 ms.
    m_HideTimer.setSingleShot(true);
    m_HideTimer.setInterval(100);
    connect(&m_HideTimer, &QTimer::timeout, this, &QWidget::hide);
    m_Picture->setFixedSize(c_PictureSize, c_PictureSize);
    m_Text->setWordWrap(true);
    m_Text->setMinimumWidth(320);
    m_Text->setObjectName(QStringLiteral("ProgressText"));
    m_Bar->setObjectName(QStringLiteral("ProgressBar"));
    m_CancelButton->setObjectName(QStringLiteral("ButtonCancel"));
    connect(m_CancelButton, &QPushButton::clicked, this, &TfrmProgressbarDlg::Cancel);

    auto* top = new QHBoxLayout;
    top->addWidget(m_Picture, 0, Qt::AlignTop);
    auto* right = new QVBoxLayout;
    right->addWidget(m_Text);
    right->addWidget(m_Bar);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    setMinimumWidth(420);
    Localize();
    SetInitPhase(false);
}

// Only these four modes show a percentage; every other mode runs a marquee.
bool TfrmProgressbarDlg::IsPercentMode(TTransferMode _mode)
{
    return _mode == tmRead || _mode == tmWrite || _mode == tmExport || _mode == tmImport;
}

void TfrmProgressbarDlg::Localize()
{
    m_CancelButton->setText(Tr(Texts::ButtonCancel));
    setWindowTitle(CaptionOf(m_Mode));
}

void TfrmProgressbarDlg::Init(
    TTransferMode _mode, const QString& _message, bool _cancelAllowed, int _max, int _position)
{
    // A new operation keeps the dialog up.
    m_HideTimer.stop();
    // Switching a visible dialog to another mode is wrapped in LockDrawing and UnlockDrawing with
    // a token from 1 to 254, since bounded's upper limit is exclusive.
    const bool modeChanges = isVisible() && _mode != m_Mode;
    const int token = modeChanges ? int(QRandomGenerator::global()->bounded(1, 255)) : 0;
    if (modeChanges)
        LockDrawing(token);
    // A connect or disconnect shown over an operation returns to it; the state they replace is
    // remembered only when another mode takes over.
    if (m_Mode != tmConnecting && m_Mode != tmDisconnecting && (_mode != m_Mode || !isVisible()))
        m_Old = Current();
    m_Mode = _mode;
    m_Message = _message;
    m_CancelAllowed = _cancelAllowed;
    m_Max = _max;
    m_Position = _position;
    ApplyMode();
    if (modeChanges)
        UnlockDrawing(token);

    // The host is disabled only once; later Init calls find it already disabled and leave it.
    if (m_Host && !m_Host->WindowDisabled()) {
        m_Host->SetWindowDisabled(true);
        m_Host->SwitchOffBusySensitiveActions();
    }
    if (!isVisible())
        show();
}

void TfrmProgressbarDlg::ApplyMode()
{
    setWindowTitle(CaptionOf(m_Mode));
    if (const auto picture = PictureOf(m_Mode))
        m_Picture->setPixmap(
            style()->standardIcon(*picture, nullptr, this).pixmap(c_PictureSize, c_PictureSize));
    else
        m_Picture->clear();
    if (IsPercentMode(m_Mode)) {
        // A maximum of 0 or less falls back to 0–100. Example: with Max 0 and Position 150 the
        // range is 0–100 and the bar shows 100, clamped by qBound.
        m_Bar->setRange(0, m_Max > 0 ? m_Max : 100);
        m_Bar->setValue(qBound(0, m_Position, m_Bar->maximum()));
        m_Bar->setTextVisible(true);
        m_Bar->setFormat(QStringLiteral("%p%"));
    } else {
        // A running marquee.
        m_Bar->setRange(0, 0);
        // The text is hidden because a marquee has no percentage to show.
        m_Bar->setTextVisible(false);
    }
    m_Text->setText(m_Message);
    m_CancelButton->setEnabled(CancelEnabled());
}

// The position is stored even in marquee mode, so Current, and with it any restore, keeps it.
void TfrmProgressbarDlg::StepTo(int _position)
{
    m_Position = _position;
    if (IsPercentMode(m_Mode))
        m_Bar->setValue(qBound(0, _position, m_Bar->maximum()));
}

bool TfrmProgressbarDlg::CancelEnabled() const
{
    return m_CancelAllowed && m_Mode != tmDisconnecting;
}

bool TfrmProgressbarDlg::Marquee() const
{
    return m_Bar->maximum() == 0;
}

// The snapshot includes visibility; HideAndRestoreOld restores only a state that was on screen.
TfrmProgressbarDlg::TState TfrmProgressbarDlg::Current() const
{
    return { m_Mode, m_Message, m_CancelAllowed, m_Max, m_Position, isVisible() };
}

// With no usable saved state (none, not visible, or a connect, disconnect or none mode), the saved
// state is dropped and the bar is filled before the timed hide. An already hidden dialog or a hide
// already pending is left alone. Otherwise Init re-applies the saved state, and m_Old is then
// cleared so it is not restored twice.
void TfrmProgressbarDlg::HideAndRestoreOld()
{
    const std::optional<TState> old = m_Old;
    if (!old || !old->Visible || old->Mode == tmConnecting || old->Mode == tmDisconnecting
        || old->Mode == tmNone) {
        m_Old.reset();
        if (!isVisible() || m_HideTimer.isActive())
            return;
        if (IsPercentMode(m_Mode))
            m_Bar->setValue(m_Bar->maximum());
        // Long enough to see the bar full, without holding the GUI thread.
        m_HideTimer.start();
        return;
    }
    // The operation a connect interrupted comes back.
    Init(old->Mode, old->Message, old->CancelAllowed, old->Max, old->Position);
    m_Old.reset();
}

// The mode is read before hide because hideEvent resets it to tmNone. m_Old is dropped so a
// cancelled operation is never restored.
void TfrmProgressbarDlg::Cancel()
{
    if (!CancelEnabled())
        return;
    const TTransferMode mode = m_Mode;
    m_Old.reset();
    hide();
    if (m_OnCancel)
        m_OnCancel(mode);
}

// The host is re-enabled, raised and activated only when it has no modal window open.
void TfrmProgressbarDlg::hideEvent(QHideEvent* _event)
{
    TfrmBaseDlg::hideEvent(_event);
    m_Mode = tmNone;
    if (m_Host && !m_Host->HasModalWindow()) {
        m_Host->SwitchOnBusySensitiveActions();
        m_Host->SetWindowDisabled(false);
        if (QWidget* window = m_Host->HostWidget()) {
            window->raise();
            window->activateWindow();
        }
    }
}

// The close is always ignored; if cancel is not allowed, Cancel returns early and the dialog stays
// open.
void TfrmProgressbarDlg::closeEvent(QCloseEvent* _event)
{
    // The title bar's close button is the cancel button.
    _event->ignore();
    Cancel();
}

// Escape goes through Cancel instead of QDialog's plain hide.
void TfrmProgressbarDlg::reject()
{
    Cancel();
}
