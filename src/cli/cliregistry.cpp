/*
 * Runs the registry subcommands and turns a module's registry row into connection options.
 * OpenRegistry builds a shared context that holds the secret store and the registry.
 * RunRegistryCommand sends the action to List, Show, Add, Remove, export or import, each of which
 * returns its exit code at once, and then FinishAfterSecrets waits for pending password writes
 * before calling _done. ResolveRegisteredModule finds the named row and copies its connection
 * fields into a copy of the options with ApplyRow. For qor it then reads the central server's
 * password from the store, or else from standard input, before deriving the IDs. The lambdas hold
 * the context, which keeps the registry and store alive until they finish.
 */
#include "cli/cliregistry.h"

#include "cli/clireport.h"
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "files/keychainsecretstore.h"
#include "files/modulekeylist.h"
#include "files/moduleregistry.h"
#include "files/moduleregistryrules.h"
#include "files/secretstore.h"
#include "model/settings/qorgroupcode.h"
#include "model/settings/settingsmodule.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

namespace {

// Writes to the secret store are awaited at most this long before the command ends regardless.
constexpr int c_SecretWaitMs = 10000;

// The registry of one command with the store it keeps passwords in.
struct TRegistryContext
{
    // Declared before Registry, so it is destroyed after it; the registry itself receives only the
    // raw pointer.
    std::shared_ptr<TSecretStore> Store;
    std::unique_ptr<TModuleRegistry> Registry;
};

// Returns null with _error set when there is no user ini file path or the module manager cannot
// initialise. The registry's folder is the directory of that ini file.
std::shared_ptr<TRegistryContext> OpenRegistry(const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, QString& _error, TCliIo* _io = nullptr)
{
    const QString userFile = _environment.SettingsPaths.m_UserIniFile;
    if (userFile.isEmpty()) {
        _error = QStringLiteral("no user data folder: the registry has no place");
        return nullptr;
    }
    auto context = std::make_shared<TRegistryContext>();
    context->Store = _environment.SecretStore;
    // When the environment supplies no store, a keychain-backed store is made for this context
    // alone.
    if (!context->Store)
        context->Store = std::make_shared<TKeychainSecretStore>(QStringLiteral("veridan-remoter"));
    context->Registry = std::make_unique<TModuleRegistry>(
        _settings->Settings(), QFileInfo(userFile).absolutePath(), context->Store.get());
    // Callers pass no _io under --quiet, and ResolveRegisteredModule passes none at all, so in
    // those cases the unavailability notice is never printed.
    if (_io)
        QObject::connect(context->Registry.get(), &TModuleRegistry::SecretStoreUnavailable,
            context->Registry.get(), [_io](const QString& _reason) {
                PrintMessage(*_io, Tr(Texts::SecretStoreUnavailable).arg(_reason));
            });
    if (!context->Registry->InitModuleManager2()) {
        _error = context->Registry->LastError();
        return nullptr;
    }
    return context;
}

QStringList ModesOf(const TModuleRegistry& _registry, int _record)
{
    QStringList modes;
    // Flag columns are tested in this fixed order, and ApplyRow takes the first match as the
    // default mode. A row with QOR and ORBITON set yields ["qor", "orbiton"], so the mode becomes
    // qor.
    const std::pair<const char*, const char*> flags[]
        = { { "DIRECT_IP", "udp" }, { "QOR", "qor" }, { "ORBITON", "orbiton" }, { "MARVIKAPI", "cloud" } };
    for (const auto& [flag, mode] : flags)
        if (_registry.StoredValue(_record, QString::fromLatin1(flag)).toBool())
            modes.append(QString::fromLatin1(mode));
    return modes;
}

// Every visible column of a row (the password stays in the store).
QList<QPair<QString, QString>> RowFields(const TModuleRegistry& _registry, int _record)
{
    QList<QPair<QString, QString>> fields;
    const TMemTable& table = _registry.Table();
    for (int field = 0; field < table.FieldCount(); ++field) {
        const TMemField* column = table.Field(field);
        // STATUS is visible but is still left out.
        if (!column->Visible() || column->FieldName() == u"STATUS")
            continue;
        fields.append({ column->FieldName(), MemValueText(table.StoredValue(_record, field)) });
    }
    return fields;
}

// Ends the command once the store has confirmed its writes (bounded).
void FinishAfterSecrets(const std::shared_ptr<TRegistryContext>& _context, std::function<void()> _finish)
{
    // With nothing pending, _finish runs synchronously, before this function returns.
    if (_context->Registry->PendingSecretWrites() == 0) {
        _finish();
        return;
    }
    // Both the signal connection and the timer hold copies of once. The shared flag lets whichever
    // fires first run _finish and makes the other return.
    auto finished = std::make_shared<bool>(false);
    auto once = [_context, finished, _finish] {
        if (std::exchange(*finished, true))
            return;
        // The connection holds the context: it goes, so that the context can.
        QObject::disconnect(_context->Registry.get(), &TModuleRegistry::SecretsSettled, nullptr, nullptr);
        _finish();
    };
    QObject::connect(
        _context->Registry.get(), &TModuleRegistry::SecretsSettled, _context->Registry.get(), once);
    // If SecretsSettled never arrives, the command ends after 10000 ms anyway.
    QTimer::singleShot(c_SecretWaitMs, _context->Registry.get(), once);
}

int List(const TCliOptions& _options, TCliIo& _io, const TModuleRegistry& _registry)
{
    QJsonArray modules;
    // Each row yields one tab-separated line outside JSON: escaped name, UID and comma-joined
    // modes. The modules array is built in both modes and handed to Report.
    for (int record = 0; record < _registry.Table().TotalRecordCount(); ++record) {
        const QString name = _registry.StoredValue(record, QStringLiteral("NAME")).toString();
        const QString uid = _registry.StoredValue(record, QStringLiteral("UID")).toString();
        const QStringList modes = ModesOf(_registry, record);
        if (!_options.Json)
            _io.Out << EscapeValue(name) << u'\t' << uid << u'\t' << modes.join(u',') << Qt::endl;
        modules.append(QJsonObject { { QStringLiteral("name"), name }, { QStringLiteral("uid"), uid },
            { QStringLiteral("modes"), QJsonArray::fromStringList(modes) } });
    }
    return Report(_io, _options.Json, ecSuccess, QString(), { { QStringLiteral("modules"), modules } });
}

int Show(const TCliOptions& _options, TCliIo& _io, const TModuleRegistry& _registry)
{
    // A missing first argument gives an empty name, which is looked up like any other.
    const QString name = _options.RegistryArguments.value(0);
    const std::optional<int> record = _registry.FindByName(name);
    if (!record)
        return Report(
            _io, _options.Json, ecFailure, QStringLiteral("no module named '%1' in the registry").arg(name));
    const QList<QPair<QString, QString>> fields = RowFields(_registry, *record);
    if (!_options.Json)
        PrintAssignments(_io, fields);
    return Report(_io, _options.Json, ecSuccess, QString(),
        { { QStringLiteral("module"), AssignmentsObject(fields) } });
}

// Fills the inserted row from NAME and FIELD=VALUE arguments; the reason when one is refused.
std::optional<QString> FillRow(
    const TCliOptions& _options, const TCliEnvironment& _environment, TMemTable& _table)
{
    // The first argument is always the name; the remaining arguments must each be FIELD=VALUE.
    _table.SetFieldValue(QStringLiteral("NAME"), _options.RegistryArguments.value(0));
    for (const QString& assignment : _options.RegistryArguments.mid(1)) {
        // Without '=', indexOf gives -1, and an empty field gives 0, so equals <= 0 refuses both.
        // For example, "port=81" yields field PORT with value 81.
        const qsizetype equals = assignment.indexOf(u'=');
        const QString field = assignment.left(equals).toUpper();
        QString value = UnescapeValue(assignment.mid(equals + 1));
        // These columns are never set from arguments: the identity, the status and the four mode
        // flags.
        static const QStringList refused { QStringLiteral("STATUS"), QStringLiteral("UID"),
            QStringLiteral("QOR"), QStringLiteral("ORBITON"), QStringLiteral("MARVIKAPI"),
            QStringLiteral("DIRECT_IP") };
        if (equals <= 0 || _table.FieldIndex(field) < 0 || refused.contains(field))
            return QStringLiteral("'%1' is not FIELD=VALUE of a registry field").arg(assignment);
        if (field == u"QOR_SERVER_PASSWORD") {
            // Only "-" is accepted here. The value becomes the trimmed line from the password
            // reader, or empty when there is no reader.
            if (value != u"-")
                return QStringLiteral("the server password is never taken from the command line; give "
                                      "QOR_SERVER_PASSWORD=- and the password on standard input");
            value = _environment.ReadPasswordLine ? _environment.ReadPasswordLine().trimmed() : QString();
        }
        // Normalising comes before CheckField, so the rule checks the stored form. SetAsString can
        // still refuse with the table's own error.
        value = TModuleRegistryRules::Normalized(field, value);
        if (const TLocalizedText* refusal = TModuleRegistryRules::CheckField(field, value))
            return QStringLiteral("%1: %2").arg(field, Tr(*refusal));
        if (!_table.FieldByName(field)->SetAsString(value))
            return QStringLiteral("%1: %2").arg(field, _table.LastError());
    }
    return std::nullopt;
}

int Add(
    const TCliOptions& _options, TCliIo& _io, const TCliEnvironment& _environment, TModuleRegistry& _registry)
{
    TMemTable& table = _registry.Table();
    TModuleKeyList keys;
    // The key list is built before AppendModule, so the new row is not yet in the table when it is
    // made; CheckRow then uses it.
    keys.CreateKeyList(table);
    if (!_registry.AppendModule())
        return Report(_io, _options.Json, ecFailure, table.LastError());
    // Each refusal cancels the pending insert, so the registry keeps no half-filled row. An
    // argument refusal exits with ecUsage, and a rule refusal with ecFailure.
    if (const auto refusal = FillRow(_options, _environment, table)) {
        _registry.CancelModuleManager2();
        return Report(_io, _options.Json, ecUsage, *refusal);
    }
    if (const auto refusal = TModuleRegistryRules::CheckRow(_registry, keys, false, QString())) {
        const QString text = refusal->Field + QStringLiteral(": ") + Tr(*refusal->Text);
        _registry.CancelModuleManager2();
        return Report(_io, _options.Json, ecFailure, text);
    }
    // Outside JSON mode, the new row's UID is printed alone on standard output.
    const QString uid = table.FieldValue(QStringLiteral("UID")).toString();
    if (!_registry.PostModuleManager2())
        return Report(_io, _options.Json, ecFailure, _registry.LastError());
    if (!_options.Json)
        _io.Out << uid << Qt::endl;
    return Report(_io, _options.Json, ecSuccess, QString(), { { QStringLiteral("uid"), uid } });
}

int Remove(const TCliOptions& _options, TCliIo& _io, TModuleRegistry& _registry)
{
    const QString name = _options.RegistryArguments.value(0);
    TMemTable& table = _registry.Table();
    // Filtering is turned off so Locate can reach every row. DeleteModule takes no row, so it acts
    // on the one Locate positioned.
    table.SetFiltered(false);
    if (!_registry.FindByName(name) || !table.Locate(QStringLiteral("NAME"), name))
        return Report(
            _io, _options.Json, ecFailure, QStringLiteral("no module named '%1' in the registry").arg(name));
    if (!_registry.DeleteModule())
        return Report(_io, _options.Json, ecFailure, _registry.LastError());
    return Report(_io, _options.Json, ecSuccess, QString());
}

} // namespace

