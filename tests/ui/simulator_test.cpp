// The window against the simulated module over direct IP: connecting, reading, editing through
// the editors, writing, and the ways a connection is refused or given up.
#include "common/localizedtexts.h"
#include "engine/connectionmanager.h"
#include "engine/informationcenter.h"
#include "engine/operationdriver.h"
#include "inprocessmodule.h"
#include "model/properties/propertycatalogue.h"
#include "protocol/dataslot.h"
#include "support/qtprinters.h"
#include "support/spawnedsim.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/editmarks.h"
#include "ui/eventqueuepage.h"
#include "ui/fieldbinder.h"
#include "ui/frmprogressbardlg.h"
#include "ui/generalpage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkProxy>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

namespace {

// Upper bound in milliseconds (20 s) for the waits below; a slower spawned simulator has to fit
// inside it as well.
constexpr int c_WaitMs = 20000;

// One property of a saved simulator state ("IPC1:CFG.LFQ").
QString SavedProperty(const QString& _stateFile, const QString& _key)
{
    QFile file(_stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no state file>");
    const QJsonObject cfg
        = QJsonDocument::fromJson(file.readAll()).object()["tables"].toObject()["CFG"].toObject();
    const QString group = _key.section(u'.', 0, 0);
    const QString name = _key.section(u'.', 1);
    for (const QJsonValue row : cfg["rows"].toArray()) {
        if (row.toObject()["group"].toString() != group)
            continue;
        for (const QJsonValue pair : row.toObject()["pairs"].toArray())
            if (pair.toArray().at(0).toString() == name)
                return pair.toArray().at(1).toString();
    }
    // An empty string when no group and name match.
    return QString();
}

// The default scenario as a module without per-channel codes, which reports through the central
// account code.
QString ScenarioWithoutChannelCodes(const QString& _folder)
{
    // The scenario file keeps CFG as a plain array of rows, unlike the state file's object with
    // "rows".
    QFile source(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"));
    if (!source.open(QIODevice::ReadOnly))
        return QString();
    QJsonObject root = QJsonDocument::fromJson(source.readAll()).object();
    QJsonObject tables = root["tables"].toObject();
    QJsonArray cfg = tables["CFG"].toArray();
    // The extra row is appended at the end of CFG.
    cfg.append(
        QJsonObject { { "group", "SVER:INFO" }, { "pairs", QJsonArray { QJsonArray { "VMIN31", "0" } } } });
    tables["CFG"] = cfg;
    root["tables"] = tables;
    const QString path = _folder + QStringLiteral("/scenario.json");
    QFile target(path);
    if (!target.open(QIODevice::WriteOnly))
        return QString();
    target.write(QJsonDocument(root).toJson());
    // The path on success; an empty string if either file fails to open, which the caller asserts
    // against.
    return path;
}

class WithSimulator : public testing::Test, public TWindowFixture
{
protected:
    void SetUp() override
    {
        // The state file lives in the fixture's Folder, so each test starts without an old state.
        m_StateFile = Folder.filePath(QStringLiteral("state.json"));
        // A default factory makes the manager use real UDP to a spawned simulator; the subclass
        // switches to the module inside the process.
        m_Manager = std::make_unique<TConnectionManager>(&DmMain->Identity(), &DmMain->RemoterEvents(),
            InProcess() ? m_InProcess.Factory() : TConnectorFactory());
        g_ConnectionManager = m_Manager.get();
        // The window came first here; the program makes the manager before it, and the window then
        // attaches its information queue itself.
        DmMain->Information().Attach(m_Manager->InformationQueue());
        m_Manager->Start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
        // Every 20 ms, while the progress dialog is visible, its current mode is recorded, so
        // tests can check which transfers showed progress.
        m_Sampler.setInterval(20);
        QObject::connect(&m_Sampler, &QTimer::timeout, [this] {
            if (Window->ProgressDialog()->isVisible())
                m_ProgressModes.insert(Window->ProgressDialog()->Current().Mode);
        });
        m_Sampler.start();
    }
    void TearDown() override
    {
        m_Sampler.stop();
        // Skips finalizing when there is no manager.
        if (m_Manager) {
            // As the window does: the end is awaited while this thread serves the job callbacks.
            m_Manager->RequestFinalize();
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
            m_Manager->DoBeforeDestroy();
        }
        g_ConnectionManager = nullptr;
        m_Manager.reset();
    }

    // Prepares the connection page without triggering Connect. Focus ends in the password editor,
    // where a test can press Return.
    void FillConnection(const QString& _address, const QString& _password)
    {
        Window->ShowPage(pgConnection);
        Window->ActConnectionMode(cmUDP)->trigger();
        TConnectionPage* page = Window->ConnectionPage();
        Enter(page->ParameterEditor(QStringLiteral("UDP_ADDRESS")), _address);
        page->ModulePortEditor()->setValue(InProcess() ? m_InProcess.Port() : m_Simulator.Port());
        page->PasswordEditor()->setText(_password);
        page->PasswordEditor()->setFocus();
    }
    // On timeout it reports every caught message and the window and manager state, so a failed
    // connect explains itself.
    bool WaitConnected()
    {
        const bool connected = QTest::qWaitFor(
            [this] {
                return Window->Connected() && m_Manager->CompletedConnects() > 0
                    && !Window->ProgressDialog()->isVisible();
            },
            c_WaitMs);
        if (!connected) {
            for (const auto& seen : m_Messages.Seen())
                ADD_FAILURE() << "message: " << seen.Text.toStdString();
            ADD_FAILURE() << "window connected " << Window->Connected() << ", manager connected "
                          << m_Manager->Connected() << ", connecting " << m_Manager->Connecting()
                          << ", completed " << m_Manager->CompletedConnects() << ", progress "
                          << Window->ProgressDialog()->isVisible() << ", events "
                          << DmMain->RemoterEvents().Texts().join(" / ").toStdString();
        }
        return connected;
    }
    // An operation counts as ended only when the driver has no type and is idle, the progress
    // dialog is hidden, and Read is offered again.
    bool WaitOperationEnded()
    {
        return QTest::qWaitFor(
            [this] {
                return Window->Driver().Type() == TOperationDriver::c_TypeNone && !Window->Driver().Busy()
                    && !Window->ProgressDialog()->isVisible() && Window->ActRead()->isEnabled();
            },
            c_WaitMs);
    }
    // Also requires the manager to have stopped connecting, so a refused attempt still in progress
    // does not count as disconnected.
    bool WaitDisconnected()
    {
        return QTest::qWaitFor(
            [this] {
                return !Window->Connected() && !m_Manager->ConnectRequested() && !m_Manager->Connecting();
            },
            c_WaitMs);
    }
    // Editors are found by their property key under the given page; this gives nullptr if the page
    // has no editor with that key.
    template<typename T> T* Editor(TPage _page, const QString& _key)
    {
        return Window->PageWidget(_page)->findChild<T*>(_key);
    }
    bool EventSeen(const QString& _text) const { return DmMain->RemoterEvents().Texts().contains(_text); }

    // The simulator on a free port, its state written when it stops.
    bool StartSimulator(const QStringList& _extra = {})
    {
        QString error;
        // Both variants take port 0 and save their state to m_StateFile. The spawned one runs the
        // built simulator binary and gets its own start timeout.
        const bool started = InProcess()
            ? m_InProcess.Start(QStringList { "--port", "0", "--save-state", m_StateFile } + _extra, &error)
            : m_Simulator.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
                QStringList { "--port", "0", "--save-state", m_StateFile } + _extra, c_WaitMs, &error);
        if (!started)
            ADD_FAILURE() << error.toStdString();
        return started;
    }

    // The module runs in the test's process, reached through the connector factory.
    virtual bool InProcess() const { return false; }

    TSpawnedSim m_Simulator;
    TInProcessModule m_InProcess;
    QString m_StateFile;
    std::unique_ptr<TConnectionManager> m_Manager;
    TMessageCatcher m_Messages;
    QTimer m_Sampler;
    // Ordered set of every mode the sampler saw, with duplicates folded.
    std::set<TTransferMode> m_ProgressModes;
};

// Where the real direct IP link is not the point of a test, the module answers from within the process.
class WithInProcessSimulator : public WithSimulator
{
protected:
    bool InProcess() const override { return true; }
};

} // namespace

TEST_F(WithSimulator, ConnectReadEditWriteReachesTheModule)
{
    // Each reply is delayed by 20 ms, long enough for the sampler to catch the connecting
    // progress.
    ASSERT_TRUE(StartSimulator({ "--delay-ms", "20" }));
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    EXPECT_TRUE(m_ProgressModes.count(tmConnecting));
    // Password "1234" gives access level 1, the administrator.
    EXPECT_EQ(DmMain->AccessLevel(), 1);
    EXPECT_TRUE(EventSeen(Tr(Texts::ReConnected)));
    EXPECT_TRUE(EventSeen(Tr(Texts::ReAdminAllowed)));
    EXPECT_FALSE(Window->ActConnect()->isEnabled());
    EXPECT_TRUE(Window->ActDisconnect()->isEnabled());

    Window->ShowPage(pgChannels);
    ASSERT_TRUE(Window->ActRead()->isVisible());
    // Write stays disabled until a read has enabled it.
    EXPECT_FALSE(Window->ActWrite()->isEnabled());
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    ASSERT_TRUE(DmMain->SettingBool(QStringLiteral("ENABLE_WRITE")));
    EXPECT_TRUE(Window->ActWrite()->isEnabled());
    // What was read shows in the editors: 90 000 ms as 90 seconds.
    EXPECT_EQ(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"))->text(), QStringLiteral("Central A"));
    EXPECT_EQ(Editor<QLineEdit>(pgChannels, ReceiverKey(2, "LFQ.DISPLAY"))->text(), QStringLiteral("90"));
    // The unit combo holds the unit's code as item data.
    EXPECT_EQ(Editor<QComboBox>(pgChannels, ReceiverKey(2, "LFQ.ME"))->currentData().toString(),
        QStringLiteral("2"));

    // Entering 5 on channel 1 stores 300000, which is 60000 per unit of that channel's current
    // choice.
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "LFQ.DISPLAY")), QStringLiteral("5"));
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "IP")), QStringLiteral("192.0.2.99"));
    EXPECT_EQ(DmMain->Property(ReceiverKey(1, "LFQ")), QStringLiteral("300000"));
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    // The write asked first (and was answered yes); nothing else was said.
    ASSERT_EQ(m_Messages.Seen().size(), 1u) << m_Messages.Seen().back().Text.toStdString();
    EXPECT_EQ(m_Messages.Seen().front().Type, mtQuestion);
    EXPECT_TRUE(DmMain->SettingBool(QStringLiteral("ENABLE_WRITE")));

    Window->ShowPage(pgConnection);
    Window->ActDisconnect()->trigger();
    ASSERT_TRUE(WaitDisconnected());
    // Stopping the spawned simulator makes it write the state file named by --save-state.
    ASSERT_TRUE(m_Simulator.Stop(c_WaitMs));
    EXPECT_EQ(SavedProperty(m_StateFile, ReceiverKey(1, "LFQ")), QStringLiteral("300000"));
    EXPECT_EQ(SavedProperty(m_StateFile, ReceiverKey(1, "IP")), QStringLiteral("192.0.2.99"));
    // What was not edited is not touched.
    EXPECT_EQ(SavedProperty(m_StateFile, ReceiverKey(2, "LFQ")), QStringLiteral("90000"));
}

