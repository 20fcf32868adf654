/*
 * The main window: a navigation list selects one of the pgCount pages in a stacked widget, toolbar
 * actions run connect, disconnect, read, write, module restart and layout reset, and a status bar
 * shows the state. The constructor builds the actions, pages, module actions and status bar in
 * that order. It gives the operation driver callbacks that switch busy-sensitive actions off and
 * on and reapply page rules, and it installs TdmMain hooks for messages, property changes and
 * refusals. DoAfterCreated then restores placement and layouts, selects the start connection mode
 * and starts the driver and the refresh timer. Closing takes two close events: the first saves or
 * clears the layout, hides the window and, with a live connection manager, asks it to finalize and
 * ignores the event; a later close is accepted once the manager has ended or the wait has passed.
 */
#include "ui/frmmain.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/connectorfactory.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"
#include "ui/aboutpage.h"
#include "ui/advancedpage.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/debuglogpage.h"
#include "ui/debugpage.h"
#include "ui/editmarks.h"
#include "ui/eventqueuepage.h"
#include "ui/eventspage.h"
#include "ui/fieldbinder.h"
#include "ui/frmbasedlg.h"
#include "ui/frmpendingchangesdlg.h"
#include "ui/frmprogressbardlg.h"
#include "ui/generalpage.h"
#include "ui/inputspage.h"
#include "ui/notbuiltpage.h"
#include "ui/pagetables.h"
#include "ui/registrypage.h"
#include "ui/settingspage.h"
#include "ui/shemaspage.h"
#include "ui/statuspage.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

// Starting width of the navigation pane in the splitter; the pages get the rest.
constexpr int c_NavigationWidth = 220;

struct TPageInfo
{
    const TLocalizedText* Caption;
    QStyle::StandardPixmap Icon;
};

// Indexed by TPage value, so the entries must stay in the order of the page enum: CreatePages and
// Localize look up a page's caption and icon by its index. The array is built once, on first call.
const std::array<TPageInfo, pgCount>& PageInfos()
{
    static const std::array<TPageInfo, pgCount> infos { {
        { &Texts::PageConnection, QStyle::SP_DriveNetIcon },
        { &Texts::PageStatus, QStyle::SP_ComputerIcon },
        { &Texts::PageEvents, QStyle::SP_FileDialogDetailedView },
        { &Texts::PageDebug, QStyle::SP_MessageBoxWarning },
        { &Texts::PageDebugLog, QStyle::SP_FileDialogContentsView },
        { &Texts::PageGeneral, QStyle::SP_FileDialogInfoView },
        { &Texts::PageChannels, QStyle::SP_DirLinkIcon },
        { &Texts::PageSchemas, QStyle::SP_FileDialogListView },
        { &Texts::PageInputs, QStyle::SP_DialogApplyButton },
        { &Texts::PageInputEvents, QStyle::SP_MediaSeekForward },
        { &Texts::PageServiceEvents, QStyle::SP_BrowserReload },
        { &Texts::PageTamperEvents, QStyle::SP_MessageBoxCritical },
        { &Texts::PageAdvanced, QStyle::SP_FileDialogDetailedView },
        { &Texts::PageRegistry, QStyle::SP_DirIcon },
        { &Texts::PageSettings, QStyle::SP_DesktopIcon },
        { &Texts::PageAbout, QStyle::SP_MessageBoxQuestion },
    } };
    return infos;
}

} // namespace

