/*
 * Walks the main window through a fixed sequence of steps, saving PNG pictures of pages and
 * dialogs to a folder given by an environment variable, and collects timing and memory figures.
 * StartWhenAsked creates a walker only when that variable is set, and parents it to the window.
 * Each call of Step runs the next case; most cases then hand WaitFor a condition that a 100 ms
 * poll checks until it holds, and then call Step again. A wait that exceeds its timeout goes to
 * Finish instead. Finish writes the figures to a text file and closes the window.
 */
#include "ui/screenshotwalker.h"

#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "engine/operationdriver.h"
#include "model/properties/propertycatalogue.h"
#include "protocol/dataslot.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/debuglogpage.h"
#include "ui/debugpage.h"
#include "ui/eventspage.h"
#include "ui/fieldbinder.h"
#include "ui/frmeventdlg.h"
#include "ui/frmevexdlg.h"
#include "ui/frminputdlg.h"
#include "ui/frmmain.h"
#include "ui/frmprogressbardlg.h"
#include "ui/frmshemadlg.h"
#include "ui/inputspage.h"
#include "ui/pagetables.h"
#include "ui/shemaspage.h"
#include "ui/statuspage.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QTextStream>

namespace {
const QString c_Sender = QStringLiteral("Screenshots");
constexpr int c_ConnectTimeoutMs = 30000;
constexpr int c_ReadTimeoutMs = 30000;
// Debug lines the picture of the debug page waits for.
constexpr int c_DebugRowsShown = 40;
} // namespace

// Returns -1 when the status file cannot be opened or has no resident-memory line. Example:
// "VmRSS:   123456 kB" becomes "123456 kB" after the label is cut and trimmed, and the part before
// the first space gives 123456.
qint64 ResidentMemoryKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QStringList lines = QString::fromLatin1(status.readAll()).split(u'\n');
    for (const QString& line : lines)
        if (line.startsWith(QLatin1String("VmRSS:")))
            return line.mid(6).trimmed().section(u' ', 0, 0).toLongLong();
    return -1;
}

void TScreenshotWalker::StartWhenAsked(TfrmMain& _window, qint64 _shownAfterMs)
{
    const QString folder = qEnvironmentVariable("VERIDAN_SCREENSHOTS");
    // Without a screenshot folder, a separate variable can still pre-fill a module address. The
    // zero-delay timer defers that until the event loop runs, and it is dropped if the window goes
    // first.
    if (folder.isEmpty()) {
        const QString demo = qEnvironmentVariable("VERIDAN_DEMO_MODULE");
        if (!demo.isEmpty())
            QTimer::singleShot(0, &_window, [&_window, demo] { FillInModule(_window, demo); });
        return;
    }
    QDir().mkpath(folder);
    // The walker has the window as its QObject parent and is never deleted elsewhere.
    auto* walker = new TScreenshotWalker(_window, folder, _shownAfterMs);
    // The first step runs half a second after the loop starts.
    QTimer::singleShot(500, walker, &TScreenshotWalker::Step);
}

TScreenshotWalker::TScreenshotWalker(TfrmMain& _window, const QString& _folder, qint64 _shownAfterMs)
    : QObject(&_window)
    , m_Window(_window)
    , m_Folder(_folder)
    , m_ShownAfterMs(_shownAfterMs)
{
    m_Figures << QStringLiteral("main window shown after start: %1 ms").arg(_shownAfterMs);
    m_Figures << QStringLiteral("resident memory at start: %1 kB").arg(ResidentMemoryKb());
    // Only the interval is set here. WaitFor starts and stops the timer.
    m_Poll.setInterval(100);
}

void TScreenshotWalker::Save(const QString& _name)
{
    // Pending paint events are processed first, so the grab shows the state just set.
    QApplication::processEvents();
    // The shared counter numbers every picture, including progress and dialog pictures, with two
    // zero-padded digits. The third picture, for example, is "03-name.png", so the folder sorts in
    // the order the pictures were taken.
    const QString file = QDir(m_Folder).filePath(
        QStringLiteral("%1-%2.png").arg(++m_Picture, 2, 10, QLatin1Char('0')).arg(_name));
    if (!m_Window.grab().save(file))
        Log(ltError, c_Sender, QStringLiteral("Cannot write ") + file);
}

