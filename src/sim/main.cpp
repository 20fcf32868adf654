// veridan-sim: a simulated Veridan communicator on direct IP.
#include "sim/signalquitter.h"
#include "sim/simoptions.h"
#include "sim/simprogram.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
// Writes the message to stderr behind the program name and gives exit code 2, for every startup
// failure and for a failed state save.
int Fail(const QString& _text)
{
    std::fprintf(stderr, "veridan-sim: %s\n", _text.toLocal8Bit().constData());
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veridan-sim"));

    TSimOptions options;
    QString message;
    switch (ParseSimOptions(QCoreApplication::arguments(), options, message)) {
    case orHelp:
        std::printf("%s", message.toLocal8Bit().constData());
        return 0;
    case orError:
        return Fail(message + QStringLiteral(" (see --help)"));
    case orRun:
        break;
    }

    // With no scenario path given, the default file is searched for near the executable and under
    // the source directory compiled in.
    QString scenario = options.ScenarioPath;
    if (scenario.isEmpty()) {
        scenario
            = FindDefaultScenario(QCoreApplication::applicationDirPath(), QStringLiteral(VERIDAN_SOURCE_DIR));
        if (scenario.isEmpty())
            return Fail(QStringLiteral("the default scenario data/sim/default-scenario.json was not found"));
    }
    TModuleState state;
    if (!state.LoadFile(scenario, &message))
        return Fail(message);

    TSignalQuitter quitter;
    if (!quitter.Install(&message))
        return Fail(message);
    // The signal number is ignored. Quitting only ends app.exec(), so the state is still saved
    // below.
    QObject::connect(&quitter, &TSignalQuitter::QuitRequested, &app, [](int) { QCoreApplication::quit(); });

    TSimProgram program(options, state);
    if (!program.Start(&message))
        return Fail(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(options.Address.toString())
                        .arg(options.Port)
                        .arg(message));
    std::printf("veridan-sim listening on %s:%u\n", options.Address.toString().toLocal8Bit().constData(),
        unsigned(program.Port()));
    // Flushed so that a process reading stdout through a pipe sees the line at once rather than
    // when the buffer fills.
    std::fflush(stdout);

    const int code = app.exec();
    // The state is saved only after the event loop returns. A save failure replaces the loop's
    // exit code with 2.
    if (!program.SaveState(&message))
        return Fail(message);
    return code;
}
