// The module actions of the main window and their dialogs: which show when, the password dialog's
// rules, and the requests that reach the in-process module.
#include "common/localizedtexts.h"
#include "common/md5.h"
#include "engine/connectionmanager.h"
#include "inprocessmodule.h"
#include "model/properties/synctimestamp.h"
#include "support/dataslotfixture.h"
#include "support/qtprinters.h"
#include "ui/connectionpage.h"
#include "ui/frmchangepassworddlg.h"
#include "ui/frmprogressbardlg.h"
#include "ui/frmtimesyncdlg.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

namespace {

// Upper bound in milliseconds (20 s) for each qWaitFor below; qWaitFor keeps processing Qt events
// while it polls, so window timers and manager notifications still run during the wait.
constexpr int c_WaitMs = 20000;

// Each test starts a module inside this process on a port the system picks ("--port 0"), then
// builds a connection manager whose connector factory reaches that module, and waits until the
// manager reports ready.
class ModuleActions : public testing::Test, public TWindowFixture
{
protected:
    void SetUp() override
    {
        QString error;
        // An ASSERT in SetUp ends SetUp and skips the test body; the module's own error text is
        // printed with the failure.
        ASSERT_TRUE(m_InProcess.Start({ "--port", "0" }, &error)) << error.toStdString();
        // The manager takes the identity and remote-event sinks from DmMain, so its connect
        // results and events appear where the window reads them.
        m_Manager = std::make_unique<TConnectionManager>(
            &DmMain->Identity(), &DmMain->RemoterEvents(), m_InProcess.Factory());
        // The global is published before Start and cleared in TearDown before reset, so it never
        // points at a destroyed manager.
        g_ConnectionManager = m_Manager.get();
        m_Manager->Start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
    }
    // Shutdown runs in a fixed order: finalize is requested, termination is awaited while events
    // are served, then DoBeforeDestroy runs, and only then is the manager released; EXPECT rather
    // than ASSERT lets the later steps run even if termination times out.
    void TearDown() override
    {
        m_Manager->RequestFinalize();
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
        m_Manager->DoBeforeDestroy();
        g_ConnectionManager = nullptr;
        m_Manager.reset();
    }

    // Drives the connection page as a user would: UDP mode, the loopback address, the module's
    // actual port and the given password, then the Connect action. It returns true only once the
    // window says connected, the manager has finished at least one connect and the progress dialog
    // is gone, which means the whole connect sequence has ended.
    bool Connect(const QString& _password)
    {
        Window->ShowPage(pgConnection);
        Window->ActConnectionMode(cmUDP)->trigger();
        TConnectionPage* page = Window->ConnectionPage();
        Enter(page->ParameterEditor(QStringLiteral("UDP_ADDRESS")), QStringLiteral("127.0.0.1"));
        page->ModulePortEditor()->setValue(m_InProcess.Port());
        page->PasswordEditor()->setText(_password);
        Window->ActConnect()->trigger();
        return QTest::qWaitFor(
            [this] {
                return Window->Connected() && m_Manager->CompletedConnects() > 0
                    && !Window->ProgressDialog()->isVisible();
            },
            c_WaitMs);
    }
    // Counterpart of Connect: true once the window is no longer connected and the manager no
    // longer has a connect requested.
    bool Disconnect()
    {
        Window->ShowPage(pgConnection);
        Window->ActDisconnect()->trigger();
        return QTest::qWaitFor(
            [this] { return !Window->Connected() && !m_Manager->ConnectRequested(); }, c_WaitMs);
    }
    // Finds an action by its object name under the window; this gives nullptr if no action has
    // that name.
    QAction* Action(const char* _name) const { return Window->findChild<QAction*>(QLatin1String(_name)); }
    // Reads, through the module's interpreter, the stored password digest for a level name such as
    // "AP1"; the tests compare it with Md5Hex of the plain password they expect.
    QString ModulePassword(const char* _level)
    {
        QString digest;
        m_InProcess.Module()->WithInterpreter([&](TModuleInterpreter& _interpreter) {
            digest = _interpreter.State().PasswordDigest(QLatin1String(_level));
        });
        return digest;
    }
    // True if any row of the module's "DEBLOG" table has exactly this text. Requests are handled
    // asynchronously, so the tests poll this inside qWaitFor rather than checking it once.
    bool ModuleLogged(const QString& _text)
    {
        bool found = false;
        m_InProcess.Module()->WithInterpreter([&](TModuleInterpreter& _interpreter) {
            const TModuleTable* log = _interpreter.State().Table(QStringLiteral("DEBLOG"));
            for (const TModuleRow& row : log->Rows())
                found = found || row.Value(QStringLiteral("text")) == _text;
        });
        return found;
    }

