// veridan-cli: the command-line front end (see CliHelpText for its contract).
#include "cli/cliarguments.h"
#include "cli/clicommands.h"
#include "cli/clihelp.h"
#include "cli/clioptions.h"
#include "cli/clireport.h"
#include "common/localizer.h"
#include "core/guicall.h"
#include "core/logger.h"
#include "files/applicationmanager.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>

#include <memory>

#include <unistd.h>

namespace {

// The GUI's settings files. While no language is saved, the system locale's language is used when a
// language file has it; the C locale of scripts and services gets English rather than the built-in
// Hungarian.
TSettingsPaths SettingsPaths(const TApplicationManager& _applicationManager)
{
    TSettingsPaths paths = TSettingsPaths::OfInstallation(_applicationManager);
    if (QLocale::system().language() == QLocale::C)
        paths.m_SystemLocale = QStringLiteral("en");
    return paths;
}

QString ReadFirstLine()
{
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(input.readLine());
}

QStringList ReadLines(int _count)
{
    QFile input;
    QStringList lines;
    if (!input.open(stdin, QIODevice::ReadOnly | QIODevice::Text))
        return lines;
    while (lines.size() < _count && !input.atEnd()) {
        QString line = QString::fromUtf8(input.readLine());
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv)
{
    // The raw bytes, before Qt reads them with replacement characters.
    QStringList arguments;
    const std::optional<QString> notUtf8 = CliArgumentsFromRaw(argc, argv, arguments);
    // The build writes the manual page with this; it touches no data folder
    // and no log.
    if (!notUtf8 && arguments == QStringList { QStringLiteral("--man") }) {
        QTextStream(stdout) << CliManPage();
        return ecSuccess;
    }
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    TCliIo io { out, err, isatty(STDERR_FILENO) == 1 };
    if (notUtf8) {
        // Only the --json flag is read from such a line: whatever else it
        // says is not to be trusted.
        QStringList readable;
        for (int i = 1; i < argc; ++i)
            readable.append(QString::fromLatin1(argv[i]));
        const bool json = CliJsonRequested(readable);
        Report(io, json, ecUsage, *notUtf8);
        return ecUsage;
    }

    TApplicationManager applicationManager(QStringLiteral("MARVIK"), QStringLiteral("VERIDAN SIA IP"));
    g_ApplicationManager = &applicationManager;
    TCliEnvironment environment;
    environment.SettingsPaths = SettingsPaths(applicationManager);
    // Its own log files ("cli" prefix), never the GUI's; the debug switches are the GUI's settings.
    auto logger = std::make_unique<TLogger>(applicationManager.LogPath(), QString(), QStringLiteral("cli"),
        environment.SettingsPaths.m_UserIniFile, applicationManager.LogStartFacts());
    g_Logger = logger.get();
    Log(ltEvent, QStringLiteral("Application"), QStringLiteral("Run.. ") + arguments.join(u' '));

    environment.PasswordVariable = qEnvironmentVariable("VERIDAN_PASSWORD");
    environment.ReadPasswordLine = ReadFirstLine;
    environment.ReadAnswerLine = ReadFirstLine;
    environment.NewPasswordVariable = qEnvironmentVariable("VERIDAN_NEW_PASSWORD");
    environment.ReadInputLines = ReadLines;
    int code = ecFailure;
    // The command runs from the event loop; its end ends the loop.
    QMetaObject::invokeMethod(
        &application,
        [&] {
            CliMain(arguments, io, environment, [&](int _code) {
                code = _code;
                application.exit(_code);
            });
        },
        Qt::QueuedConnection);
    application.exec();

    Log(ltEvent, QStringLiteral("Application"), QStringLiteral("Done. Exit status %1").arg(code));
    TGuiCall::BeginShutdown();
    g_Logger = nullptr;
    logger.reset();
    g_ApplicationManager = nullptr;
    return code;
}