TEST_F(WithSimulator, AfterARefusedPasswordReturnConnectsAtOnceWithTheRightOne)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("9999"));
    QLineEdit* password = Window->ConnectionPage()->PasswordEditor();
    // Return in the password editor starts the connect, with no need for the action.
    QTest::keyClick(password, Qt::Key_Return);
    // A refused password is followed by a disconnect; only after both can a second attempt start.
    ASSERT_TRUE(QTest::qWaitFor([this] { return EventSeen(Tr(Texts::ReAdminDenied)); }, c_WaitMs));
    ASSERT_TRUE(WaitDisconnected());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return password->isEnabled() && Window->ActConnect()->isEnabled(); }, c_WaitMs));

    // The module's handshake period is 30 s; the new link must not wait for the rest of it.
    const auto asked = std::chrono::steady_clock::now();
    Enter(password, QStringLiteral("1234"));
    ASSERT_TRUE(WaitConnected());
    // The 10 s bound is well under the module's 30 s handshake period.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_EQ(DmMain->AccessLevel(), 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [this] { return Window->StatusText().contains(Tr(Texts::StatusAccess).arg(Tr(Texts::AccessAdmin))); },
        c_WaitMs))
        << Window->StatusText().toStdString();
}

TEST_F(WithSimulator, AClosedPortFailsAtOnceWithItsReasonAndConnectIsOfferedAgain)
{
    // No module at the port: the network says so at the first handshake.
    QUdpSocket socket;
    // Binding a UDP port and closing it again leaves a loopback port with nothing listening on it.
    socket.setProxy(QNetworkProxy::NoProxy);
    ASSERT_TRUE(socket.bind(QHostAddress::LocalHost, 0));
    const quint16 closed = socket.localPort();
    socket.close();
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ConnectionPage()->ModulePortEditor()->setValue(closed);
    Window->ActConnect()->trigger();
    // The failure text uses a "%s" placeholder, so it is filled with replace and not arg.
    const QString reason = Tr(Texts::ReConnectFailed)
                               .replace(QStringLiteral("%s"),
                                   Tr(Texts::LinkRefused).arg(QStringLiteral("127.0.0.1:%1").arg(closed)));
    // A 5 s wait instead of c_WaitMs, which is what checks that the failure arrives at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Messages.Saw(mtError, reason); }, 5000));
    EXPECT_TRUE(EventSeen(reason));
    // After the failure, no connect stays requested.
    EXPECT_FALSE(m_Manager->ConnectRequested());
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return Window->ActConnect()->isEnabled() && Window->ConnectionPage()->PasswordGroup()->isEnabled()
                && Window->StatusText().startsWith(Tr(Texts::StatusDisconnected));
        },
        c_WaitMs));
}

