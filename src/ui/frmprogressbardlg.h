#pragma once

#include "core/connectionmode.h"
#include "ui/frmbasedlg.h"

#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class TBusyHost;

// Shows what the connection manager or the worker is doing: a caption and picture per transfer
// mode, the step's text and a bar (a percentage, or a running marquee for the modes without a
// measure). It keeps the window busy while it is up. A connect or disconnect shown over a running
// operation returns to it afterwards (HideAndRestoreOld). Its cancel button hands the mode it was
// showing to the cancel handler.
class TfrmProgressbarDlg : public TfrmBaseDlg
{
    Q_OBJECT
public:
    using TCancelHandler = std::function<void(TTransferMode _mode)>;

    struct TState
    {
        TTransferMode Mode = tmNone;
        QString Message;
        bool CancelAllowed = false;
        int Max = 0;
        int Position = 0;
        bool Visible = false;
    };

    TfrmProgressbarDlg(QWidget* _parent, TBusyHost* _host);

    void SetOnCancel(TCancelHandler _handler) { m_OnCancel = std::move(_handler); }

    void Init(TTransferMode _mode, const QString& _message, bool _cancelAllowed, int _max, int _position);
    void StepTo(int _position);
    void HideAndRestoreOld();
    // The cancel button.
    void Cancel();

    TState Current() const;
    const std::optional<TState>& Remembered() const { return m_Old; }
    bool CancelEnabled() const;
    bool Marquee() const;
    QString Caption() const { return windowTitle(); }

    void Localize() override;

protected:
    void hideEvent(QHideEvent* _event) override;
    void closeEvent(QCloseEvent* _event) override;
    void reject() override;

private:
    // Hides the dialog a moment after the bar has been shown full.
    QTimer m_HideTimer;
    static bool IsPercentMode(TTransferMode _mode);
    void ApplyMode();

    TBusyHost* m_Host;
    TCancelHandler m_OnCancel;
    TTransferMode m_Mode = tmNone;
    QString m_Message;
    bool m_CancelAllowed = false;
    int m_Max = 0;
    int m_Position = 0;
    std::optional<TState> m_Old;

    QLabel* m_Picture;
    QLabel* m_Text;
    QProgressBar* m_Bar;
    QPushButton* m_CancelButton;
};