    TInProcessModule m_InProcess;
    std::unique_ptr<TConnectionManager> m_Manager;
};

// The visible and enabled state of each new action, page by page.
struct TExpected
{
    const char* Action;
    TPage Page;
    bool Visible;
    // Enabled is checked only when Visible is true, so entries for hidden actions can leave it
    // false.
    bool Enabled;
};

// Each entry switches to its page before the lookup, because visibility depends on the current
// page; the same action can therefore appear once per page. An ASSERT failure here returns only
// from this helper and skips the remaining entries.
void ExpectActions(TfrmMain& _window, std::initializer_list<TExpected> _expected)
{
    for (const TExpected& e : _expected) {
        _window.ShowPage(e.Page);
        QAction* action = _window.findChild<QAction*>(QLatin1String(e.Action));
        ASSERT_NE(action, nullptr) << e.Action;
        EXPECT_EQ(action->isVisible(), e.Visible) << e.Action << " on page " << int(e.Page);
        if (e.Visible) {
            EXPECT_EQ(action->isEnabled(), e.Enabled) << e.Action << " on page " << int(e.Page);
        }
    }
}

} // namespace

TEST_F(ModuleActions, VisibleByPageConnectionAndLevel)
{
    // Offline only the page actions and the advanced page show.
    ExpectActions(*Window,
        {
            { "actChangeAdminPassword", pgConnection, false, false },
            { "actChangeSuperAdminPassword", pgConnection, false, false },
            { "actFactoryReset", pgConnection, false, false },
            { "actTimeSync", pgStatus, false, false },
            { "actTestMessage", pgGeneral, false, false },
            { "actManualCancelAlarms", pgEvents, false, false },
            { "actDebug", pgConnection, false, false },
            { "actAdvancedOptions", pgConnection, true, true },
            { "actPageSettings", pgConnection, true, true },
            { "actPageRegistry", pgStatus, true, true },
        });
    // A page action switches the page, and the navigation list follows it: its row index equals
    // the page's enum value.
    Action("actPageGeneral")->trigger();
    EXPECT_EQ(Window->CurrentPage(), pgGeneral);
    EXPECT_EQ(Window->Navigation()->currentRow(), int(pgGeneral));

    // An administrator over direct IP: no super password, no factory reset, no debug page.
    ASSERT_TRUE(Connect(QStringLiteral("1234")));
    // With password "1234" each action shows only on its own page: admin password on the
    // connection page, time sync on status, test message on general, and alarm cancelling on
    // events.
    ExpectActions(*Window,
        {
            { "actChangeAdminPassword", pgConnection, true, true },
            { "actChangeSuperAdminPassword", pgConnection, false, false },
            { "actFactoryReset", pgConnection, false, false },
            { "actDebug", pgConnection, false, false },
            { "actChangeAdminPassword", pgStatus, false, false },
            { "actTimeSync", pgStatus, true, true },
            { "actTimeSync", pgGeneral, false, false },
            { "actTestMessage", pgGeneral, true, true },
            { "actManualCancelAlarms", pgEvents, true, true },
            { "actManualCancelAlarms", pgGeneral, false, false },
        });
    ASSERT_TRUE(Disconnect());

    // The super administrator sees both password changes.
    ASSERT_TRUE(Connect(QStringLiteral("8765")));
    // Password "8765" adds the super-administrator password change on top of the administrator's.
    ExpectActions(*Window,
        {
            { "actChangeAdminPassword", pgConnection, true, true },
            { "actChangeSuperAdminPassword", pgConnection, true, true },
        });
    ASSERT_TRUE(Disconnect());
}