void RunRegistryCommand(const TCliOptions& _options, TCliIo& _io, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, std::function<void(int)> _done)
{
    QString error;
    const std::shared_ptr<TRegistryContext> context
        = OpenRegistry(_environment, _settings, error, _options.Quiet ? nullptr : &_io);
    if (!context) {
        _done(Report(_io, _options.Json, ecFailure, error));
        return;
    }
    TModuleRegistry& registry = *context->Registry;
    const QString& action = _options.RegistryAction;
    int code = ecSuccess;
    if (action == u"list") {
        code = List(_options, _io, registry);
    } else if (action == u"show") {
        code = Show(_options, _io, registry);
    } else if (action == u"add") {
        code = Add(_options, _io, _environment, registry);
    } else if (action == u"remove") {
        code = Remove(_options, _io, registry);
    } else if (action == u"export") {
        // Export and import take their file from the first argument. An import failure wraps the
        // registry's error in a localised text.
        const bool saved = registry.SaveModulesToFile(_options.RegistryArguments.value(0));
        code = Report(
            _io, _options.Json, saved ? ecSuccess : ecFailure, saved ? QString() : registry.LastError());
    } else if (action == u"import") {
        const bool loaded = registry.LoadModulesFromFile(_options.RegistryArguments.value(0));
        code = Report(_io, _options.Json, loaded ? ecSuccess : ecFailure,
            loaded ? QString() : Tr(Texts::RegistryImportFailed).arg(registry.LastError()));
    }
    // The context is captured so the registry and store survive until the pending secret writes
    // settle or time out.
    FinishAfterSecrets(context, [context, code, _done] { _done(code); });
}