TEST_F(WithInProcessSimulator, AWriteWithoutAnyWayToReportOrWithTwinCentralChannelsIsRefused)
{
    const QString scenario = ScenarioWithoutChannelCodes(Folder.path());
    ASSERT_FALSE(scenario.isEmpty());
    ASSERT_TRUE(StartSimulator({ "--scenario", scenario }));
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    Window->ShowPage(pgGeneral);
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());

    // Two "QOR" channels without an address on one port.
    Window->ShowPage(pgChannels);
    // Channel 1's address and channel 4's are cleared, and channel 4 is moved to port 3333.
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "IP")), QString());
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(4, "IP")), QString());
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(4, "PORT")), QStringLiteral("3333"));
    Window->ShowPage(pgGeneral);
    Window->ActWrite()->trigger();
    // The write stops at the check, switches to the channels page and starts no operation.
    EXPECT_TRUE(m_Messages.Saw(mtInformation, Tr(Texts::SameQorSettingsWarning)));
    EXPECT_EQ(Window->CurrentPage(), pgChannels);
    EXPECT_EQ(Window->Driver().Type(), TOperationDriver::c_TypeNone);

    // No address on any channel and no central account code.
    for (int n = 1; n <= c_ReceiverCount; ++n)
        Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(n, "IP")), QString());
    // Channel 4 is moved off port 3333 so the twin check passes and the account-code check is
    // reached.
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(4, "PORT")), QStringLiteral("3334"));
    Window->ShowPage(pgGeneral);
    Enter(Editor<QLineEdit>(pgGeneral, QStringLiteral("IPC:CFG.UC")), QString());
    m_Messages.Clear();
    Window->ActWrite()->trigger();
    // This refusal is a warning, and the page stays on general.
    EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(Texts::UserCodeForCidRequired)));
    EXPECT_EQ(Window->CurrentPage(), pgGeneral);
    EXPECT_EQ(Window->Driver().Type(), TOperationDriver::c_TypeNone);
}

