#pragma once

#include "core/connectionmode.h"
#include "engine/configurationarchive.h"
#include "protocol/job.h"
#include "ui/busyactions.h"
#include "ui/busyhost.h"
#include "ui/captions.h"
#include "ui/frmbase.h"

#include <QMainWindow>
#include <QStyle>
#include <QTimer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class QAction;
class QActionGroup;
class QLabel;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolBar;
class TAboutPage;
class TAdvancedSettingsPage;
class TChannelsPage;
class TConnectionPage;
class TDebugLogPage;
class TEventQueuePage;
class TDebugPage;
class TdmMain;
class TEventsPage;
class TFieldBinder;
class TfrmProgressbarDlg;
class TfrmPendingChangesDlg;
class TGeneralSettingsPage;
class TInputsPage;
class TNotBuiltPage;
class TOperationDriver;
class TPageTables;
class TRegistryPage;
class TSettingsPage;
class TShemasPage;
class TStatusPage;
class TTableGrid;

// The pages of the navigation, in its order.
enum TPage : uint8_t {
    pgConnection,
    pgStatus,
    pgEvents,
    pgDebug,
    pgDebugLog,
    pgGeneral,
    pgChannels,
    pgSchemas,
    pgInputs,
    pgInputEvents,
    pgServiceEvents,
    pgTamperEvents,
    pgAdvanced,
    pgRegistry,
    pgSettings,
    pgAbout,
    pgCount
};

// The main window: a navigation list of pages, a toolbar of actions and a status bar with the
// connection and the access level. Two 100 ms timers drive it: the refresh timer passes the
// connection state, the worker's progress and messages and the access level in; the operation
// timer runs reads and writes. Every action first stores the entry of the editor in use and does
// nothing while an entry was refused.
class TfrmMain : public QMainWindow, public TfrmBase, public TBusyHost
{
    Q_OBJECT
public:
    static constexpr int c_RefreshInterval = 100;
    // How long the outcome of a read or write stays in the status bar.
    static constexpr int c_StatusMessageMs = 8000;

    explicit TfrmMain(TdmMain& _dmMain);
    ~TfrmMain() override;

    // The after-creation step: the connection page with the password focused, the actions and
    // pages evaluated, the timers started.
    void DoAfterCreated();

    TdmMain& DmMain() { return m_DmMain; }
    TOperationDriver& Driver() { return *m_Driver; }
    TfrmProgressbarDlg* ProgressDialog() const { return m_Progress; }
    TConnectionPage* ConnectionPage() const { return m_ConnectionPage; }
    TGeneralSettingsPage* GeneralPage() const { return m_GeneralPage; }
    TChannelsPage* ChannelsPage() const { return m_ChannelsPage; }
    TSettingsPage* SettingsPage() const { return m_SettingsPage; }
    TShemasPage* ShemasPage() const { return m_ShemasPage; }
    TInputsPage* InputsPage() const { return m_InputsPage; }
    TRegistryPage* RegistryPage() const { return m_RegistryPage; }
    // The page of pgInputEvents, pgServiceEvents or pgTamperEvents; nullptr for another page.
    TEventsPage* EventsPage(TPage _page) const;
    TStatusPage* StatusPage() const { return m_StatusPage; }
    TDebugPage* DebugPage() const { return m_DebugPage; }
    TDebugLogPage* DebugLogPage() const { return m_DebugLogPage; }
    TAdvancedSettingsPage* AdvancedPage() const { return m_AdvancedPage; }
    QSplitter* Splitter() const { return m_Splitter; }
    // Where the layouts of the grids and of the navigation are kept between runs.
    QString LayoutFolder() const;
    TEventQueuePage* EventQueuePage() const { return m_EventQueuePage; }
    TPageTables& PageTables() { return *m_PageTables; }
    QWidget* PageWidget(TPage _page) const;
    QListWidget* Navigation() const { return m_Navigation; }
    bool PageBuilt(TPage _page) const;