TfrmMain::TfrmMain(TdmMain& _dmMain)
    : QMainWindow(nullptr)
    , TfrmBase(this, QStringLiteral("frmMain"))
    , m_DmMain(_dmMain)
    , m_Driver(new TOperationDriver(_dmMain, this))
    , m_Progress(new TfrmProgressbarDlg(this, this))
{
    SetMainBusyHost(this);
    m_PageTables = std::make_unique<TPageTables>(_dmMain);
    setStyleSheet(QString::fromLatin1(EditMarkStyleSheet()));
    setMinimumSize(960, 640);
    resize(1240, 840);
    // CreatePages hands the mode and connection actions to the connection page, so the actions
    // must exist first.
    CreateActions();
    CreatePages();
    CreateModuleActions();
    CreateStatusBar();

    // A cancel in the progress dialog passes on the transfer mode being run.
    m_Progress->SetOnCancel([this](TTransferMode _mode) { ProgressCancelled(_mode); });
    // The three callbacks switch the busy-sensitive actions off, switch them back on, and update
    // the actions together with the page rules.
    m_Driver->SetHost(
        { [this] { SwitchOffBusySensitiveActions(); }, [this] { SwitchOnBusySensitiveActions(); },
            [this] {
                UpdateActions();
                ApplyPageRules();
            } });
    connect(m_Driver, &TOperationDriver::OperationFinished, this, &TfrmMain::OperationFinished);
    // The timer runs RefreshTick every c_RefreshInterval. It starts only in DoAfterCreated and
    // stops when closing begins and in the destructor.
    m_RefreshTimer.setInterval(c_RefreshInterval);
    connect(&m_RefreshTimer, &QTimer::timeout, this, &TfrmMain::RefreshTick);

    TdmMain::THooks hooks;
    hooks.ShowMessage = [this](TMessageType _type, const QString& _text) { ShowMessage(_type, _text); };
    hooks.PropertiesChanged = [this] { ApplyPageRules(); };
    hooks.WriteEnabledChanged = [this] { UpdateActions(); };
    hooks.ValueRefused = [this](const QString& _key, const QString& _text) { ShowRefusedValue(_key, _text); };
    hooks.PendingImportQuestion = [this] { AskPendingImport(); };
    m_DmMain.SetHooks(std::move(hooks));
    // The grids save their CSV files where the installer works.
    TTableGrid::SetExportFolderHooks(
        [this] { return m_DmMain.Setting(QStringLiteral("WORK_DIRECTORY")).toString(); },
        [this](const QString& _folder) { m_DmMain.SetSetting(QStringLiteral("WORK_DIRECTORY"), _folder); });

    // Ctrl+0 is taken by the window whether languages may be switched or not.
    auto* nextLanguage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
    // With application context the key works while any window of the program is active, dialogs
    // included; the MULTILANGUAGE setting is read on each press.
    nextLanguage->setContext(Qt::ApplicationShortcut);
    connect(nextLanguage, &QShortcut::activated, this, [this] {
        if (m_DmMain.SettingBool(QStringLiteral("MULTILANGUAGE")))
            NextLanguage();
    });
    // Localize reaches every page and action, so it runs after all of them are built.
    Localize();
}

TfrmMain::~TfrmMain()
{
    // The export folder hooks capture this window, so they are cleared here; the busy host is
    // released only if it is still this window.
    m_RefreshTimer.stop();
    TTableGrid::SetExportFolderHooks({}, {});
    if (MainBusyHost() == this)
        SetMainBusyHost(nullptr);
}

// Every action goes through here: its icon comes from the style, its caption is registered for
// Localize and its busy tag is recorded. Actions tagged c_Sensitive are the ones the busy switch
// acts on, while the restart and mode actions are tagged 0.
QAction* TfrmMain::NewAction(const TLocalizedText& _caption, int _tag, QStyle::StandardPixmap _icon)
{
    auto* action = new QAction(style()->standardIcon(_icon), QString(), this);
    m_Captions.Add(action, _caption);
    m_BusyActions.Add(action, _tag);
    return action;
}