TEST_F(WithInProcessSimulator, ABadAddressIsRefusedWithItsWarningAndNothingConnects)
{
    ASSERT_TRUE(StartSimulator());
    // The last octet, 300, is out of range, so the address is refused before anything connects.
    FillConnection(QStringLiteral("127.0.0.300"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(Texts::WrongModuleIpWarning)));
    EXPECT_FALSE(m_Manager->ConnectRequested());
    // Waiting 300 ms confirms that no connect starts later either; the sampler never saw a
    // progress dialog.
    QTest::qWait(300);
    EXPECT_FALSE(m_Manager->ConnectRequested());
    EXPECT_TRUE(m_ProgressModes.empty());
    m_Messages.Clear();
    // The entry stays for correcting; corrected, it connects.
    EXPECT_EQ(Window->ConnectionPage()->ParameterEditor(QStringLiteral("UDP_ADDRESS"))->text(),
        QStringLiteral("127.0.0.300"));
    Window->ConnectionPage()
        ->ParameterEditor(QStringLiteral("UDP_ADDRESS"))
        ->setText(QStringLiteral("127.0.0.1"));
    // The corrected entry is committed by focus, and Connect then uses it.
    Window->ConnectionPage()->ParameterEditor(QStringLiteral("UDP_ADDRESS"))->setFocus();
    Window->ActConnect()->trigger();
    EXPECT_TRUE(WaitConnected());
}

