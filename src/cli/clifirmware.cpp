/*
 * Runs the firmware command as a chain of asynchronous steps that share one TFirmwareRun: check
 * the file, read the current version through a status job, print the plan and ask, upload, wait
 * for the module to reconnect, then read the version again. Every path ends in Finish, which stops
 * the timer, drops the run's hold on itself and calls Done at most once with what Report returns.
 * During the upload a single-shot timer, restarted by each progress signal, bounds the silence.
 * The timer and job callbacks hold the run weakly, so only KeepAlive keeps it alive while the
 * upload runs.
 */
#include "cli/clifirmware.h"

#include "cli/clireport.h"
#include "cli/clisession.h"
#include "engine/dmmain.h"
#include "engine/informationcenter.h"
#include "model/firmware/firmwarefile.h"
#include "protocol/jobhandle.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>

#include <memory>

namespace {

// The module checks the image and restarts within this (the worker's own bound), then the link
// comes back.
constexpr std::chrono::seconds c_RestartAllowance { 60 };

struct TFirmwareRun
{
    TCliOptions Options;
    TCliSession* Session = nullptr;
    TCliIo* Io = nullptr;
    // Finish empties this through std::exchange, so only the first Finish reports; the ended
    // handler also tests it to ignore a job that ends after a time-out already finished the run.
    std::function<void(int)> Done;
    std::shared_ptr<TdmMain> DmMain;
    TFirmwareCheck Check;
    // Stays empty when the first status read fails; Data still reports it under
    // previousFirmwareVersion on every outcome.
    QString PreviousVersion;
    QTimer Timer;
    // Holds the run while the upload runs; Finish lets it go.
    std::shared_ptr<TFirmwareRun> KeepAlive;
};
using TRunPtr = std::shared_ptr<TFirmwareRun>;

// The main data module as the window has it; released from the event loop, since the last
// reference may go inside one of its own callbacks.
std::shared_ptr<TdmMain> MakeDmMain(TCliSession& _session)
{
    // The deleter defers the delete to a zero-delay timer, so the object outlives the callback
    // that drops its last reference.
    std::shared_ptr<TdmMain> dmMain(new TdmMain(_session.SettingsModule()->Paths(), true),
        [](TdmMain* _dmMain) { QTimer::singleShot(0, [_dmMain] { delete _dmMain; }); });
    dmMain->DoAfterCreated();
    return dmMain;
}

// Built for every outcome, including a file refused before any module call, so it reads only
// Options, Check and PreviousVersion; firmwareVersion appears only when a version is passed, which
// only the success path after the restart does.
QJsonObject Data(const TFirmwareRun& _run, const QString& _version)
{
    QJsonObject data;
    data.insert(QStringLiteral("file"), _run.Options.FirmwareFile);
    data.insert(QStringLiteral("hardware"), _run.Check.HardwareLine);
    data.insert(QStringLiteral("bytes"), qint64(_run.Check.ByteCount));
    data.insert(QStringLiteral("sha256"), _run.Check.Sha256);
    data.insert(QStringLiteral("previousFirmwareVersion"), _run.PreviousVersion);
    if (!_version.isEmpty())
        data.insert(QStringLiteral("firmwareVersion"), _version);
    return data;
}

// The firmware version of the status report, through the same status job the status page runs.
void ReadVersion(const TRunPtr& _run, std::function<void(TCliExitCode, const QString&, const QString&)> _then)
{
    const TJobHandle::TPtr handle = _run->DmMain->Information().GetStatus();
    if (!handle) {
        _then(ecNoConnection, QString(), QStringLiteral("not connected"));
        return;
    }
    // The callback captures _run strongly, so the run lives until the status job reports, even
    // outside the upload's KeepAlive.
    _run->Session->WatchJob(handle, [_run, _then](const TCliJobResult& _result) {
        if (_result.Code != ecSuccess) {
            _then(_result.Code, QString(), QStringLiteral("status: ") + _result.Error);
            return;
        }
        QString version;
        // The loop scans all raw values: if FWV occurs twice the last one wins, and if it is
        // missing the result is an empty version with ecSuccess.
        for (const auto& [key, value] : _run->DmMain->ModuleStatus().RawValues())
            if (key == QLatin1String("FWV"))
                version = value;
        _then(ecSuccess, version, QString());
    });
}

void Finish(const TRunPtr& _run, int _code, const QString& _message, const QString& _version = QString())
{
    // The timer stops first so a pending time-out cannot call Finish again. Resetting KeepAlive
    // cannot destroy the run here, because the caller's _run still holds it.
    _run->Timer.stop();
    _run->KeepAlive.reset();
    if (std::function<void(int)> done = std::exchange(_run->Done, nullptr))
        done(Report(*_run->Io, _run->Options.Json, _code, _message, Data(*_run, _version)));
}

void AfterRestart(const TRunPtr& _run)
{
    // The wait allows the user's time-out plus the restart allowance, e.g. 30 s + 60 s = 90 s.
    _run->Session->WaitReconnected(
        std::chrono::seconds(_run->Options.TimeoutSeconds) + c_RestartAllowance, [_run](bool _back) {
            if (!_back) {
                Finish(_run, ecNoConnection,
                    QStringLiteral("the firmware was accepted, but the module did not come back"));
                return;
            }
            ReadVersion(_run, [_run](TCliExitCode _code, const QString& _version, const QString& _error) {
                if (_code != ecSuccess) {
                    Finish(_run, _code, _error);
                    return;
                }
                // In text mode the version line is printed before Report runs; with --json it
                // appears only in Data.
                if (!_run->Options.Json)
                    _run->Io->Out << "firmwareVersion=" << EscapeValue(_version) << Qt::endl;
                Finish(_run, ecSuccess, QString(), _version);
            });
        });
}

void Upload(const TRunPtr& _run)
{
    TModuleProperties& properties = _run->DmMain->Properties();
    // A returned text means the upload was refused before any job started; it becomes the message
    // with exit status 1.
    if (const auto refused = properties.FirmwareUpload(_run->Check.Image)) {
        Finish(_run, ecFailure, *refused);
        return;
    }
    // Reads the job that FirmwareUpload just started; no handle is treated as a lost connection.
    const TJobHandle::TPtr handle = properties.LastJob();
    if (!handle) {
        Finish(_run, ecNoConnection, QStringLiteral("not connected"));
        return;
    }
    // Bounded by the silence of the module: every accepted block, and the wait for the restart
    // (which the worker bounds itself), starts the time-out anew.
    const auto limit = std::chrono::seconds(_run->Options.TimeoutSeconds) + c_RestartAllowance;
    const std::weak_ptr<TJobHandle> weak = handle;
    // The run owns the timer and, through the data module, the job's handle: what they call back
    // holds the run weakly, and the run holds itself until Finish, so that it ends with the upload.
    const std::weak_ptr<TFirmwareRun> weakRun = _run;
    // This reference cycle keeps the run alive while it is reachable only through weak captures;
    // Finish breaks it.
    _run->KeepAlive = _run;
    _run->Timer.setSingleShot(true);
    QObject::connect(&_run->Timer, &QTimer::timeout, [weakRun, weak] {
        const TRunPtr run = weakRun.lock();
        if (!run)
            return;
        // The job is cancelled only if its handle still exists. The ended signal that may follow
        // finds Done empty and does nothing.
        if (const TJobHandle::TPtr running = weak.lock())
            running->Cancel();
        Finish(run, ecNoConnection,
            QStringLiteral("no reply within %1 s; the upload was cancelled")
                .arg(run->Options.TimeoutSeconds));
    });
    // The timer is the connection's context, so destroying the run disconnects the handler.
    QObject::connect(handle.get(), &TJobHandle::progress, &_run->Timer,
        [weakRun, limit](int _position, int _max, const QString& _text) {
            if (const TRunPtr run = weakRun.lock()) {
                // Each progress signal restarts the full limit, so a long upload that keeps moving
                // is never cut off.
                run->Timer.start(limit);
                run->Session->ShowProgress(_position, _max, _text);
            }
        });
    TJobHandle* const raw = handle.get();
    // raw is read only inside the ended signal it emits, for its error text.
    QObject::connect(raw, &TJobHandle::ended, &_run->Timer, [weakRun, raw](TJobOutcome _outcome) {
        const TRunPtr run = weakRun.lock();
        if (!run || !run->Done)
            return;
        // Stopping the timer here keeps the upload limit from cutting into the reconnect wait,
        // which WaitReconnected bounds itself.
        run->Timer.stop();
        switch (_outcome) {
        case joSucceeded:
            AfterRestart(run);
            return;
        case joCancelled:
            Finish(run, ecFailure, QStringLiteral("the upload was cancelled; the module keeps its firmware"));
            return;
        // Any outcome other than success or cancellation is a refusal; an empty error text falls
        // back to a fixed message.
        default:
            Finish(run, ecFailure,
                raw->ErrorText().isEmpty() ? QStringLiteral("the module refused the firmware")
                                           : raw->ErrorText());
            return;
        }
    });
    _run->Timer.start(limit);
}

} // namespace