void TfrmMain::CreateActions()
{
    m_ActConnect = NewAction(Texts::ActConnect, TBusyActions::c_Sensitive, QStyle::SP_DialogYesButton);
    m_ActConnect->setObjectName(QStringLiteral("actConnect"));
    m_ActDisconnect = NewAction(Texts::ActDisconnect, TBusyActions::c_Sensitive, QStyle::SP_DialogNoButton);
    m_ActDisconnect->setObjectName(QStringLiteral("actDisconnect"));
    m_ActRead = NewAction(Texts::ActRead, TBusyActions::c_Sensitive, QStyle::SP_ArrowDown);
    m_ActRead->setObjectName(QStringLiteral("actRead"));
    m_ActRead->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    m_Captions.AddTip(m_ActRead, Texts::TipRead);
    m_ActWrite = NewAction(Texts::ActWrite, TBusyActions::c_Sensitive, QStyle::SP_ArrowUp);
    m_ActWrite->setObjectName(QStringLiteral("actWrite"));
    // Ctrl+W closes windows on the desktops the tool runs on.
    m_ActWrite->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    m_Captions.AddTip(m_ActWrite, Texts::TipWrite);
    m_ActRestartModule = NewAction(Texts::ActRestartModule, 0, QStyle::SP_BrowserReload);
    m_ActRestartModule->setObjectName(QStringLiteral("actRestartModule"));
    m_ActResetLayout
        = NewAction(Texts::ActResetLayout, TBusyActions::c_Sensitive, QStyle::SP_DialogResetButton);
    m_ActResetLayout->setObjectName(QStringLiteral("actResetLayout"));

    connect(m_ActConnect, &QAction::triggered, this, &TfrmMain::DoConnect);
    connect(m_ActDisconnect, &QAction::triggered, this, &TfrmMain::DoDisconnect);
    connect(m_ActRead, &QAction::triggered, this, &TfrmMain::DoRead);
    connect(m_ActWrite, &QAction::triggered, this, &TfrmMain::DoWrite);
    connect(m_ActRestartModule, &QAction::triggered, this, &TfrmMain::DoRestartModule);
    connect(m_ActResetLayout, &QAction::triggered, this, &TfrmMain::DoResetLayout);

    // The mode actions are checkable members of one action group, which is exclusive by default,
    // so one mode is checked at a time. Each is stored at its mode's index, where
    // ActConnectionMode and the connection page find it; at() throws for an index past the array.
    m_ModeGroup = new QActionGroup(this);
    const auto mode = [this](TConnectionMode _mode, const TLocalizedText& _caption, const char* _name,
                          QStyle::StandardPixmap _icon) {
        QAction* action = NewAction(_caption, 0, _icon);
        action->setObjectName(QLatin1String(_name));
        action->setCheckable(true);
        m_ModeGroup->addAction(action);
        m_ModeActions.at(_mode) = action;
        connect(action, &QAction::triggered, this, [this, _mode] { DoSetConnectionMode(_mode); });
    };
    mode(cmUSB, Texts::ActModeUSB, "actSetConnectionModeUSB", QStyle::SP_DriveHDIcon);
    mode(cmUDP, Texts::ActModeUDP, "actSetConnectionModeUDP", QStyle::SP_DriveNetIcon);
    mode(cmQOR, Texts::ActModeQor, "actSetConnectionModeQor", QStyle::SP_DirLinkIcon);
    mode(cmOrbiton, Texts::ActModeOrbiton, "actSetConnectionModeOrbiton", QStyle::SP_DirLinkIcon);
    mode(cmMarvikApi, Texts::ActModeMarvikApi, "actSetConnectionModeMarvikApi", QStyle::SP_DirLinkIcon);

    m_ToolBar = addToolBar(QString());
    m_ToolBar->setObjectName(QStringLiteral("ToolBar"));
    m_ToolBar->setMovable(false);
    m_ToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_ToolBar->addAction(m_ActConnect);
    m_ToolBar->addAction(m_ActDisconnect);
    m_ConnectionSeparator = m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActRead);
    m_ToolBar->addAction(m_ActWrite);
    m_OperationSeparator = m_ToolBar->addSeparator();
    m_ToolBar->addAction(m_ActRestartModule);
    CreateEditActions();
    CreateEventActions();
    CreateFirmwareAction();
    CreateDiffActions();
    CreateArchiveActions();
}

QAction* TfrmMain::ActConnectionMode(TConnectionMode _mode) const
{
    // A mode past the array gives nullptr instead of throwing.
    return size_t(_mode) < m_ModeActions.size() ? m_ModeActions.at(_mode) : nullptr;
}