TEST_F(WithInProcessSimulator, AMissingPasswordIsRefusedOnTheNetwork)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QString());
    // With an empty password the window warns and never asks the manager to connect.
    Window->ActConnect()->trigger();
    EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(Texts::MissingPassword)));
    EXPECT_FALSE(m_Manager->ConnectRequested());
}

TEST_F(WithInProcessSimulator, AWrongPasswordGivesNoRightsAndEndsTheConnection)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("9999"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([this] { return EventSeen(Tr(Texts::ReAdminDenied)); }, c_WaitMs));
    // Denied, the access level is 0 both before and after the disconnect.
    EXPECT_EQ(DmMain->AccessLevel(), 0);
    // Over the network a refused password ends the connection.
    ASSERT_TRUE(WaitDisconnected());
    EXPECT_EQ(DmMain->AccessLevel(), 0);
    // The window follows on its next refresh; without a connection there is no access level to show.
    EXPECT_TRUE(QTest::qWaitFor(
        [this] {
            return !Window->StatusText().contains(Tr(Texts::StatusAccess).arg(QString()))
                && Window->ActConnect()->isEnabled();
        },
        c_WaitMs))
        << Window->StatusText().toStdString();
}

TEST_F(WithInProcessSimulator, CancellingTheConnectDisconnects)
{
    // Every reply comes late, so the connect sequence is still running when the user gives up.
    ASSERT_TRUE(StartSimulator({ "--delay-ms", "700" }));
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    TfrmProgressbarDlg* progress = Window->ProgressDialog();
    // The cancel is pressed only once the progress dialog shows connecting and its cancel button
    // is enabled, so it cancels the connect itself.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return progress->isVisible() && progress->Current().Mode == tmConnecting
                && progress->CancelEnabled();
        },
        c_WaitMs));
    progress->findChild<QPushButton*>(QStringLiteral("ButtonCancel"))->click();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(m_Manager->ConnectRequested());
    // The cancel is logged as an event, and no connected event ever follows.
    EXPECT_TRUE(EventSeen(Tr(Texts::Canceled)));
    EXPECT_EQ(DmMain->AccessLevel(), 2);
    ASSERT_TRUE(WaitDisconnected());
    EXPECT_FALSE(EventSeen(Tr(Texts::ReConnected)));
    EXPECT_TRUE(QTest::qWaitFor([this] { return Window->ActConnect()->isEnabled(); }, c_WaitMs));
}

TEST_F(WithInProcessSimulator, ClosingWhileConnectedEndsTheConnectionInTime)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    // The window finalizes the manager itself and closes when it has ended, answering the worker's
    // calls meanwhile.
    EXPECT_FALSE(Window->close());
    EXPECT_FALSE(Window->isVisible());
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
    // Termination is measured from the refused close and must come within the manager's finalize
    // wait.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, TConnectionManager::c_FinalizeWait);
    // The window's second close, on the manager's last notification, goes through.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Window->isVisible() && Window->close(); }, c_WaitMs));
}