namespace {

// The row's connection in the options; the central server's password still to come for qor.
std::optional<QString> ApplyRow(TCliOptions& _options, const TModuleRegistry& _registry, int _record)
{
    const auto text = [&](const char* _field) {
        return _registry.StoredValue(_record, QString::fromLatin1(_field)).toString();
    };
    const auto number = [&](const char* _field) {
        return _registry.StoredValue(_record, QString::fromLatin1(_field)).toInt();
    };
    const QStringList modes = ModesOf(_registry, _record);
    // Without an explicit mode, the row's first mode decides it, and a row with no mode flags is
    // refused.
    if (!_options.ModeGiven) {
        if (modes.isEmpty())
            return QStringLiteral("the module '%1' has no connection parameters").arg(_options.ModuleName);
        const QString first = modes.first();
        // Anything other than udp, qor or orbiton maps to cmMarvikApi, which ModesOf can only have
        // produced from cloud.
        _options.Mode = first == u"udp" ? cmUDP
            : first == u"qor"           ? cmQOR
            : first == u"orbiton"       ? cmOrbiton
                                        : cmMarvikApi;
    }
    // A row port is taken only when no port was given (Port 0) and it lies in 1..65535. A QOR_PORT
    // of 70000 or 0 therefore leaves Port at 0.
    const auto port = [&_options](int _port) {
        if (_options.Port == 0 && _port > 0 && _port <= 65535)
            _options.Port = uint16_t(_port);
    };
    switch (_options.Mode) {
    case cmUDP:
        // A mode the row does not enable leaves the switch and ends in the missing-parameters
        // refusal.
        if (!modes.contains(QStringLiteral("udp")))
            break;
        // A DIRECT_IP_MASTER of 2 picks address B. Any other value, including 0 from an empty
        // cell, picks A.
        _options.Address
            = number("DIRECT_IP_MASTER") == 2 ? text("DIRECT_IP_ADDRESS_B") : text("DIRECT_IP_ADDRESS_A");
        return std::nullopt;
    case cmQOR:
        // qor also counts as configured when only QOR_IDENTIFIER is filled, even with the QOR flag
        // off.
        if (!modes.contains(QStringLiteral("qor")) && text("QOR_IDENTIFIER").isEmpty())
            break;
        _options.Address = text("QOR_SERVER");
        port(number("QOR_PORT"));
        return std::nullopt;
    case cmOrbiton:
        if (!modes.contains(QStringLiteral("orbiton")))
            break;
        _options.Address = text("ORBITON_SERVER");
        port(number("ORBITON_PORT"));
        _options.ModuleMac = text("ORBITON_IDENTIFIER");
        return std::nullopt;
    case cmMarvikApi:
        if (!modes.contains(QStringLiteral("cloud")))
            break;
        _options.Address = text("MARVIKAPI_SERVER");
        port(number("MARVIKAPI_PORT"));
        _options.SimId = text("MARVIKAPI_IDENTIFIER");
        return std::nullopt;
    default:
        break;
    }
    return Tr(Texts::MissingConnectionParametersInfo);
}

void ApplyServerPassword(TCliOptions& _options, const QString& _password, const QString& _identifier)
{
    // The group code is parsed as hex and shifted above the low 12 bits. Those bits hold 0xFFE for
    // the own ID and the hex identifier for the module. Group 0x1A with identifier "05" gives
    // OwnId 0x1AFFE and ModuleId 0x1A005; unparsable hex gives 0.
    const uint32_t group = QorGroupCode(_password).toUInt(nullptr, 16);
    _options.OwnId = (group << 12) | 0xFFE;
    _options.ModuleId = (group << 12) | _identifier.toUInt(nullptr, 16);
}

} // namespace