// The page objects are built first; the loop below then adds, for every page index, one widget to
// the stack and one item to the list at that same index. List row, stack index and TPage value
// therefore coincide, which CurrentPage, ShowPage and Localize rely on.
void TfrmMain::CreatePages()
{
    m_Navigation = new QListWidget(this);
    m_Navigation->setObjectName(QStringLiteral("Navigation"));
    m_Navigation->setIconSize(QSize(20, 20));
    m_Navigation->setMinimumWidth(180);
    m_Pages = new QStackedWidget(this);

    const auto messages = [this](TMessageType _type, const QString& _text) { ShowMessage(_type, _text); };
    m_ConnectionPage = new TConnectionPage(m_DmMain, this);
    m_ConnectionPage->SetModeActions({ m_ModeActions.at(cmUSB), m_ModeActions.at(cmUDP),
        m_ModeActions.at(cmQOR), m_ModeActions.at(cmOrbiton), m_ModeActions.at(cmMarvikApi) });
    m_ConnectionPage->SetConnectionActions({ m_ActConnect, m_ActDisconnect, m_ActRestartModule });
    // Return in the password field is the last step of filling the page in.
    connect(m_ConnectionPage->PasswordEditor(), &QLineEdit::returnPressed, this, [this] {
        if (m_ActConnect->isVisible() && m_ActConnect->isEnabled())
            m_ActConnect->trigger();
    });
    m_ConnectionPage->Binder().SetMessageHandler(messages);
    m_GeneralPage = new TGeneralSettingsPage(m_DmMain, this);
    m_GeneralPage->SetMessageHandler(messages);
    m_ChannelsPage = new TChannelsPage(m_DmMain, this);
    m_ChannelsPage->SetMessageHandler(messages);
    m_SettingsPage = new TSettingsPage(m_DmMain, m_ActResetLayout, this);
    m_SettingsPage->Binder().SetMessageHandler(messages);
    connect(m_SettingsPage, &TSettingsPage::LanguageChosen, this, &TfrmMain::SetLanguage);
    m_AboutPage = new TAboutPage(this);
    CreateTablePages();
    CreateRegistryPage();
    CreateEventPages();
    CreateInfoPages();
    CreateLayoutPages();
    CreateFollowPage();

    for (int page = 0; page < pgCount; ++page) {
        QWidget* widget = nullptr;
        switch (TPage(page)) {
        case pgConnection:
            widget = m_ConnectionPage;
            break;
        case pgGeneral:
            widget = m_GeneralPage;
            break;
        case pgChannels:
            widget = m_ChannelsPage;
            break;
        case pgSettings:
            widget = m_SettingsPage;
            break;
        case pgAbout:
            widget = m_AboutPage;
            break;
        case pgSchemas:
            widget = m_ShemasPage;
            break;
        case pgInputs:
            widget = m_InputsPage;
            break;
        case pgInputEvents:
        case pgServiceEvents:
        case pgTamperEvents:
            widget = EventsPage(TPage(page));
            break;
        case pgStatus:
            widget = m_StatusPage;
            break;
        case pgDebug:
            widget = m_DebugPage;
            break;
        case pgDebugLog:
            widget = m_DebugLogPage;
            break;
        case pgAdvanced:
            widget = m_AdvancedPage;
            break;
        case pgEvents:
            widget = m_EventQueuePage;
            break;
        case pgRegistry:
            widget = m_RegistryPage;
            break;
        // Any page index without a case gets a placeholder with its caption; the placeholders are
        // kept so that Localize can retranslate them.
        default: {
            auto* notBuilt = new TNotBuiltPage(*PageInfos().at(size_t(page)).Caption, this);
            m_NotBuiltPages.append(notBuilt);
            widget = notBuilt;
            break;
        }
        }
        m_PageWidgets.at(size_t(page)) = widget;
        m_Pages->addWidget(widget);
        auto* item = new QListWidgetItem(style()->standardIcon(PageInfos().at(size_t(page)).Icon), QString());
        // A page missing from PageBuilt is greyed in the list; only its text colour changes, so
        // its row can still be selected.
        if (!PageBuilt(TPage(page)))
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        m_Navigation->addItem(item);
    }
    // Connected only after all items are in, so from here on each row change runs PageChanged.
    connect(m_Navigation, &QListWidget::currentRowChanged, this, &TfrmMain::PageChanged);

    m_Splitter = new QSplitter(this);
    m_Splitter->setObjectName(QStringLiteral("MainSplitter"));
    m_Splitter->addWidget(m_Navigation);
    m_Splitter->addWidget(m_Pages);
    m_Splitter->setStretchFactor(1, 1);
    // The stretch factor gives any extra width to the pages, and panes cannot be collapsed to
    // nothing.
    m_Splitter->setSizes({ c_NavigationWidth, 800 });
    m_Splitter->setChildrenCollapsible(false);
    setCentralWidget(m_Splitter);
    m_Navigation->setCurrentRow(pgConnection);
}

void TfrmMain::CreateStatusBar()
{
    m_StatusConnection = new QLabel(this);
    m_StatusConnection->setObjectName(QStringLiteral("StatusConnection"));
    m_StatusMode = new QLabel(this);
    m_StatusMode->setObjectName(QStringLiteral("StatusMode"));
    m_StatusAccess = new QLabel(this);
    m_StatusAccess->setObjectName(QStringLiteral("StatusAccess"));
    m_StatusModule = new QLabel(this);
    m_StatusModule->setObjectName(QStringLiteral("StatusModule"));
    statusBar()->addWidget(m_StatusConnection);
    statusBar()->addWidget(m_StatusMode);
    statusBar()->addWidget(m_StatusAccess);
    statusBar()->addPermanentWidget(m_StatusModule);
}