void TScreenshotWalker::WaitFor(std::function<bool()> _done, int _timeoutMs, std::function<void()> _then)
{
    // Every previous timeout connection is removed, so only the current step's condition is
    // polled.
    m_Poll.disconnect();
    // Restarting the elapsed timer gives each wait its own timeout.
    m_Waiting.start();
    connect(&m_Poll, &QTimer::timeout, this, [this, _done, _timeoutMs, _then] {
        // The progress dialog, once, as it first shows.
        TfrmProgressbarDlg* progress = m_Window.ProgressDialog();
        // m_ProgressSaved is never reset, so only the first appearance of the progress dialog in
        // the whole walk is pictured.
        if (!m_ProgressSaved && progress->isVisible()) {
            m_ProgressSaved = true;
            const QString file = QDir(m_Folder).filePath(
                QStringLiteral("%1-progress.png").arg(++m_Picture, 2, 10, QLatin1Char('0')));
            progress->grab().save(file);
        }
        // The condition is checked before the timeout, so a condition that holds on the last poll
        // still continues the walk.
        if (_done()) {
            m_Poll.stop();
            _then();
        } else if (m_Waiting.elapsed() > _timeoutMs) {
            m_Poll.stop();
            Finish(QStringLiteral("timed out at step %1").arg(m_Step));
        }
    });
    m_Poll.start();
}

void TScreenshotWalker::FillInModule(TfrmMain& _window, const QString& _module)
{
    TConnectionPage* page = _window.ConnectionPage();
    // The mode is switched through its action, as a user would do it.
    _window.ActConnectionMode(cmUDP)->trigger();
    QLineEdit* address = page->ParameterEditor(QStringLiteral("UDP_ADDRESS"));
    // The part before the colon is the address. It is committed through the binder so the edit
    // reaches the bound data and not just the editor.
    address->setText(_module.section(u':', 0, 0));
    page->Binder().Commit(address);
    const int port = _module.section(u':', 1, 1).toInt();
    // A missing or non-numeric port part gives 0, which falls back to the default port.
    page->ModulePortEditor()->setValue(port > 0 ? port : 6789);
}