TEST_F(ModuleActions, SingleActionsReachTheModule)
{
    // Catches every message box shown during the test; the final check requires that none
    // appeared.
    TMessageCatcher messages;
    ASSERT_TRUE(Connect(QStringLiteral("1234")));
    Window->ShowPage(pgGeneral);
    // The result is checked on the module's side, in its debug log, not in the window.
    Action("actTestMessage")->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return ModuleLogged(QStringLiteral("Test report queued")); }, c_WaitMs));
    Window->ShowPage(pgEvents);
    Action("actManualCancelAlarms")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([this] { return ModuleLogged(QStringLiteral("Alarm stopped")); }, c_WaitMs));

    // The time dialog: a time of day today, sent in UTC.
    Window->ShowPage(pgStatus);
    // The dialog already exists as a child of the window before it is shown, so it can be found by
    // object name and scheduled against.
    auto* timeDialog = Window->findChild<TfrmTimeSyncDlg*>(QStringLiteral("frmTimeSyncDlg"));
    ASSERT_NE(timeDialog, nullptr);
    const QTime chosen(6, 7, 8);
    // Triggering the action shows the dialog modally and blocks in its own event loop. The steps
    // are therefore queued first with a 100 ms timer and run inside that loop; clicking OK ends
    // the loop and lets trigger() return.
    QTimer::singleShot(100, timeDialog, [timeDialog, chosen] {
        // The dialog opens on the system-time choice with the time editor disabled; choosing a
        // time of day enables the editor.
        EXPECT_TRUE(timeDialog->SystemTimeChoice()->isChecked());
        EXPECT_FALSE(timeDialog->TimeEditor()->isEnabled());
        timeDialog->TimeOfDayChoice()->setChecked(true);
        EXPECT_TRUE(timeDialog->TimeEditor()->isEnabled());
        timeDialog->TimeEditor()->setTime(chosen);
        timeDialog->OkButton()->click();
    });
    Action("actTimeSync")->trigger();
    // The expected stamp is built with the same SyncTimeStamp helper from today's date and the
    // chosen time, so the dialog's value and the module's log line can both be compared with it.
    const QString expected = SyncTimeStamp(QDateTime(QDate::currentDate(), chosen));
    EXPECT_EQ(timeDialog->Timestamp(), expected);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return ModuleLogged(QStringLiteral("Clock set to ") + expected); }, c_WaitMs));
    EXPECT_TRUE(messages.Seen().empty());
}

TEST_F(ModuleActions, PasswordDialogChangesTheModulesPassword)
{
    TMessageCatcher messages;
    ASSERT_TRUE(Connect(QStringLiteral("8765")));
    auto* dialog = Window->findChild<TfrmChangePasswordDlg*>(QStringLiteral("frmChangePasswordDlg"));
    ASSERT_NE(dialog, nullptr);
    bool waitedDisabled = false;
    // As with the time dialog, these steps run inside the modal loop that trigger() starts below.
    QTimer::singleShot(100, dialog, [&] {
        EXPECT_EQ(dialog->windowTitle(), Tr(Texts::SuperAdminPasswordChange));
        dialog->CurrentPassword()->setText(QStringLiteral("8765"));
        dialog->NewPassword()->setText(QStringLiteral("5678"));
        dialog->Confirmation()->setText(QStringLiteral("5678"));
        dialog->OkButton()->click();
        // The module is being asked: neither button may be pressed meanwhile.
        waitedDisabled = !dialog->OkButton()->isEnabled() && !dialog->CancelButton()->isEnabled();
    });
    // Returns only after the dialog has closed, which here follows the successful change.
    Action("actChangeSuperAdminPassword")->trigger();
    EXPECT_TRUE(waitedDisabled);
    EXPECT_EQ(dialog->PasswordOperationStatus(), pcsChangePasswordSuccess);
    // Only the level being changed is rewritten: AP2 now holds the digest of "5678", while AP1
    // still holds the one for "1234".
    EXPECT_EQ(ModulePassword("AP2"), Md5Hex(QStringLiteral("5678")));
    EXPECT_EQ(ModulePassword("AP1"), Md5Hex(QStringLiteral("1234")));
    EXPECT_TRUE(messages.Seen().empty());

    // The administrator's password cannot stand in for the super administrator's: the dialog stays
    // open with its warning.
    QTimer::singleShot(100, dialog, [&] {
        EXPECT_TRUE(dialog->CurrentPassword()->text().isEmpty()) << "each showing starts empty";
        dialog->CurrentPassword()->setText(QStringLiteral("1234"));
        dialog->NewPassword()->setText(QStringLiteral("9999"));
        dialog->Confirmation()->setText(QStringLiteral("9999"));
        dialog->OkButton()->click();
        QTimer::singleShot(0, dialog, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.Seen().empty(); }, c_WaitMs));
            EXPECT_TRUE(dialog->isVisible());
            dialog->CancelButton()->click();
        });
    });
    Action("actChangeSuperAdminPassword")->trigger();
    // The warning names the wrong current password, and the super-administrator digest is still
    // the one from the first change.
    EXPECT_TRUE(messages.Saw(mtWarning, Tr(Texts::InvalidCurrentPassword)));
    EXPECT_EQ(ModulePassword("AP2"), Md5Hex(QStringLiteral("5678")));
}