TEST_F(WithInProcessSimulator, EditsAreMarkedUntilWrittenAndEachWriteIsConfirmedAndReported)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    Window->ShowPage(pgChannels);
    // Nothing read yet: the page says so instead of showing the program's defaults.
    QLabel* notice = Window->ChannelsPage()->NothingReadNotice();
    // isVisibleTo checks visibility relative to the window, whether or not the window itself is on
    // screen.
    EXPECT_TRUE(notice->isVisibleTo(Window.get()));
    EXPECT_FALSE(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"))->isVisibleTo(Window.get()));
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    EXPECT_FALSE(notice->isVisibleTo(Window.get()));
    EXPECT_TRUE(EventSeen(Tr(Texts::ReadSucceeded)));
    // The module keeps channel 4's period in milliseconds, which the unit list lacks.
    EXPECT_EQ(Editor<QLineEdit>(pgChannels, ReceiverKey(4, "LFQ.DISPLAY"))->text(), QStringLiteral("1500"));
    EXPECT_EQ(Editor<QComboBox>(pgChannels, ReceiverKey(4, "LFQ.ME"))->currentText(),
        Tr(Texts::UnitMillisecondShort));

    auto* name = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"));
    auto* period = Editor<QLineEdit>(pgChannels, ReceiverKey(2, "LFQ.DISPLAY"));
    auto* unit = Editor<QComboBox>(pgChannels, ReceiverKey(2, "LFQ.ME"));
    Enter(name, QStringLiteral("Central X"));
    Enter(period, QStringLiteral("120"));
    // Only the period was typed, yet its unit combo is marked as well: both edit the same
    // property.
    for (QWidget* editor :
        { static_cast<QWidget*>(name), static_cast<QWidget*>(period), static_cast<QWidget*>(unit) })
        EXPECT_TRUE(HasEditMark(editor, emEdited)) << editor->objectName().toStdString();
    EXPECT_FALSE(HasEditMark(Editor<QLineEdit>(pgChannels, ReceiverKey(3, "NAME")), emEdited));

    // Declined, the write leaves everything as it was.
    m_Messages.SetAnswer(mrNo);
    Window->ActWrite()->trigger();
    // The question counts 2 properties: channel 1's name and channel 2's period, which its period
    // and unit editors share.
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::WriteQuestion).arg(2)));
    EXPECT_EQ(Window->Driver().Type(), TOperationDriver::c_TypeNone);
    EXPECT_TRUE(HasEditMark(name, emEdited));

    m_Messages.SetAnswer(mrYes);
    m_Messages.Clear();
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    // Two properties written and zero of the second count; the same text becomes both the event
    // and the status message.
    const QString written = Tr(Texts::WriteSucceeded).arg(2).arg(0);
    EXPECT_TRUE(EventSeen(written));
    EXPECT_EQ(Window->StatusMessage(), written);
    EXPECT_FALSE(HasEditMark(name, emEdited));
    EXPECT_FALSE(HasEditMark(period, emEdited));

    // Switched off in the settings, a write goes without asking; a read clears the marks too.
    DmMain->SetSetting(QStringLiteral("CONFIRM_WRITE"), false);
    m_Messages.Clear();
    Enter(name, QStringLiteral("Central Y"));
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    // With confirmation off, the write asks nothing.
    EXPECT_TRUE(m_Messages.Seen().empty());
    Enter(name, QStringLiteral("Central Z"));
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    EXPECT_FALSE(HasEditMark(name, emEdited));
    // The read drops the unwritten "Central Z" and shows the "Central Y" written before it.
    EXPECT_EQ(name->text(), QStringLiteral("Central Y")) << "what the module holds after the writes";
}