void RunFirmwareCommand(const TCliOptions& _options, TCliSession& _session, TCliIo& _io,
    std::function<QString()> _readAnswer, std::function<void(int)> _done)
{
    auto run = std::make_shared<TFirmwareRun>();
    run->Options = _options;
    run->Session = &_session;
    run->Io = &_io;
    run->Done = std::move(_done);
    // The file is checked before any module request, so a refused file ends the command before
    // DmMain exists.
    run->Check = CheckFirmwareFileAt(_options.FirmwareFile, _session.ModuleType());
    LogFirmwareCheck(run->Check, QFileInfo(_options.FirmwareFile).absoluteFilePath());
    if (run->Check.Verdict != fvAccepted) {
        Finish(run, ecFailure, QStringLiteral("%1: %2").arg(_options.FirmwareFile, run->Check.Message));
        return;
    }
    run->DmMain = MakeDmMain(_session);
    ReadVersion(run, [run, _readAnswer](TCliExitCode _code, const QString& _version, const QString& _error) {
        if (_code != ecSuccess) {
            Finish(run, _code, _error);
            return;
        }
        run->PreviousVersion = _version;
        TCliIo& io = *run->Io;
        // What is about to happen, before anything is sent.
        QTextStream& plan = run->Options.Json ? io.Err : io.Out;
        // The plan is skipped only when both --json and --yes are given.
        if (!run->Options.Json || !run->Options.Yes) {
            plan << "file=" << EscapeValue(run->Options.FirmwareFile) << Qt::endl
                 << "hardware=" << EscapeValue(run->Check.HardwareLine) << Qt::endl
                 << "bytes=" << run->Check.ByteCount << Qt::endl
                 << "sha256=" << run->Check.Sha256 << Qt::endl
                 << "moduleType=" << EscapeValue(run->Session->ModuleType()) << Qt::endl
                 << "previousFirmwareVersion=" << EscapeValue(_version) << Qt::endl;
        }
        if (!run->Options.Yes) {
            io.Err << "Upload this firmware to the module? [y/N] " << Qt::flush;
            // Without a reader the answer is empty and the upload is refused. Only the first
            // letter counts: "Y" and "yes" go on, while "" and "n" do not.
            const QString answer = _readAnswer ? _readAnswer().trimmed() : QString();
            if (!answer.startsWith(u'y', Qt::CaseInsensitive)) {
                Finish(run, ecFailure, QStringLiteral("not confirmed; nothing was uploaded"));
                return;
            }
        }
        Upload(run);
    });
}
