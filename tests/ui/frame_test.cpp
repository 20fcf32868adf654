// The frame every window stands on: one message at a time, the progress dialog's modes and its
// return to an interrupted operation, the busy-sensitive actions.
#include "common/localizedtexts.h"
#include "core/connectionmode.h"
#include "support/qtprinters.h"
#include "ui/busyactions.h"
#include "ui/busyhost.h"
#include "ui/formmode.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmprogressbardlg.h"
#include "ui/messagetext.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A window that records what the dialogs ask of it.
class TFakeHost : public TBusyHost
{
public:
    QWidget* HostWidget() override { return &m_Widget; }
    void SwitchOffBusySensitiveActions() override { ++m_Off; }
    void SwitchOnBusySensitiveActions() override { ++m_On; }
    bool WindowDisabled() const override { return m_Disabled; }
    void SetWindowDisabled(bool _disabled) override { m_Disabled = _disabled; }
    TFormMode FormMode() const override { return m_Mode; }
    void SetFormMode(TFormMode _mode) override { m_Mode = _mode; }
    bool HasModalWindow() const override { return m_Modal; }
    void SetHasModalWindow(bool _value) override { m_Modal = _value; }

    QWidget m_Widget;
    int m_Off = 0;
    int m_On = 0;
    bool m_Disabled = false;
    bool m_Modal = false;
    TFormMode m_Mode = fmConnected;
};

} // namespace

TEST(TfrmMessageDlg, ASecondMessageIsNotShownAndAQuestionThenReadsNo)
{
    QWidget parent;
    parent.show();
    int nestedQuestion = -1;
    int nestedError = -1;
    QString textOnScreen;
    // While the first message is up, two more are asked for.
    QTimer::singleShot(50, [&] {
        textOnScreen = MessageOnScreen() ? MessageOnScreen()->Text() : QString();
        nestedQuestion = ShowQuestion(&parent, QStringLiteral("second"));
        nestedError = ShowError(&parent, QStringLiteral("third"));
        MessageOnScreen()->findChild<QPushButton*>(QStringLiteral("ButtonYes"))->click();
    });
    EXPECT_EQ(ShowQuestion(&parent, QStringLiteral("first")), mrYes);
    EXPECT_EQ(textOnScreen, QStringLiteral("first"));
    // The message on screen is a question, so whatever else is asked reads "no".
    EXPECT_EQ(nestedQuestion, mrNo);
    EXPECT_EQ(nestedError, mrNo);
    EXPECT_EQ(MessageOnScreen(), nullptr);

    // Under an error on screen a nested question reads cancel, the error's one button.
    int underError = -1;
    QTimer::singleShot(50, [&] {
        underError = ShowQuestion(&parent, QStringLiteral("nested"));
        MessageOnScreen()->findChild<QPushButton*>(QStringLiteral("ButtonOk"))->click();
    });
    EXPECT_EQ(ShowError(&parent, QStringLiteral("error")), mrCancel);
    EXPECT_EQ(underError, mrCancel);
}

TEST(TfrmMessageDlg, ClosingTheMessageOnScreenAnswersCancel)
{
    QWidget parent;
    parent.show();
    QTimer::singleShot(50, [] { CloseMessageOnScreen(); });
    EXPECT_EQ(ShowQuestion(&parent, QStringLiteral("still connected?")), mrCancel);
}

TEST(WrapMessageText, LongTextBreaksAtTheLastBlankWithinTheWidth)
{
    QStringList words;
    while (words.join(u' ').size() < 150)
        words << QStringLiteral("szó%1").arg(words.size());
    const QString text = words.join(u' ').left(150);
    const QStringList lines = WrapMessageText(text).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_LE(lines.at(0).size(), 100);
    // Nothing lost but the blank the break took.
    EXPECT_EQ(lines.at(0) + u' ' + lines.at(1), text);
    EXPECT_TRUE(text.at(lines.at(0).size()) == u' ');

    const struct
    {
        QString Text;
        int Width;
        QString Wrapped;
    } cases[] = {
        { QStringLiteral("short"), 10, QStringLiteral("short") },
        { QStringLiteral("aaaa-bbbb cc"), 6, QStringLiteral("aaaa-\r\nbbbb\r\ncc") },
        { QStringLiteral("abcdefghij"), 4, QStringLiteral("abcd\r\nefgh\r\nij") },
        { QStringLiteral("one\ntwo"), 10, QStringLiteral("one\r\ntwo") },
    };
    for (const auto& item : cases)
        EXPECT_EQ(WrapMessageText(item.Text, item.Width), item.Wrapped) << item.Text.toStdString();
}