void TScreenshotWalker::Step()
{
    // m_Step is incremented on entry, so each call advances one case. Any call after the last case
    // reaches default and does nothing.
    ++m_Step;
    TConnectionPage* page = m_Window.ConnectionPage();
    switch (m_Step) {
    case 1: {
        FillInModule(
            m_Window, qEnvironmentVariable("VERIDAN_SCREENSHOT_MODULE", QStringLiteral("127.0.0.1:6789")));
        page->PasswordEditor()->setText(
            qEnvironmentVariable("VERIDAN_SCREENSHOT_PASSWORD", QStringLiteral("1234")));
        Save(QStringLiteral("connection-page"));
        m_Window.ActConnect()->trigger();
        WaitFor(
            [this] {
                // Besides the window's connected state, the wait needs at least one completed
                // connect and no progress dialog on screen.
                return m_Window.Connected() && g_ConnectionManager
                    && g_ConnectionManager->CompletedConnects() > 0
                    && !m_Window.ProgressDialog()->isVisible();
            },
            c_ConnectTimeoutMs, [this] { Step(); });
        return;
    }
    case 2:
        Save(QStringLiteral("connected"));
        m_Window.ShowPage(pgGeneral);
        // ReadThenStep ends by calling Step, which leads into case 3.
        ReadThenStep();
        return;
    case 3:
        m_Figures << QStringLiteral("resident memory after connect and read: %1 kB").arg(ResidentMemoryKb());
        // The read fills the inputs once the driver reads them; until then the walk shows the
        // inputs an offline configuration starts with.
        if (m_Window.PageTables().Inputs().Table().IsEmpty())
            m_Window.PageTables().Inputs().FillInputs(TInputs::OwnInputCount);
        // names is indexed by the page value, so its entries must follow the order of the page
        // enumeration.
        for (const TPage shown : { pgGeneral, pgChannels, pgSchemas, pgInputs, pgInputEvents, pgServiceEvents,
                 pgTamperEvents, pgAdvanced, pgRegistry, pgSettings, pgAbout }) {
            m_Window.ShowPage(shown);
            static const char* const names[pgCount] = { "connection", "status", "events", "debug",
                "debug-log", "general-settings", "notification-channels", "schemas", "inputs", "input-events",
                "service-events", "tamper-events", "advanced", "registry", "settings", "about" };
            Save(QLatin1String(names[shown]));
        }
        SaveDialogs();
        m_Window.ShowPage(pgConnection);
        Save(QStringLiteral("connection-after-read"));
        // ShowEdits runs before the read that follows, so that read is what case 4 checks for
        // leftover edits.
        ShowEdits();
        // A read drops the edits again, so that closing has nothing to ask.
        ReadThenStep();
        return;
    case 4:
        // A problem does not stop the walk. It is kept in m_Problem and reported by Finish.
        if (m_Window.DmMain().Properties().HasEdits())
            m_Problem = QStringLiteral("edits left after the read");
        // The status as a network link asks for it, with the identifier's QR code shown.
        m_Window.DmMain().SetSetting(QStringLiteral("STATUS_TID_QRCODE"), true);
        m_Window.ShowPage(pgStatus);
        m_Window.StatusPage()->ActGetStatus()->trigger();
        WaitFor([this] { return JobsDone() && m_Window.DmMain().Information().LastStatusValueCount() > 0; },
            c_ReadTimeoutMs, [this] { Step(); });
        return;
    case 5:
        Save(QStringLiteral("status"));
        m_Window.ShowPage(pgDebugLog);
        m_Window.DebugLogPage()->ActEventStatus()->trigger();
        WaitFor([this] { return JobsDone() && !m_Window.DmMain().DebugLog().Downloading(); }, c_ReadTimeoutMs,
            [this] { Step(); });
        return;
    case 6:
        Save(QStringLiteral("debug-log"));
        // Live information frames come over USB only: the walk goes on there when the script gave
        // it the simulator's device socket.
        if (qEnvironmentVariableIsEmpty("VERIDAN_USB_DEVICE_SOCKET")) {
            Finish(m_Problem);
            return;
        }
        m_Window.ShowPage(pgConnection);
        m_Window.ActDisconnect()->trigger();
        WaitFor(
            [this] { return !m_Window.Connected() && JobsDone(); }, c_ConnectTimeoutMs, [this] { Step(); });
        return;
    case 7: {
        // The count is taken before reconnecting, so the wait needs a new completed connect rather
        // than the earlier one.
        const uint32_t connects = g_ConnectionManager ? g_ConnectionManager->CompletedConnects() : 0;
        m_Window.ActConnectionMode(cmUSB)->trigger();
        page->PasswordEditor()->setText(
            qEnvironmentVariable("VERIDAN_SCREENSHOT_PASSWORD", QStringLiteral("1234")));
        m_Window.ActConnect()->trigger();
        WaitFor(
            [this, connects] {
                return m_Window.Connected() && g_ConnectionManager
                    && g_ConnectionManager->CompletedConnects() > connects && JobsDone();
            },
            c_ConnectTimeoutMs, [this] { Step(); });
        return;
    }
    case 8:
        m_Window.ShowPage(pgDebug);
        WaitFor(
            [this] { return m_Window.DmMain().DebugMessages().Table().RecordCount() >= c_DebugRowsShown; },
            c_ReadTimeoutMs, [this] { Step(); });
        return;
    case 9:
        Save(QStringLiteral("debug"));
        m_Window.ShowPage(pgStatus);
        Save(QStringLiteral("status-usb"));
        m_Figures << QStringLiteral("debug lines shown after the USB connect: %1")
                         .arg(m_Window.DmMain().DebugMessages().Table().RecordCount());
        // Following: the queue as downloaded, then the events the module reports meanwhile.
        m_Window.ShowPage(pgEvents);
        // -1 means no baseline yet. The first poll with the jobs done records the row count, and
        // the wait then ends on the first row beyond it.
        m_FollowStartRows = -1;
        m_Window.DmMain().FollowEvents(QStringLiteral("10"));
        WaitFor(
            [this] {
                if (!JobsDone())
                    return false;
                const int rows = m_Window.DmMain().Events().Evqm().RecordCount();
                if (m_FollowStartRows < 0)
                    m_FollowStartRows = rows;
                return rows > m_FollowStartRows;
            },
            c_ReadTimeoutMs, [this] { Step(); });
        return;
    case 10:
        Save(QStringLiteral("events-following"));
        m_Window.DmMain().StopFollowEvents();
        // Following is stopped, and once the jobs are done Finish runs with any problem recorded.
        WaitFor([this] { return JobsDone(); }, c_ReadTimeoutMs, [this] { Finish(m_Problem); });
        return;
    default:
        return;
    }
}