namespace {

// The dialog alone, over a worker whose module never answers.
class PasswordDialog : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp must run first, because it creates the connector and slot used on the
        // next lines.
        DataSlotFixture::SetUp();
        // A responder that returns no chunks, so every request goes unanswered.
        m_Connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; });
        m_Dialog.Operation().SetDataSlot(m_Slot.get());
        m_Dialog.SetInitPhase(false);
    }
    // Sets the three entries with setText rather than by typing, so every test case starts from
    // exactly these strings.
    void Fill(const char* _current, const char* _new, const char* _confirmation)
    {
        m_Dialog.CurrentPassword()->setText(QLatin1String(_current));
        m_Dialog.NewPassword()->setText(QLatin1String(_new));
        m_Dialog.Confirmation()->setText(QLatin1String(_confirmation));
    }

    TfrmChangePasswordDlg m_Dialog;
    TMessageCatcher m_Messages;
};

} // namespace

TEST_F(PasswordDialog, EntriesAreCheckedInOrderAndNothingIsSentUntilTheyPass)
{
    struct TCase
    {
        const char* Current;
        const char* New;
        const char* Confirmation;
        TMessageType Type;
        const TLocalizedText* Message;
    };
    // Each row breaks one rule while the others pass. Empty new password or empty confirmation
    // gives the same warning, a mismatch gives its own warning, and a three-character current
    // password with matching new entries is reported as an error rather than a warning.
    const TCase cases[] = {
        { "", "abcd", "abcd", mtWarning, &Texts::CurrentPasswordRequired },
        { "1234", "", "abcd", mtWarning, &Texts::NewPasswordRequired },
        { "1234", "abcd", "", mtWarning, &Texts::NewPasswordRequired },
        { "1234", "abcd", "abce", mtWarning, &Texts::NewPasswordsDifferrents },
        { "123", "abcd", "abcd", mtError, &Texts::NewPasswordLengthError },
    };
    for (const TCase& c : cases) {
        // Labels any failure with the expected message, so the failing case is easy to identify.
        SCOPED_TRACE(Tr(*c.Message).toStdString());
        // Clearing the catcher makes Saw check only what this case produced.
        m_Messages.Clear();
        Fill(c.Current, c.New, c.Confirmation);
        m_Dialog.Accept();
        EXPECT_TRUE(m_Messages.Saw(c.Type, Tr(*c.Message)));
        // Each refusal gives the buttons back.
        EXPECT_TRUE(m_Dialog.OkButton()->isEnabled());
        EXPECT_TRUE(m_Dialog.CancelButton()->isEnabled());
    }
    // None of the five refusals sent anything to the module.
    EXPECT_EQ(m_Connector->RequestCount(), 0);
}

TEST_F(PasswordDialog, RefusedCharactersCannotBeTyped)
{
    // The dialog must be shown for keyClicks to go through the editors' input filtering.
    m_Dialog.show();
    QTest::keyClicks(m_Dialog.CurrentPassword(), QStringLiteral("a?b'c=d"));
    QTest::keyClicks(m_Dialog.NewPassword(), QStringLiteral("a?b'c~d"));
    QTest::keyClicks(m_Dialog.Confirmation(), QStringLiteral("123456789"));
    // The current password may hold a question mark; a new one may not.
    EXPECT_EQ(m_Dialog.CurrentPassword()->text(), QStringLiteral("a?bcd"));
    EXPECT_EQ(m_Dialog.NewPassword()->text(), QStringLiteral("abcd"));
    // Nine digits typed and eight kept: the confirmation holds at most eight characters. The
    // apostrophe, "=" and "~" are dropped, and "?" is dropped only from the new password.
    EXPECT_EQ(m_Dialog.Confirmation()->text(), QStringLiteral("12345678"));
}

TEST_F(PasswordDialog, SilentModuleFreesTheButtonsAtTheBound)
{
    // The wait for the module's answer is bounded at 300 ms instead of the default.
    m_Dialog.Operation().SetBoundMs(300);
    Fill("1234", "abcd", "abcd");
    m_Dialog.Accept();
    // While the request waits, both buttons are disabled.
    EXPECT_FALSE(m_Dialog.OkButton()->isEnabled());
    EXPECT_FALSE(m_Dialog.CancelButton()->isEnabled());
    // Once the bound passes, the buttons come back. The 10 s limit leaves a wide margin over the
    // 300 ms bound.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Dialog.OkButton()->isEnabled(); }, 10000));
    EXPECT_TRUE(m_Dialog.CancelButton()->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return m_Messages.Saw(mtWarning, Tr(Texts::SetNewPasswordsFailed)); }, 5000));
    // No change request went out after the check that never came back.
    EXPECT_TRUE(m_Connector->Requests().filter(QStringLiteral("PERM:APC")).isEmpty());
}