TEST(TfrmProgressbarDlg, ModesChooseBarAndCancelAndKeepTheWindowBusy)
{
    TFakeHost host;
    TfrmProgressbarDlg dialog(nullptr, &host);
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    ASSERT_NE(bar, nullptr);

    dialog.Init(tmRead, QStringLiteral("reading"), true, 10, 3);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Marquee());
    EXPECT_EQ(bar->value(), 3);
    EXPECT_TRUE(dialog.CancelEnabled());
    EXPECT_EQ(dialog.Caption(), Tr(Texts::CaptionOfRead));
    EXPECT_TRUE(host.m_Disabled);
    EXPECT_EQ(host.m_Off, 1);
    dialog.StepTo(7);
    EXPECT_EQ(bar->value(), 7);

    dialog.Init(tmDisconnecting, QStringLiteral("bye"), true, 0, 0);
    EXPECT_TRUE(dialog.Marquee());
    // Disconnecting can never be cancelled.
    EXPECT_FALSE(dialog.CancelEnabled());
    // The window was busy already: not switched off twice.
    EXPECT_EQ(host.m_Off, 1);

    dialog.hide();
    EXPECT_FALSE(host.m_Disabled);
    EXPECT_EQ(host.m_On, 1);
}

TEST(TfrmProgressbarDlg, AConnectShownOverAReadReturnsToTheRead)
{
    TFakeHost host;
    TfrmProgressbarDlg dialog(nullptr, &host);
    dialog.Init(tmRead, QStringLiteral("reading"), true, 100, 40);
    dialog.Init(tmConnecting, QStringLiteral("connecting"), true, 0, 0);
    dialog.Init(tmConnecting, QStringLiteral("connecting, step 2"), true, 0, 0);
    ASSERT_TRUE(dialog.Remembered().has_value());
    EXPECT_EQ(dialog.Remembered()->Mode, tmRead);

    dialog.HideAndRestoreOld();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Current().Mode, tmRead);
    EXPECT_EQ(dialog.Current().Message, QStringLiteral("reading"));
    EXPECT_EQ(dialog.Current().Position, 40);

    // Nothing remembered any more: the next call hides, a moment later (the bar is seen full)
    // and without holding the GUI thread.
    dialog.HideAndRestoreOld();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 2000));

    // A connect on its own just goes; a new operation meanwhile keeps the dialog up.
    dialog.Init(tmConnecting, QStringLiteral("connecting"), true, 0, 0);
    dialog.HideAndRestoreOld();
    dialog.Init(tmRead, QStringLiteral("reading again"), true, 100, 0);
    QTest::qWait(200);
    EXPECT_TRUE(dialog.isVisible());
}

TEST(TfrmProgressbarDlg, CancelClosesAndHandsOverTheModeOnlyWhenAllowed)
{
    TFakeHost host;
    TfrmProgressbarDlg dialog(nullptr, &host);
    std::vector<TTransferMode> cancelled;
    dialog.SetOnCancel([&](TTransferMode _mode) { cancelled.push_back(_mode); });

    dialog.Init(tmWrite, QStringLiteral("writing"), false, 10, 1);
    dialog.Cancel();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(cancelled.empty());

    dialog.Init(tmConnecting, QStringLiteral("connecting"), true, 0, 0);
    dialog.findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_EQ(cancelled.front(), tmConnecting);
    // A cancelled connect does not come back by the next hide.
    EXPECT_FALSE(dialog.Remembered().has_value());
}

TEST(TBusyActions, SwitchingOffTakesOnlyEnabledSensitiveActionsAndBringsThemBack)
{
    QAction sensitive;
    QAction alreadyOff;
    QAction other;
    alreadyOff.setEnabled(false);
    TBusyActions actions;
    actions.Add(&sensitive, TBusyActions::c_Sensitive);
    actions.Add(&alreadyOff, TBusyActions::c_Sensitive);
    actions.Add(&other, 0);

    actions.SwitchOff();
    EXPECT_FALSE(actions.CanEnable());
    EXPECT_FALSE(sensitive.isEnabled());
    EXPECT_EQ(TBusyActions::Tag(&sensitive), TBusyActions::c_SwitchedOff);
    EXPECT_EQ(TBusyActions::Tag(&alreadyOff), TBusyActions::c_Sensitive);
    EXPECT_TRUE(other.isEnabled());
    EXPECT_FALSE(TBusyActions::Allowed(&sensitive));

    actions.SwitchOn();
    EXPECT_TRUE(actions.CanEnable());
    EXPECT_TRUE(sensitive.isEnabled());
    EXPECT_FALSE(alreadyOff.isEnabled());
    EXPECT_EQ(TBusyActions::Tag(&sensitive), TBusyActions::c_Sensitive);
}