bool TfrmMain::PageBuilt(TPage _page) const
{
    // Lists the pages that have a real page object; each other page shows a placeholder and a
    // greyed list row.
    return _page == pgConnection || _page == pgGeneral || _page == pgChannels || _page == pgSchemas
        || _page == pgInputs || _page == pgSettings || _page == pgAbout || _page == pgInputEvents
        || _page == pgServiceEvents || _page == pgTamperEvents || _page == pgStatus || _page == pgDebug
        || _page == pgDebugLog || _page == pgAdvanced || _page == pgEvents || _page == pgRegistry;
}

QWidget* TfrmMain::PageWidget(TPage _page) const
{
    // A page past the array gives nullptr.
    return size_t(_page) < m_PageWidgets.size() ? m_PageWidgets.at(_page) : nullptr;
}

void TfrmMain::ShowPage(TPage _page)
{
    m_Navigation->setCurrentRow(_page);
}

TPage TfrmMain::CurrentPage() const
{
    return TPage(m_Pages->currentIndex());
}

void TfrmMain::DoAfterCreated()
{
    // Placement and layouts are restored while the init phase still holds, and the phase is
    // cleared only afterwards.
    RestorePlacement();
    RestoreLayouts();
    SetInitPhase(false);
    m_ConnectionMode = StartConnectionMode();
    // The start mode is checked in the toolbar and passed to the connection manager, when one
    // exists, before the page rules are applied.
    m_ModeActions.at(m_ConnectionMode)->setChecked(true);
    if (g_ConnectionManager)
        g_ConnectionManager->SetConnectionMode(m_ConnectionMode);
    ShowPage(pgConnection);
    SetFormMode(fmDisconnected);
    ActualizePrivileges(true);
    ApplyPageRules();
    m_ConnectionPage->PasswordEditor()->setFocus();
    AttachInformation();
    // The driver and the refresh timer start last, once the window is in its disconnected state.
    m_Driver->Start();
    m_RefreshTimer.start();
}

void TfrmMain::Localize()
{
    setWindowTitle(Tr(Texts::AboutTitle));
    m_Captions.Localize();
    // Only modes that are not available get a tooltip, made from the text with %s replaced by the
    // mode's display name; the tooltips of available modes are left unchanged.
    for (size_t mode = 0; mode < m_ModeActions.size(); ++mode)
        if (QAction* action = m_ModeActions.at(mode);
            action && !ConnectionModeAvailable(TConnectionMode(mode)))
            action->setToolTip(
                Tr(Texts::ReModeNotAvailable)
                    .replace(QStringLiteral("%s"), ConnectionModeDisplayName(TConnectionMode(mode))));
    // The list item texts come from PageInfos by the same index the items were added with.
    for (int page = 0; page < pgCount; ++page)
        if (QListWidgetItem* item = m_Navigation->item(page))
            item->setText(Tr(*PageInfos().at(size_t(page)).Caption));
    m_ConnectionPage->Localize();
    m_GeneralPage->Localize();
    m_ChannelsPage->Localize();
    m_AdvancedPage->Localize();
    m_SettingsPage->Localize();
    m_AboutPage->Localize();
    m_PageTables->Localize();
    m_ShemasPage->Localize();
    m_InputsPage->Localize();
    m_RegistryPage->Localize();
    for (TPage page : { pgInputEvents, pgServiceEvents, pgTamperEvents })
        EventsPage(page)->Localize();
    LocalizeInfoPages();
    if (m_PendingChangesDlg)
        m_PendingChangesDlg->Localize();
    LocalizeFollowPage();
    for (TNotBuiltPage* page : m_NotBuiltPages)
        page->Localize();
    m_Progress->Localize();
    UpdateStatusBar();
}

void TfrmMain::SetLanguage(int _localeId)
{
    // The setting is stored and the property value lists are relocalized before the window's own
    // Localize; the settings page then shows the chosen language.
    m_DmMain.SettingsModule().SetLanguage(_localeId);
    m_DmMain.Properties().ValueLists().Localize();
    Localize();
    m_SettingsPage->ShowLanguage();
}

void TfrmMain::NextLanguage()
{
    const QList<int> languages = LanguageCycle(m_DmMain);
    // A language without a file of its own is the built-in one, the first.
    const int current = qMax(0, int(languages.indexOf(m_DmMain.SettingInt(QStringLiteral("LOCALE_ID")))));
    SetLanguage(languages.at((current + 1) % int(languages.size())));
}

