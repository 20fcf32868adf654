#include "cli/clicommands.h"

#include "cli/clioptions.h"
#include "cli/clisession.h"
#include "common/md5.h"
#include "common/secretkeys.h"
#include "core/debuglinedecoder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString c_Program = QStringLiteral("veridan-cli");

QString Escaped(QString _value)
{
    return _value.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\n"))
        .replace(u'\n', QStringLiteral("\\n"));
}

void PrintError(TCliIo& _io, const QString& _text)
{
    _io.Err << c_Program << ": " << _text << Qt::endl;
}

// In the order the help lists them; a JSON object sorts its keys anyway.
const QStringList c_IdentityKeys = { QStringLiteral("moduleType"), QStringLiteral("majorVersion"),
    QStringLiteral("pro"), QStringLiteral("wifi"), QStringLiteral("uid"), QStringLiteral("accessLevel"),
    QStringLiteral("locked"), QStringLiteral("identified") };

void PrintIdentity(TCliIo& _io, const QJsonObject& _object, bool _json)
{
    if (_json) {
        _io.Out << QString::fromUtf8(QJsonDocument(_object).toJson(QJsonDocument::Compact)) << Qt::endl;
        return;
    }
    for (const QString& key : c_IdentityKeys) {
        const QJsonValue value = _object.value(key);
        QString text;
        if (value.isBool())
            text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else if (value.isDouble())
            text = QString::number(value.toInteger());
        else
            text = Escaped(value.toString());
        _io.Out << key << u'=' << text << Qt::endl;
    }
}

// Keys keep the order they were asked in; a JSON object sorts them, lines do not.
void PrintPairs(TCliIo& _io, const QList<QPair<QString, QString>>& _pairs, bool _json)
{
    if (_json) {
        QJsonObject object;
        for (const auto& [key, value] : _pairs)
            object.insert(key, QString(value).replace(u'\r', u'\n'));
        _io.Out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)) << Qt::endl;
        return;
    }
    for (const auto& [key, value] : _pairs)
        _io.Out << key << u'=' << Escaped(value) << Qt::endl;
}

QJsonObject IdentityObject(const TCliSession& _session, bool _identified)
{
    const TModuleIdentity& identity = _session.Identity();
    QJsonObject object;
    object.insert(QStringLiteral("moduleType"), _session.ModuleType());
    object.insert(QStringLiteral("majorVersion"), identity.ModuleMajorVersion());
    object.insert(QStringLiteral("pro"), identity.IsProVersion());
    object.insert(QStringLiteral("wifi"), identity.IsWifiVersion());
    object.insert(QStringLiteral("uid"), identity.UidNew());
    object.insert(QStringLiteral("accessLevel"), identity.AdminPasswordLevel());
    object.insert(QStringLiteral("locked"), identity.Locked());
    object.insert(QStringLiteral("identified"), _identified);
    return object;
}

int DecodeLog(const TCliOptions& _options, TCliIo& _io)
{
    QFile file(_options.LogFile);
    if (!file.open(QIODevice::ReadOnly)) {
        PrintError(_io, QStringLiteral("cannot read %1: %2").arg(_options.LogFile, file.errorString()));
        return ecFailure;
    }
    const QByteArray key = _options.Key.isEmpty() ? TSecretKeys::DebugLineKey() : _options.Key;
    _io.Out << DecodeDebugLines(QString::fromUtf8(file.readAll()), key);
    _io.Out.flush();
    return ecSuccess;
}

int RunModuleCommand(const TCliOptions& _options, const QString& _password, TCliIo& _io,
    const TConnectorFactory& _connectorFactory)
{
    TCliSession session(_options, _connectorFactory);
    const QString digest = _password.isEmpty() ? QString() : Md5Hex(_password);
    QString error;
    const TCliExitCode opened = session.Open(digest, error);
    for (const QString& warning : session.Warnings())
        PrintError(_io, warning);
    // A refused password or module still shows what the module is.
    if (_options.Command == ccIdentify && session.Identification() != miNone)
        PrintIdentity(_io, IdentityObject(session, session.Identification() == miYes), _options.Json);
    if (opened != ecSuccess) {
        PrintError(_io, error);
        return opened;
    }

    QList<QPair<QString, QString>> pairs;
    if (_options.Command == ccGet) {
        for (const QString& key : _options.Keys) {
            TJob job;
            job.JobType = jtRead;
            job.Todo = key + u'?';
            QString result;
            const TCliExitCode code = session.RunJob(job, result, error);
            if (code != ecSuccess) {
                PrintError(_io, key + QStringLiteral(": ") + error);
                return code;
            }
            const QString prefix = key + u'=';
            pairs.append({ key, result.startsWith(prefix) ? result.mid(prefix.size()) : result });
        }
        PrintPairs(_io, pairs, _options.Json);
    } else if (_options.Command == ccSet) {
        QStringList lines;
        for (const auto& [key, value] : _options.Assignments)
            lines.append(key + u'=' + value);
        TJob job;
        job.JobType = jtWrite;
        job.Direction = odWrite;
        job.Todo = lines.join(u'\r');
        QString result;
        const TCliExitCode code = session.RunJob(job, result, error);
        if (code != ecSuccess) {
            PrintError(_io, error);
            return code;
        }
        if (_options.Json)
            PrintPairs(_io, _options.Assignments, true);
    }
    session.Close();
    return ecSuccess;
}

} // namespace

int CliMain(const QStringList& _arguments, TCliIo& _io, const TCliEnvironment& _environment)
{
    const TCliParseResult parsed = ParseCliArguments(_arguments);
    if (!parsed.Ok) {
        PrintError(_io, parsed.Error);
        _io.Err << "Try '" << c_Program << " --help'." << Qt::endl;
        return ecUsage;
    }
    const TCliOptions& options = parsed.Options;
    if (options.Command == ccHelp) {
        _io.Out << CliHelpText();
        _io.Out.flush();
        return ecSuccess;
    }
    if (options.Command == ccDecodeLog)
        return DecodeLog(options, _io);

    QString password = _environment.PasswordVariable;
    if (options.PasswordStdin) {
        password = _environment.ReadPasswordLine ? _environment.ReadPasswordLine() : QString();
        while (password.endsWith(u'\n') || password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty()) {
            PrintError(_io, QStringLiteral("--password-stdin: no password on standard input"));
            return ecUsage;
        }
    }
    return RunModuleCommand(options, password, _io, _environment.ConnectorFactory);
}
