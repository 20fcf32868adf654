#include "ui/remoterprogram.h"

#include "common/localizedtexts.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "files/applicationmanager.h"
#include "ui/frmmain.h"
#include "ui/frmmessagedlg.h"
#include "ui/frmsplashscreen.h"
#include "ui/screenshotwalker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStyleFactory>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString c_Sender = QStringLiteral("Application");

// The connection manager is released only when its thread has ended; otherwise the process is
// ending anyway and the thread must not find it gone.
void ReleaseConnectionManager(std::unique_ptr<TConnectionManager>& _manager)
{
    if (!_manager)
        return;
    const bool ended = _manager->DoBeforeDestroy();
    g_ConnectionManager = nullptr;
    if (ended)
        _manager.reset();
    else
        static_cast<void>(_manager.release());
}

} // namespace

int RunRemoter(int& _argc, char** _argv, const std::function<void(TfrmMain&)>& _afterShown)
{
    QApplication application(_argc, _argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setApplicationName(QStringLiteral("veridan-remoter"));
    return RunRemoterInApplication(_afterShown);
}

int RunRemoterInApplication(const std::function<void(TfrmMain&)>& _afterShown)
{
    QElapsedTimer started;
    started.start();

    auto applicationManager
        = std::make_unique<TApplicationManager>(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    g_ApplicationManager = applicationManager.get();
    // The files the program needs are named after it, whatever its file is called.
    const QString program
        = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("veridan-remoter"));
    if (!applicationManager->CanRunApplication(program)) {
        // Also where whoever started it from a terminal or a script looks.
        std::fprintf(stderr, "veridan-remoter: %s\n", qPrintable(applicationManager->ErrorMessage()));
        for (const QString& line : applicationManager->MissingFileLines())
            std::fprintf(stderr, "veridan-remoter: %s\n", qPrintable(line));
        ShowError(nullptr, applicationManager->ErrorMessage());
        g_ApplicationManager = nullptr;
        return 1;
    }

    const TSettingsPaths paths = TSettingsPaths::OfInstallation(*applicationManager);
    auto logger = std::make_unique<TLogger>(applicationManager->LogPath(), QString(),
        QStringLiteral("remoter"), paths.m_UserIniFile, applicationManager->LogStartFacts());
    g_Logger = logger.get();

    int exitCode = 0;
    std::unique_ptr<TConnectionManager> manager;
    try {
        auto splash = std::make_unique<TfrmSplashScreen>();
        splash->show();
        splash->repaint();
        QApplication::processEvents();

        // The window binds its editors to the data module's tables, so the data module comes first.
        auto dmMain = std::make_unique<TdmMain>(paths);
        // The module's own debug lines go to a log file of their own beside the program's.
        dmMain->Information().StartModuleLogger(
            applicationManager->LogPath(), paths.m_UserIniFile, applicationManager->LogStartFacts());
        auto window = std::make_unique<TfrmMain>(*dmMain);

        manager = std::make_unique<TConnectionManager>(&dmMain->Identity(), &dmMain->RemoterEvents());
        g_ConnectionManager = manager.get();
        manager->Start();

        dmMain->DoAfterCreated();
        window->DoAfterCreated();
        window->show();
        splash->hide();
        splash.reset();
        Log(ltInfo, c_Sender,
            QStringLiteral("Main window shown %1 ms after the start.").arg(started.elapsed()));

        TScreenshotWalker::StartWhenAsked(*window, started.elapsed());
        if (_afterShown)
            _afterShown(*window);
        Log(ltEvent, c_Sender, QStringLiteral("Run.."));
        exitCode = QApplication::exec();
        Log(ltEvent, c_Sender, QStringLiteral("Done."));

        // The window's closing has said goodbye already; a loop ended otherwise does it here. No
        // event loop serves the worker's calls any more, so they are dropped rather than awaited.
        TGuiCall::BeginShutdown();
        ReleaseConnectionManager(manager);
        window.reset();
        dmMain.reset();
    } catch (const std::exception& exception) {
        Log(ltError, c_Sender, QString::fromLocal8Bit(exception.what()) + QStringLiteral("\r\n"));
        std::fprintf(stderr, "veridan-remoter: %s\n", exception.what());
        ShowError(nullptr, QString::fromLocal8Bit(exception.what()));
        TGuiCall::BeginShutdown();
        ReleaseConnectionManager(manager);
        exitCode = 1;
    }
    g_Logger = nullptr;
    logger.reset();
    g_ApplicationManager = nullptr;
    applicationManager.reset();
    return exitCode;
}