void TfrmMain::RestorePlacement()
{
    const QString file = m_DmMain.Settings().UserIniFile();
    // Without a user ini file the window keeps the position and size set in the constructor.
    if (!QFileInfo::exists(file))
        return;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Main"));
    const int height = ini.value(QStringLiteral("Height")).toInt();
    const int width = ini.value(QStringLiteral("Width")).toInt();
    // A missing or non-positive height or width centres the window, at its current size, on the
    // primary screen's available area.
    if (height <= 0 || width <= 0) {
        if (QScreen* screen = QApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        return;
    }
    setGeometry(
        ini.value(QStringLiteral("Left")).toInt(), ini.value(QStringLiteral("Top")).toInt(), width, height);
    if (ini.value(QStringLiteral("Maximized")).toInt() == 1)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::SavePlacement()
{
    TSettings& settings = m_DmMain.Settings();
    const QString section = QStringLiteral("Main");
    // Only a normal window's rectangle is saved, so a maximized or minimized window keeps the last
    // normal rectangle in the file and restores from it; the Maximized flag is written every time.
    if (!isMaximized() && !isMinimized()) {
        settings.SaveSettingValue(section, QStringLiteral("Top"), geometry().top());
        settings.SaveSettingValue(section, QStringLiteral("Left"), geometry().left());
        settings.SaveSettingValue(section, QStringLiteral("Height"), geometry().height());
        settings.SaveSettingValue(section, QStringLiteral("Width"), geometry().width());
    }
    settings.SaveSettingValue(section, QStringLiteral("Maximized"), isMaximized() ? 1 : 0);
}

void TfrmMain::QuitAfterHiddenClose()
{
    // The window hid itself when closing began, and Qt ends the program only when a visible window
    // closes; without this the event loop would go on with no window. Outside a running loop (the
    // tests) quit does nothing.
    if (QGuiApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

void TfrmMain::closeEvent(QCloseEvent* _event)
{
    // Any later close event lands here, whether from the finalized state or the timer. It is
    // accepted only when there is no manager, the manager has ended, or the wait has run out;
    // otherwise it is left unaccepted and the hidden window stays.
    if (m_Closing) {
        // Again once the connection manager has ended (or its bound passed).
        _event->setAccepted(!g_ConnectionManager || g_ConnectionManager->IsTerminated() || m_CloseAnyway);
        if (_event->isAccepted())
            QuitAfterHiddenClose();
        return;
    }
    // A refused guard or a "no" to losing unwritten edits leaves the window open and changes
    // nothing.
    if (!Guard(QStringLiteral("FormClose")) || !ConfirmLosingEdits(Texts::UnwrittenChangesCloseQuestion)) {
        _event->ignore();
        return;
    }
    // From here closing cannot be undone: the flag sends later close events to the branch above,
    // and the timer and driver stop before the layout is saved.
    m_Closing = true;
    SetInitPhase(true);
    m_RefreshTimer.stop();
    m_Driver->Stop();
    if (m_DmMain.SettingBool(QStringLiteral("SAVE_LAYOUT"))) {
        SavePlacement();
        SaveLayouts();
    } else {
        // With layout saving off, the user ini file is cleared and the layouts removed instead of
        // saved.
        m_DmMain.Settings().ClearIniFile();
        RemoveLayouts();
    }
    hide();
    LogClose();
    TConnectionManager* manager = g_ConnectionManager;
    if (!manager || manager->IsTerminated()) {
        _event->accept();
        QuitAfterHiddenClose();
        return;
    }
    // The goodbye to a connected module runs while this thread goes on answering the worker's
    // calls; the window closes for good when the manager reports its end, or at the bound, so
    // closing never hangs.
    manager->SetRemoterEventLogEnabled(false);
    // Each of the two ways out calls close() again, which re-enters closeEvent with m_Closing set.
    connect(manager->Notifier(), &TConnectionNotifier::stateChanged, this, [this](TConnectionState _state) {
        if (_state == csFinalized)
            close();
    });
    QTimer::singleShot(TConnectionManager::c_FinalizeWait, this, [this] {
        // Makes the next close be accepted whatever state the manager is in.
        m_CloseAnyway = true;
        close();
    });
    // Requested only after both connections are made, so a finalized state reported at once is not
    // missed.
    manager->RequestFinalize();
    // Ignoring the event keeps the hidden window alive until a later close is accepted.
    _event->ignore();
}