bool TScreenshotWalker::JobsDone() const
{
    // A missing data slot counts as having no job.
    return !m_Window.Driver().Busy() && !m_Window.ProgressDialog()->isVisible()
        && (!g_DataSlot || !g_DataSlot->HasJob());
}

void TScreenshotWalker::ReadThenStep()
{
    m_Window.ActRead()->trigger();
    WaitFor(
        [this] {
            // The read counts as done when the driver has returned to no operation, is not busy
            // and has no progress dialog shown.
            return m_Window.Driver().Type() == TOperationDriver::c_TypeNone && !m_Window.Driver().Busy()
                && !m_Window.ProgressDialog()->isVisible();
        },
        c_ReadTimeoutMs, [this] { Step(); });
}

void TScreenshotWalker::SaveDialog(QDialog* _dialog, const QString& _name, TPage _page, QAction* _action)
{
    m_Window.ShowPage(_page);
    // Without an explicit action, the page's modify action opens the dialog. A disabled action
    // leaves the dialog unpictured.
    QAction* action = _action ? _action : m_Window.ActModify();
    if (!action->isEnabled())
        return;
    // The action shows the dialog modally; a call queued now runs inside its loop, with the dialog
    // up, and pictures and closes it.
    QMetaObject::invokeMethod(
        this,
        [this, _dialog, _name] {
            // If the action did not open this dialog, the queued call runs later in the main loop
            // and does nothing.
            if (!_dialog->isVisible())
                return;
            const QString file = QDir(m_Folder).filePath(
                QStringLiteral("%1-%2.png").arg(++m_Picture, 2, 10, QLatin1Char('0')).arg(_name));
            if (!_dialog->grab().save(file))
                Log(ltError, c_Sender, QStringLiteral("Cannot write ") + file);
            // Rejecting ends the dialog's modal loop, so trigger returns and the next SaveDialog
            // can run.
            _dialog->reject();
        },
        Qt::QueuedConnection);
    // The call must be queued before trigger, because trigger does not return until the dialog
    // closes.
    action->trigger();
}

void TScreenshotWalker::SaveDialogs()
{
    SaveDialog(m_Window.ShemasPage()->Dialog(), QStringLiteral("schema-dialog"), pgSchemas);
    SaveDialog(m_Window.InputsPage()->Dialog(), QStringLiteral("input-dialog"), pgInputs);
    TEventsPage* inEvents = m_Window.EventsPage(pgInputEvents);
    SaveDialog(inEvents->Dialog(), QStringLiteral("input-event-dialog"), pgInputEvents);
    SaveDialog(
        inEvents->EvexDialog(), QStringLiteral("operation-dialog"), pgInputEvents, m_Window.ActModifyEvex());
    TEventsPage* serviceEvents = m_Window.EventsPage(pgServiceEvents);
    SaveDialog(serviceEvents->EvexDialog(), QStringLiteral("service-operation-dialog"), pgServiceEvents,
        m_Window.ActModifyEvex());
}

void TScreenshotWalker::ShowEdits()
{
    // Two edits as a user makes them: the channels page marks both until they are written.
    m_Window.ShowPage(pgChannels);
    const std::pair<QString, QString> edits[]
        = { { ReceiverKey(1, QStringLiteral("NAME")), QStringLiteral("Central A2") },
              { ReceiverKey(2, QStringLiteral("LFQ.DISPLAY")), QStringLiteral("120") } };
    TFieldBinder& binder = m_Window.ChannelsPage()->Binder();
    for (const auto& [key, text] : edits) {
        // Keys whose editor is missing or is not a line edit are skipped.
        if (auto* editor = qobject_cast<QLineEdit*>(binder.Editor(key))) {
            editor->setText(text);
            binder.Commit(editor);
        }
    }
    Save(QStringLiteral("notification-channels-edited"));
}

void TScreenshotWalker::Finish(const QString& _problem)
{
    // A problem adds a line to the figures and a picture of the window in that state.
    if (!_problem.isEmpty()) {
        m_Figures << QStringLiteral("problem: ") + _problem;
        Save(QStringLiteral("problem"));
    }
    QFile figures(QDir(m_Folder).filePath(QStringLiteral("figures.txt")));
    // If the file cannot be opened, nothing is written, but the figures still go to the log.
    if (figures.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        QTextStream(&figures) << m_Figures.join(u'\n') << u'\n';
    Log(ltInfo, c_Sender, m_Figures.join(QStringLiteral("; ")));
    // Closing the window is how the walk ends.
    m_Window.close();
}