TEST_F(WithInProcessSimulator, AWriteRefusedForAValueShowsItsEditorNamedByItsLabel)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    Window->ShowPage(pgGeneral);
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    DmMain->SetSetting(QStringLiteral("CONFIRM_WRITE"), false);

    // A value past the editors (as code might set it) is refused by the write, which names it.
    Enter(Editor<QLineEdit>(pgGeneral, QStringLiteral("NTP:CFG.H1")), QStringLiteral("ntp.example.org"));
    // Writing the table directly bypasses the editors, so 70000 can be stored even though it is
    // past the 0..65535 range the write checks.
    TMemTable& table = DmMain->PropertiesTable();
    ASSERT_TRUE(table.Edit());
    ASSERT_TRUE(table.SetFieldValue(ReceiverKey(3, "PORT"), 70000));
    ASSERT_TRUE(table.Post());
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    // The refusal switches to the page holding the bad value and marks its editor.
    EXPECT_EQ(Window->CurrentPage(), pgChannels);
    auto* port = Editor<QLineEdit>(pgChannels, ReceiverKey(3, "PORT"));
    EXPECT_TRUE(HasEditMark(port, emRefused));
    const QString caption = Window->ChannelsPage()->FieldCaption(ReceiverKey(3, "PORT"));
    ASSERT_FALSE(m_Messages.Seen().empty());
    EXPECT_EQ(m_Messages.Seen().back().Text,
        caption + QStringLiteral(": ") + Tr(Texts::PropertyValueRange).arg(0).arg(65535));
    EXPECT_TRUE(EventSeen(Tr(Texts::WriteFailedEvent)));
    // Nothing went out; the other edit waits, marked, for the corrected write.
    EXPECT_EQ(DmMain->Properties().EditedKeys(),
        (QStringList { ReceiverKey(3, "PORT"), QStringLiteral("NTP:CFG.H1") }));
    Enter(port, QStringLiteral("7001"));
    // Entering a valid value clears the refused mark.
    EXPECT_FALSE(HasEditMark(port, emRefused));
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    // The corrected write sends both waiting edits: the port and the NTP host.
    EXPECT_TRUE(EventSeen(Tr(Texts::WriteSucceeded).arg(2).arg(0)));
    EXPECT_FALSE(DmMain->Properties().HasEdits());

    // A read drops a refusal the write left on an editor.
    DmMain->SetSetting(QStringLiteral("CONFIRM_WRITE"), false);
    ASSERT_TRUE(table.Edit());
    ASSERT_TRUE(table.SetFieldValue(ReceiverKey(3, "PORT"), 70000));
    ASSERT_TRUE(table.Post());
    Window->ActWrite()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    ASSERT_TRUE(HasEditMark(port, emRefused));
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    EXPECT_FALSE(HasEditMark(port, emRefused));
    // The read shows the module's 7001, not the refused 70000.
    EXPECT_EQ(port->text(), QStringLiteral("7001"));
}