    QAction* ActConnect() const { return m_ActConnect; }
    QAction* ActDisconnect() const { return m_ActDisconnect; }
    QAction* ActRead() const { return m_ActRead; }
    QAction* ActWrite() const { return m_ActWrite; }
    QAction* ActRestartModule() const { return m_ActRestartModule; }
    QAction* ActResetLayout() const { return m_ActResetLayout; }
    QAction* ActAppend() const { return m_ActAppend; }
    QAction* ActClone() const { return m_ActClone; }
    QAction* ActModify() const { return m_ActModify; }
    QAction* ActDelete() const { return m_ActDelete; }
    QAction* ActAppendEvex() const { return m_ActAppendEvex; }
    QAction* ActCloneEvex() const { return m_ActCloneEvex; }
    QAction* ActModifyEvex() const { return m_ActModifyEvex; }
    QAction* ActDeleteEvex() const { return m_ActDeleteEvex; }
    QAction* ActConfigurator() const { return m_ActConfigurator; }
    QAction* ActFirmwareUpload() const { return m_ActFirmwareUpload; }
    // Checks the firmware file against the connected module and hands its image to the worker;
    // false when the file was refused (the message has been shown).
    bool UploadFirmwareFile(const QString& _fileName);
    QAction* ActAdvancedOptions() const { return m_ActAdvancedOptions; }
    QAction* ActPendingChanges() const { return m_ActPendingChanges; }
    TfrmPendingChangesDlg* PendingChangesDlg() const { return m_PendingChangesDlg; }
    QAction* ActExport() const { return m_ActExport; }
    QAction* ActImport() const { return m_ActImport; }
    // Configuration archives (frmmain_archive.cpp): the file the dialogs would ask for, by hand.
    bool ExportConfiguration(const QString& _path);
    TImportCode ImportConfiguration(const QString& _path);
    // Chooses the archive to save (_save) or open in the folder given; empty: cancelled.
    void SetArchiveFileChooser(std::function<QString(bool _save, const QString& _folder)> _chooser)
    {
        m_ArchiveFileChooser = std::move(_chooser);
    }
    QAction* ActRegistryExport() const { return m_ActRegistryExport; }
    QAction* ActRegistryImport() const { return m_ActRegistryImport; }
    QAction* ActConnectionMode(TConnectionMode _mode) const;

    void ShowPage(TPage _page);
    TPage CurrentPage() const;
    TConnectionMode ConnectionMode() const { return m_ConnectionMode; }
    bool Connected() const { return m_Connected; }
    QString StatusText() const;
    // The short message of the status bar (the outcome of the last write), while it shows.
    QString StatusMessage() const;

    // The check before every action: the entry of the editor in use is stored; false when an entry
    // was refused, or, with _channelCheck, when two channels would reach the central server the
    // same way (the channels page and a message say so).
    bool Guard(const QString& _actionName, bool _channelCheck = false);
    bool HasValidationError() const;

    // One pass of the refresh timer.
    void RefreshTick();

    void SetLanguage(int _localeId);
    void NextLanguage();

    // TBusyHost
    QWidget* HostWidget() override { return this; }
    void SwitchOffBusySensitiveActions() override;
    void SwitchOnBusySensitiveActions() override;
    bool WindowDisabled() const override { return m_Disabled; }
    void SetWindowDisabled(bool _disabled) override;
    TFormMode FormMode() const override { return m_FormMode; }
    void SetFormMode(TFormMode _mode) override;
    bool HasModalWindow() const override { return m_HasModalWindow; }
    void SetHasModalWindow(bool _value) override { m_HasModalWindow = _value; }
    TFormMode EffectiveFormMode() const { return m_Disabled ? fmDisabled : m_FormMode; }

    void Localize() override;

protected:
    void QuitAfterHiddenClose();
    void closeEvent(QCloseEvent* _event) override;

private:
    void CreateActions();
    void CreatePages();
    void CreateStatusBar();
    QAction* NewAction(const TLocalizedText& _caption, int _tag, QStyle::StandardPixmap _icon);

