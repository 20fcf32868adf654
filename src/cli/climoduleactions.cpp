/*
 * Carries out the module actions in two steps. PrepareModuleAction runs first: it asks for
 * confirmation before a restart or factory reset, and it gathers and checks the passwords for a
 * password change. It stores the passwords in the options and the connect password.
 * RunModuleActionCommand then starts the action. A password change runs through its own
 * TPasswordChange object. The other actions go through the module properties of a windowless main
 * data module, and the session's job watcher reports when their job ends.
 */
#include "cli/climoduleactions.h"

#include "cli/clireport.h"
#include "cli/clisession.h"
#include "common/localizedtexts.h"
#include "engine/dmmain.h"
#include "model/passwordchange.h"
#include "model/properties/synctimestamp.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTimer>

#include <memory>

namespace {

QString CommandName(TCliCommand _command)
{
    switch (_command) {
    case ccRestart:
        return QStringLiteral("restart");
    case ccFactoryReset:
        return QStringLiteral("factory-reset");
    case ccTimeSync:
        return QStringLiteral("time-sync");
    case ccTestMessage:
        return QStringLiteral("test-message");
    case ccCancelAlarms:
        return QStringLiteral("cancel-alarms");
    default:
        // Reached by ccPasswordChange and by any command not listed above.
        return QStringLiteral("password change");
    }
}

// The main data module as the window has it, without a window. Released from the event loop: the
// last reference may go inside one of its own callbacks.
std::shared_ptr<TdmMain> MakeDmMain(TCliSession& _session)
{
    // Deferred delete for the same reason as in the other commands: the last reference may be
    // dropped inside one of the module's own callbacks.
    std::shared_ptr<TdmMain> dmMain(new TdmMain(_session.SettingsModule()->Paths(), true),
        [](TdmMain* _dmMain) { QTimer::singleShot(0, [_dmMain] { delete _dmMain; }); });
    dmMain->DoAfterCreated();
    return dmMain;
}

// The question the window asks, answered on standard input: "y" or "yes" goes on.
bool Confirmed(const TLocalizedText& _question, const TCliEnvironment& _environment, TCliIo& _io)
{
    // The prompt goes to the error stream, so standard output stays for results.
    _io.Err << Tr(_question) << QStringLiteral(" [y/N] ");
    _io.Err.flush();
    // Without an input reader, or with no line read, the answer is empty and counts as no. For
    // example, " Yes " is trimmed and lowered to "yes" and accepted.
    const QStringList answer = _environment.ReadInputLines ? _environment.ReadInputLines(1) : QStringList();
    const QString text = answer.value(0).trimmed().toLower();
    return text == QStringLiteral("y") || text == QStringLiteral("yes");
}

QString SyncValue(const TCliOptions& _options)
{
    // Without --time the current local time is used; otherwise the given text is parsed as
    // year-month-day hours:minutes:seconds.
    const QDateTime moment = _options.SyncTime.isEmpty()
        ? QDateTime::currentDateTime()
        : QDateTime::fromString(_options.SyncTime, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return SyncTimeStamp(moment);
}

void RunPasswordChange(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    Q_UNUSED(_session);
    // The deleter uses deleteLater, because the last reference is dropped inside the ended
    // handler.
    auto change = std::shared_ptr<TPasswordChange>(
        new TPasswordChange, [](TPasswordChange* _change) { _change->deleteLater(); });
    // The session's own bound applies to the whole check and change.
    change->SetBoundMs(_options.TimeoutSeconds * 1000);
    const TPasswordLevel level
        = _options.PasswordLevel == 2 ? TPasswordLevel::plSuperAdmin : TPasswordLevel::plAdmin;
    // The lambda holds the only lasting reference to the operation, so the connection keeps it
    // alive until ended fires. It is mutable so that _done can be moved out and change reset.
    QObject::connect(change.get(), &TPasswordChange::ended, change.get(),
        [change, _options, &_io, _done](TPasswordOperationStatus _status) mutable {
            QJsonObject data;
            data.insert(QStringLiteral("level"),
                _options.PasswordLevel == 2 ? QStringLiteral("super") : QStringLiteral("admin"));
            int code = ecSuccess;
            QString message;
            // A timeout is checked first and wins over whatever status came with it.
            if (change->TimedOut()) {
                code = ecNoConnection;
                message = QStringLiteral("no reply within %1 s").arg(_options.TimeoutSeconds);
            } else if (_status == pcsCheckPasswordFailed) {
                code = ecFailure;
                message = Tr(Texts::InvalidCurrentPassword);
            } else if (_status != pcsChangePasswordSuccess) {
                code = ecFailure;
                message = Tr(Texts::SetNewPasswordsFailed);
            }
            // "changed" is true only when no timeout or failure was found.
            data.insert(QStringLiteral("changed"), code == ecSuccess);
            // Once: the operation lets go of this connection with its last reference.
            const std::function<void(int)> done = std::move(_done);
            change.reset();
            done(Report(_io, _options.Json, code, message, data));
        });
    // When Start fails, ended is not awaited: the connection is cut and no connection is reported
    // at once.
    if (!change->Start(level, _options.CurrentPassword, _options.NewPassword)) {
        // The connection above holds the operation; without it the operation goes with this scope.
        QObject::disconnect(change.get(), nullptr, nullptr, nullptr);
        _done(Report(_io, _options.Json, ecNoConnection, QStringLiteral("not connected")));
    }
}

} // namespace

// Returns nothing to go on with the command, or the exit code and message to stop with.
std::optional<std::pair<int, QString>> PrepareModuleAction(
    TCliOptions& _options, const TCliEnvironment& _environment, TCliIo& _io, QString& _connectPassword)
{
    switch (_options.Command) {
    case ccRestart:
    case ccFactoryReset: {
        // --yes skips the question.
        if (_options.Yes)
            return std::nullopt;
        const TLocalizedText& question = _options.Command == ccRestart ? Texts::ModuleRestartQuestion
                                                                       : Texts::ModuleFactoryResetQuestion;
        if (!Confirmed(question, _environment, _io))
            return std::pair { int(ecFailure),
                QStringLiteral("%1: not confirmed").arg(CommandName(_options.Command)) };
        return std::nullopt;
    }
    case ccPasswordChange: {
        QString current;
        QString fresh;
        QString confirmation;
        // The environment is used only when the new password variable is set and --password-stdin
        // is not given; the confirmation then equals the new password.
        if (!_environment.NewPasswordVariable.isEmpty() && !_options.PasswordStdin) {
            current = _environment.PasswordVariable;
            fresh = _environment.NewPasswordVariable;
            confirmation = fresh;
        } else {
            const QStringList lines
                = _environment.ReadInputLines ? _environment.ReadInputLines(3) : QStringList();
            // Fewer than two lines is a usage error. A third line is the confirmation; without it
            // the new password is repeated.
            if (lines.size() < 2)
                return std::pair { int(ecUsage),
                    QStringLiteral("password change: give the current and the new password on standard "
                                   "input (two or three lines), or VERIDAN_PASSWORD and "
                                   "VERIDAN_NEW_PASSWORD") };
            current = lines.at(0);
            fresh = lines.at(1);
            confirmation = lines.size() > 2 ? lines.at(2) : fresh;
        }
        // CheckPasswordEntries returns the text of a refusal, or null when the entries pass.
        if (const TLocalizedText* refused = CheckPasswordEntries(current, fresh, confirmation))
            return std::pair { int(ecUsage), QStringLiteral("password change: ") + Tr(*refused) };
        _options.CurrentPassword = current;
        _options.NewPassword = fresh;
        // The rights to change a password come with the current one.
        _connectPassword = current;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Apart from the password change, each action is asked of the module properties. A returned text
// means the action was refused before any job started, and it is reported as a failure with the
// data gathered so far.
void RunModuleActionCommand(
    const TCliOptions& _options, TCliSession& _session, TCliIo& _io, std::function<void(int)> _done)
{
    if (_options.Command == ccPasswordChange) {
        RunPasswordChange(_options, _session, _io, std::move(_done));
        return;
    }
    const std::shared_ptr<TdmMain> dmMain = MakeDmMain(_session);
    TModuleProperties& properties = dmMain->Properties();
    QJsonObject data;
    data.insert(QStringLiteral("command"), CommandName(_options.Command));
    std::optional<QString> refused;
    switch (_options.Command) {
    case ccRestart:
        refused = properties.RestartModule();
        break;
    case ccFactoryReset:
        refused = properties.FactoryResetModule();
        break;
    case ccTimeSync: {
        const QString value = SyncValue(_options);
        // The reported time is the field after the first '|' of the sync value; for example,
        // "a|b|c" gives "b".
        data.insert(QStringLiteral("time"), value.section(u'|', 1));
        refused = properties.SyncTime(value);
        break;
    }
    case ccTestMessage:
        refused = properties.SendTestMessage();
        break;
    default:
        // Reached by ccCancelAlarms and any other command not listed.
        refused = properties.StopAlarm();
        break;
    }
    if (refused) {
        _done(Report(_io, _options.Json, ecFailure, *refused, data));
        return;
    }
    const QString name = CommandName(_options.Command);
    _session.WatchJob(
        properties.LastJob(), [dmMain, data, name, _options, &_io, _done](const TCliJobResult& _result) {
            if (_result.Code != ecSuccess) {
                _done(Report(_io, _options.Json, _result.Code,
                    name + QStringLiteral(": ")
                        + (_result.Error.isEmpty() ? QStringLiteral("the module refused") : _result.Error),
                    data));
                return;
            }
            // Only a time sync puts a time in the data, so only it prints time= in text mode.
            if (!_options.Json && data.contains(QStringLiteral("time")))
                _io.Out << QStringLiteral("time=") << data.value(QStringLiteral("time")).toString()
                        << Qt::endl;
            _done(Report(_io, _options.Json, ecSuccess, QString(), data));
        });
}