TEST_F(WithInProcessSimulator, UnwrittenEditsAskBeforeConnectingElsewhereAndBeforeClosing)
{
    ASSERT_TRUE(StartSimulator());
    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    Window->ShowPage(pgChannels);
    Window->ActRead()->trigger();
    ASSERT_TRUE(WaitOperationEnded());
    Enter(Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME")), QStringLiteral("Unwritten"));
    Window->ShowPage(pgConnection);
    // The edit is left unwritten while the link is dropped.
    Window->ActDisconnect()->trigger();
    ASSERT_TRUE(WaitDisconnected());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->ActConnect()->isEnabled(); }, c_WaitMs));

    // Answering No cancels the new connect, and no request reaches the manager.
    m_Messages.SetAnswer(mrNo);
    Window->ConnectionPage()->PasswordEditor()->setText(QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::UnwrittenChangesConnectQuestion)));
    EXPECT_FALSE(m_Manager->ConnectRequested());
    m_Messages.Clear();
    // Close is refused as well, and the unwritten value is kept.
    EXPECT_FALSE(Window->close());
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::UnwrittenChangesCloseQuestion)));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_EQ(DmMain->Property(ReceiverKey(1, "NAME")), QStringLiteral("Unwritten"));

    m_Messages.SetAnswer(mrYes);
    // With Yes, the close goes through and the window hides.
    Window->close();
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(WithInProcessSimulator, EventsPageQueriesTheQueueAndTakesTheModulesNoticesAsTheyArrive)
{
    ASSERT_TRUE(StartSimulator());
    Window->ShowPage(pgEvents);
    TEventQueuePage* page = Window->EventQueuePage();
    // Showing the page builds it; offline, only saving to file is offered.
    ASSERT_TRUE(Window->PageBuilt(pgEvents));
    EXPECT_FALSE(page->ActEventStatus()->isVisible());
    EXPECT_FALSE(page->ActManualCancelAlarms()->isVisible());
    EXPECT_TRUE(page->ActSaveToFile()->isVisible());
    EXPECT_EQ(page->Count(), QStringLiteral("all"));
    // The count follows the checked button: "all" by default and "20" for button 1.
    page->CountButton(1)->setChecked(true);
    EXPECT_EQ(page->Count(), QStringLiteral("20"));

    FillConnection(QStringLiteral("127.0.0.1"), QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    ASSERT_TRUE(WaitConnected());
    Window->ShowPage(pgEvents);
    // A refresh tick updates the page's actions for the new link.
    Window->RefreshTick();
    // A network link: the state is asked for; following (notices over USB) is not offered.
    EXPECT_FALSE(page->ActFollowEvents()->isVisible());
    EXPECT_FALSE(page->ActStopFollowEvents()->isVisible());
    ASSERT_TRUE(page->ActEventStatus()->isVisible());
    ASSERT_TRUE(page->ActEventStatus()->isEnabled());
    EXPECT_TRUE(page->ActManualCancelAlarms()->isVisible());
    page->ActEventStatus()->trigger();
    TTableGrid* queue = page->QueueGrid();
    // The query has ended once the grid holds 5 rows, the progress dialog is gone and the data
    // slot has no job.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return queue->RowCount() == 5 && !Window->ProgressDialog()->isVisible() && !g_DataSlot->HasJob();
        },
        c_WaitMs));
    EXPECT_TRUE(DmMain->SettingBool(QStringLiteral("EVENTS_FOLLOW")));
    // Q4: failed on m1, successful on m2, timed out on m3; its operation shows below it.
    int q4 = -1;
    // Finds the row by the event text in column 1; columns 5 to 7 hold its three transmission
    // results.
    for (int row = 0; row < queue->RowCount(); ++row)
        if (queue->CellText(row, 1) == QStringLiteral("1130 01 003"))
            q4 = row;
    ASSERT_GE(q4, 0);
    EXPECT_EQ(queue->CellText(q4, 5), Tr(Texts::FailedEvent));
    EXPECT_EQ(queue->CellText(q4, 6), Tr(Texts::SuccessEvent));
    EXPECT_EQ(queue->CellText(q4, 7), Tr(Texts::TimeoutEvent));
    EXPECT_EQ(queue->CellText(q4, 8), QStringLiteral("-"));
    // Selecting the row fills the operation grid below with that event's one operation.
    queue->setCurrentIndex(queue->model()->index(q4, 0));
    ASSERT_EQ(page->OperationGrid()->RowCount(), 1);
    EXPECT_EQ(page->OperationGrid()->CellText(0, 1), Tr(Texts::Unsuccessful));

    // Notices the module sends on its information channel: a new event, then its transmission.
    const std::shared_ptr<TSimulatedConnector> link = m_InProcess.Link();
    ASSERT_TRUE(link);
    // Three unsolicited notices on the information channel; the test then expects the queue to
    // grow from 5 to 6 rows.
    link->SendUnasked(10, "DBEV:(1)EVQM$add$9$<Q9><1709650000><INEV><1E00000001><12341130 01 009>\x03");
    link->SendUnasked(10, "DBEV:(2)EVENTS$add$9$<T9><Q9><*><?><-><->\x03");
    link->SendUnasked(10, "DBEV:(3)EVENTS$mod$T9$:<m2=E>:\x03");
    ASSERT_TRUE(QTest::qWaitFor([&] { return queue->RowCount() == 6; }, c_WaitMs));
    int q9 = -1;
    // The row is searched again on each poll, because the new event can show before its
    // transmission update arrives; the wait ends when column 6 reads failed.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (int row = 0; row < queue->RowCount(); ++row)
                if (queue->CellText(row, 1) == QStringLiteral("1130 01 009"))
                    q9 = row;
            return q9 >= 0 && queue->CellText(q9, 6) == Tr(Texts::FailedEvent);
        },
        c_WaitMs));
    EXPECT_EQ(queue->CellText(q9, 5), Tr(Texts::SuccessEvent));

    // Disconnecting before TearDown leaves the manager idle when it is finalized.
    Window->ShowPage(pgConnection);
    Window->ActDisconnect()->trigger();
    ASSERT_TRUE(WaitDisconnected());
}