    // Actions (frmmain_actions.cpp).
    void DoConnect();
    void DoDisconnect();
    void DoRead();
    void DoWrite();
    void DoRestartModule();
    void DoResetLayout();
    void DoSetConnectionMode(TConnectionMode _mode);
    // The page-dependent edits (frmmain_edits.cpp).
    void CreateEditActions();
    void CreateTablePages();
    void DoAppend();
    void DoClone();
    void DoModify();
    void DoDelete();
    void AfterEdit();
    void UpdateEditActions(bool _enabledWindow);
    // The module registry page, its file actions, the connection page's module choice
    // (frmmain_registry.cpp).
    void CreateRegistryPage();
    void UpdateRegistryActions(bool _enabledWindow);
    void DoRegistryExport();
    void DoRegistryImport();
    void AddConnectedModuleToRegistry(TConnectionMode _mode);
    // The event pages and their operation actions (frmmain_events.cpp).
    void CreateEventActions();
    void CreateEventPages();
    void UpdateEventActions(bool _enabledWindow);
    void DoAppendEvex();
    void DoCloneEvex();
    void DoModifyEvex();
    void DoDeleteEvex();
    void DoConfigurator();
    // A complete default configuration without a module, then every page shows it.
    void RunOfflineConfigurator();
    // Export and import (frmmain_archive.cpp).
    void CreateArchiveActions();
    void UpdateArchiveActions(bool _enabledWindow);
    QString ArchiveFolder(bool _import) const;
    QString ChooseArchiveFile(bool _save);
    void DoExport();
    void DoImport();
    void AskPendingImport();
    // The status, debug and debug-log pages (frmmain_info.cpp).
    void CreateInfoPages();
    // Frames of the connection's information queue reach the data module from now on.
    void AttachInformation();
    void UpdateInfoActions(bool _enabledWindow);
    // The pending-changes window and its action (frmmain_diff.cpp).
    void CreateDiffActions();
    void UpdateDiffActions(bool _enabledWindow);
    void DoShowPendingChanges();
    void InfoPageEntered(TPage _page);
    void LocalizeInfoPages();
    void DoGetStatus();
    void DoGetDebugLog(const QString& _count);
    void DoSetATLog(int _modem, bool _on);
    void DoSetSlogChannels(const QStringList& _debugChannels);
    // The firmware update (frmmain_firmware.cpp).
    void CreateFirmwareAction();
    void UpdateFirmwareAction(bool _enabledWindow);
    void DoFirmwareUpload();
    // The advanced settings page and the layouts (frmmain_layout.cpp).
    void CreateLayoutPages();
    void UpdateLayoutActions(bool _enabledWindow);
    // Every grid of the pages under the name of its layout file.
    QList<std::pair<QString, TTableGrid*>> LayoutGrids() const;
    void SaveLayouts();
    void RestoreLayouts();
    void RemoveLayouts();
    void ResetGridLayouts();
    // The events page and following (frmmain_follow.cpp).
    void CreateFollowPage();
    void UpdateFollowActions(bool _enabledWindow);
    void LocalizeFollowPage();
    void DoFollowEvents(const QString& _count);
    void DoStopFollowEvents();
    void DoEventStatus(const QString& _count);
    void DoManualCancelAlarms();
    // Passwords, clock, test report, factory reset and the page actions (frmmain_module.cpp).
    struct TModuleActions;
    void CreateModuleActions();
    void UpdateModuleActions(bool _enabledWindow);
    bool ModuleActionsVisible() const;
    void DoChangePassword(int _level);
    void DoTimeSync();
    void DoTestMessage();
    void DoFactoryReset();
    // The mode the window starts in: the last one chosen when this build has it, else the first
    // this build has.
    TConnectionMode StartConnectionMode() const;
    // A connect attempt ended at once; _text says why.
    void ConnectFailed(const QString& _text);
    bool CheckUserCodeForWrite();
    // Asks before unwritten edits are lost; true when there are none or the user goes on.
    bool ConfirmLosingEdits(const TLocalizedText& _question);
    // A write refused for the value of a module property: its editor is shown, focused and
    // marked, and the message names it by its label.
    void ShowRefusedValue(const QString& _key, const QString& _text);
    void OperationFinished(int _type, bool _succeeded);
    void ProgressCancelled(TTransferMode _mode);

    // State and refresh (frmmain_refresh.cpp).
    void ConnectedChanged(bool _connected);
    void ShowWorkerMessage();
    void ShowProgress();
    void ShowProgressWith(TTransferMode _mode, const QString& _text, bool _cancel, int _max, int _position);
    void ActualizePrivileges(bool _force = false);
    void UpdateActions();
    void ApplyFormMode();
    void ApplyPageRules();
    void UpdateStatusBar();
    void PageChanged(int _row);
    void ShowMessage(TMessageType _type, const QString& _text);
    QList<TFieldBinder*> Binders() const;

    // Window placement in the user settings file.
    void RestorePlacement();
    void SavePlacement();