// Non-qor modes resolve synchronously. For qor, the answer waits for the store's SecretRead for
// this row's UID, or for 10000 ms, whichever comes first.
void ResolveRegisteredModule(const TCliOptions& _options, const TCliEnvironment& _environment,
    const std::shared_ptr<TSettingsModule>& _settings, TRegisteredOptions _done)
{
    QString error;
    const std::shared_ptr<TRegistryContext> context = OpenRegistry(_environment, _settings, error);
    if (!context) {
        _done(ecFailure, error, _options);
        return;
    }
    const TModuleRegistry& registry = *context->Registry;
    const std::optional<int> record = registry.FindByName(_options.ModuleName);
    if (!record) {
        _done(ecUsage, QStringLiteral("no module named '%1' in the registry").arg(_options.ModuleName),
            _options);
        return;
    }
    // The caller's options stay untouched; _done receives this copy as far as it has been filled.
    TCliOptions options = _options;
    if (const auto refusal = ApplyRow(options, registry, *record)) {
        _done(ecUsage, *refusal, options);
        return;
    }
    if (options.Mode != cmQOR) {
        _done(ecSuccess, QString(), options);
        return;
    }
    // The central server's password: the secret store's, else standard input's.
    const QString uid = registry.StoredValue(*record, QStringLiteral("UID")).toString();
    const QString identifier = registry.StoredValue(*record, QStringLiteral("QOR_IDENTIFIER")).toString();
    // The flag is shared by every copy of the mutable conclude, so the signal path and the timer
    // path together run it only once.
    auto finished = std::make_shared<bool>(false);
    auto conclude = [context, finished, options, identifier, _environment, _done](
                        bool _found, const QString& _secret) mutable {
        if (std::exchange(*finished, true))
            return;
        // Disconnecting frees the connection's copy of conclude, and with it that copy's hold on
        // the context.
        QObject::disconnect(
            context->Store.get(), &TSecretStore::SecretRead, context->Registry.get(), nullptr);
        QString password = _secret;
        if (!_found || password.isEmpty()) {
            // When standard input already carries the module password, it cannot also supply the
            // server password, so this becomes a usage error.
            if (options.PasswordStdin) {
                _done(ecUsage,
                    QStringLiteral("the registry has no server password for this module and standard input "
                                   "holds the module password: give that one in VERIDAN_PASSWORD"),
                    options);
                return;
            }
            password = _environment.ReadPasswordLine ? _environment.ReadPasswordLine().trimmed() : QString();
        }
        // An empty stored secret together with an empty or absent input line ends in
        // MissingQorServerPassword.
        if (password.isEmpty()) {
            _done(ecUsage, Tr(Texts::MissingQorServerPassword), options);
            return;
        }
        ApplyServerPassword(options, password, identifier);
        _done(ecSuccess, QString(), options);
    };
    QObject::connect(context->Store.get(), &TSecretStore::SecretRead, context->Registry.get(),
        [uid, conclude](const QString& _key, bool _found, const QString& _secret, const QString&) mutable {
            // Replies for other keys are ignored, so only this module's UID concludes.
            if (_key == uid)
                conclude(_found, _secret);
        });
    QTimer::singleShot(
        c_SecretWaitMs, context->Registry.get(), [conclude]() mutable { conclude(false, QString()); });
    // The read starts only after both handlers are connected, so a store that answers
    // synchronously still reaches conclude.
    context->Store->ReadSecret(uid);
}