    TdmMain& m_DmMain;
    TOperationDriver* m_Driver;
    TfrmProgressbarDlg* m_Progress;
    QTimer m_RefreshTimer;
    TCaptions m_Captions;
    TBusyActions m_BusyActions;

    QToolBar* m_ToolBar = nullptr;
    QSplitter* m_Splitter = nullptr;
    QListWidget* m_Navigation = nullptr;
    QStackedWidget* m_Pages = nullptr;
    std::array<QWidget*, pgCount> m_PageWidgets {};
    TConnectionPage* m_ConnectionPage = nullptr;
    TGeneralSettingsPage* m_GeneralPage = nullptr;
    TChannelsPage* m_ChannelsPage = nullptr;
    TSettingsPage* m_SettingsPage = nullptr;
    TAboutPage* m_AboutPage = nullptr;
    // Until TdmMain owns the schema and input tables (see TPageTables).
    std::unique_ptr<TPageTables> m_PageTables;
    TShemasPage* m_ShemasPage = nullptr;
    TInputsPage* m_InputsPage = nullptr;
    TRegistryPage* m_RegistryPage = nullptr;
    QAction* m_ActRegistryExport = nullptr;
    QAction* m_ActRegistryImport = nullptr;
    TEventsPage* m_InEventsPage = nullptr;
    TEventsPage* m_ServiceEventsPage = nullptr;
    TEventsPage* m_TamEventsPage = nullptr;
    TStatusPage* m_StatusPage = nullptr;
    TDebugPage* m_DebugPage = nullptr;
    TDebugLogPage* m_DebugLogPage = nullptr;
    TAdvancedSettingsPage* m_AdvancedPage = nullptr;
    TEventQueuePage* m_EventQueuePage = nullptr;
    QList<TNotBuiltPage*> m_NotBuiltPages;
    QLabel* m_StatusConnection = nullptr;
    QLabel* m_StatusMode = nullptr;
    QLabel* m_StatusAccess = nullptr;
    QLabel* m_StatusModule = nullptr;

    QAction* m_ConnectionSeparator = nullptr;
    QAction* m_OperationSeparator = nullptr;
    QAction* m_ActConnect = nullptr;
    QAction* m_ActDisconnect = nullptr;
    QAction* m_ActRead = nullptr;
    QAction* m_ActWrite = nullptr;
    QAction* m_ActPendingChanges = nullptr;
    TfrmPendingChangesDlg* m_PendingChangesDlg = nullptr;
    QAction* m_ActRestartModule = nullptr;
    QAction* m_ActResetLayout = nullptr;
    QAction* m_EditSeparator = nullptr;
    QAction* m_ActAppend = nullptr;
    QAction* m_ActClone = nullptr;
    QAction* m_ActModify = nullptr;
    QAction* m_ActDelete = nullptr;
    QAction* m_EvexSeparator = nullptr;
    QAction* m_ActAppendEvex = nullptr;
    QAction* m_ActCloneEvex = nullptr;
    QAction* m_ActModifyEvex = nullptr;
    QAction* m_ActDeleteEvex = nullptr;
    QAction* m_ActConfigurator = nullptr;
    QAction* m_ActFirmwareUpload = nullptr;
    QAction* m_ActAdvancedOptions = nullptr;
    QAction* m_ActExport = nullptr;
    QAction* m_ActImport = nullptr;
    std::function<QString(bool, const QString&)> m_ArchiveFileChooser;
    QActionGroup* m_ModeGroup = nullptr;
    std::array<QAction*, 6> m_ModeActions {};
    // Shared: its type is complete only in frmmain_module.cpp, where it is made.
    std::shared_ptr<TModuleActions> m_ModuleActions;

    TConnectionMode m_ConnectionMode = cmUSB;
    TFormMode m_FormMode = fmDisconnected;
    bool m_Connected = false;
    bool m_Disabled = false;
    bool m_HasAdminPrivileges = false;
    bool m_HasSuperAdminPrivileges = false;
    bool m_Locked = false;
    bool m_HasModalWindow = false;
    int m_LastAccessLevel = -1;
    bool m_AuthenticationDisconnect = false;
    bool m_Closing = false;
    // The connection manager did not end within its bound; the window closes regardless.
    bool m_CloseAnyway = false;
    bool m_InRefresh = false;
};
