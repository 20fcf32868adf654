/*
 * Keeps the settings in a one-record in-memory table whose fields come from SettingFields. The
 * constructor builds the fields and attaches change handlers once. LoadSettings must run before
 * values are read: it opens the table, appends the record and fills it with creation defaults. It
 * then reads the INI files (override, user, shared, shared defaults) and the secret-key stores,
 * and leaves the record in edit state. After loading, each assignment runs the field's handler,
 * which writes saved fields into the user file through RewriteIniFile and triggers side effects
 * such as registry take-over, logger settings or the owner's callbacks. Writes stay off while
 * m_InitPhase is true, and Close turns it back on.
 */
#include "model/settings/settings.h"

#include "common/archivepassword.h"
#include "common/centralkeys.h"
#include "common/cloudauthtext.h"
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "common/memvalue.h"
#include "common/secretkeys.h"
#include "core/logger.h"
#include "model/settings/inifilewriter.h"
#include "model/settings/moduleregistrylookup.h"
#include "model/settings/settingsfields.h"
#include "model/settings/settingsini.h"
#include "transports/monitoring/orbitonkeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

const QString TSettings::ModuleName = QStringLiteral("dmMain");

namespace {

// Builds a log sender such as "LoadSettings (dmMain)" from the operation name and ModuleName.
QString Sender(const char* _operation)
{
    return QString::fromLatin1(_operation) + QStringLiteral(" (") + TSettings::ModuleName + QLatin1Char(')');
}

QString ExceptionText(const std::exception& _exception)
{
    // No stack trace is available here; the message is all there is.
    return QString::fromLocal8Bit(_exception.what()) + QStringLiteral("\r\n");
}

// Restores a flag however the scope is left.
class TFlagGuard
{
public:
    // Remembers the flag's current value before setting it true, so a nested guard restores the
    // outer true instead of clearing it.
    explicit TFlagGuard(bool& _flag)
        : m_Flag(_flag)
        , m_Previous(_flag)
    {
        m_Flag = true;
    }
    ~TFlagGuard() { m_Flag = m_Previous; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& m_Flag;
    bool m_Previous;
};

} // namespace

// The table is not opened here; LoadSettings opens it and appends the single record.
TSettings::TSettings(const QString& _userIniFile, const QString& _sharedIniFile)
    : m_UserIniFile(_userIniFile)
    , m_SharedIniFile(_sharedIniFile)
    , m_Table(std::make_unique<TMemTable>(QStringLiteral("mdSettings")))
{
    CreateFields();
    AttachHandlers();
}

TSettings::~TSettings()
{
    // Close turns the init phase on first, so SaveSettingValue writes nothing from this point on.
    Close();
}

QString TSettings::UserDataFolder() const
{
    return QFileInfo(m_UserIniFile).absolutePath() + QLatin1Char('/');
}

QString TSettings::UserIniTemplate() const
{
    return QFileInfo(m_SharedIniFile).absolutePath() + QLatin1Char('/') + QFileInfo(m_UserIniFile).fileName();
}

void TSettings::CreateFields()
{
    // Adds one table field per definition, in SettingFields order; blob fields are set read-only.
    for (const TSettingField& definition : SettingFields()) {
        TMemField* field = m_Table->AddField(definition.m_Name, definition.m_Type, definition.m_Size);
        if (definition.m_Type == ftBlob)
            field->SetReadOnly(true);
    }
}

void TSettings::AttachHandlers()
{
    // Installs an OnChange only on fields that have a save entry or one of the four named side
    // effects; fields with neither get no handler.
    for (const TSettingField& definition : SettingFields()) {
        // Points into the static vector behind SettingFields, which lives until program exit, so
        // the lambda can keep this pointer.
        const TSettingField* saved = definition.m_Save ? &definition : nullptr;
        std::function<void(TMemField&)> effect;
        const QString& name = definition.m_Name;
        if (name == u"QOR_MODULE" || name == u"ORBITON_MODULE" || name == u"MARVIKAPI_MODULE"
            || name == u"UDP_MODULE") {
            effect = [this](TMemField& _sender) {
                TakeOverRegistryModule(_sender.FieldName(), _sender.AsString());
            };
        } else if (name == u"LOG_DEBUG") {
            // Reads both POWER_USER and LOG_DEBUG from the table, so it relies on POWER_USER being
            // set before LOG_DEBUG, which table order gives during loading.
            effect = [this](TMemField&) {
                if (g_Logger)
                    g_Logger->SetParameters(
                        Flag(QStringLiteral("POWER_USER")), Flag(QStringLiteral("LOG_DEBUG")));
            };
        } else if (name == u"ENABLE_WRITE") {
            effect = [this](TMemField&) {
                if (m_OnWriteEnabledChanged)
                    m_OnWriteEnabledChanged();
            };
        } else if (name == u"EVENTS_FOLLOW") {
            effect = [this](TMemField& _sender) {
                if (m_OnEventsFollowChanged)
                    m_OnEventsFollowChanged(_sender.AsBoolean());
            };
        }
        if (!saved && !effect)
            continue;
        // The handler saves first and then runs the effect, so a module choice is written before
        // its registry parameters are copied in.
        m_Table->FieldByName(name)->SetOnChange([this, saved, effect](TMemField& _sender) {
            if (saved)
                SaveSettingValue(saved->m_Section, saved->m_Key, IniTextOf(*saved, _sender.Value()));
            if (effect)
                effect(_sender);
        });
    }
}

// For sdCaption, m_Default is the name of a localized text (for example "SMS"); the name itself is
// returned when FindText finds none.
QVariant TSettings::DefaultOf(const TSettingField& _field) const
{
    switch (_field.m_DefaultKind) {
    case sdUserFolder:
        return UserDataFolder();
    case sdCaption:
        if (const TLocalizedText* text = FindText(_field.m_Default.toString()))
            return Tr(*text);
        return _field.m_Default;
    case sdValue:
        break;
    }
    return _field.m_Default;
}

void TSettings::ApplyDefaults()
{
    // Every field gets its creation default here, including fields without an INI entry;
    // LoadIniValues later overwrites the loaded ones.
    for (const TSettingField& field : SettingFields())
        m_Table->SetFieldValue(field.m_Name, DefaultOf(field));
}

void TSettings::LoadSettings()
{
    try {
        m_Table->Close();
        m_Table->Open();
        // Append creates the single record that every later SetFieldValue writes into.
        m_Table->Append();
        ApplyDefaults();
        // Copying the template before reading lets its values count as the user file on a first
        // start.
        CopyUserIniTemplate();
        // Assignments here run the change handlers as any assignment does; saving is skipped
        // because the init phase is on, but registry take-over and the logger update still run.
        LoadIniValues();
        LoadSecretKeys();
        // After reading, so that a first start without any file keeps the creation defaults.
        CreateEmptyUserIniFile();
        // The _BACKUP fields hold each module choice as loaded; they have no INI entry, so they
        // live only for the run.
        for (const char* choice : { "QOR_MODULE", "ORBITON_MODULE", "MARVIKAPI_MODULE", "UDP_MODULE" }) {
            const QString name = QString::fromLatin1(choice);
            SetValue(name + QStringLiteral("_BACKUP"), Value(name));
        }
        // MARVIKAPI_ADDRESS has no INI entry; each load resets it to the loaded default address.
        SetValue(QStringLiteral("MARVIKAPI_ADDRESS"), Value(QStringLiteral("MARVIKAPI_DEFAULT_ADDRESS")));
        // Post commits the record, and Edit puts it back in edit state, so later SetValue calls
        // need no Edit of their own.
        if (!m_Table->Post())
            Log(ltError, Sender("LoadSettings"), m_Table->LastError());
        m_Table->Edit();
    } catch (const std::exception& exception) {
        // An exception stops loading at whatever step raised it and is only logged.
        Log(ltError, Sender("LoadSettings"), ExceptionText(exception));
    }
}

void TSettings::CopyUserIniTemplate()
{
    // An existing user file, even an empty one, is never replaced.
    if (m_ReadOnly || QFileInfo::exists(m_UserIniFile))
        return;
    const QString source = UserIniTemplate();
    // A missing template is not an error; CreateEmptyUserIniFile makes the file after reading.
    if (!QFileInfo(source).isFile())
        return;
    // On a first start the user's data folder may not exist yet.
    QDir().mkpath(QFileInfo(m_UserIniFile).absolutePath());
    if (!QFile::copy(source, m_UserIniFile)) {
        Log(ltError, Sender("LoadSettings"),
            QStringLiteral("Cannot copy ") + source + QStringLiteral(" to ") + m_UserIniFile);
        return;
    }
    // An installed template may be read-only; the user's copy is written field by field.
    QFile::setPermissions(
        m_UserIniFile, QFile::permissions(m_UserIniFile) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Log(ltDebug, Sender("LoadSettings"),
        QStringLiteral("Copied ") + source + QStringLiteral(" to ") + m_UserIniFile);
}

void TSettings::CreateEmptyUserIniFile()
{
    // Values are saved only into an existing file; without an installer's template the first saved
    // choice fills this one.
    if (m_ReadOnly || QFileInfo::exists(m_UserIniFile))
        return;
    QDir().mkpath(QFileInfo(m_UserIniFile).absolutePath());
    // Opening for writing creates the empty file; QFile closes it when it goes out of scope.
    QFile file(m_UserIniFile);
    if (!file.open(QIODevice::WriteOnly))
        Log(ltError, Sender("LoadSettings"),
            QStringLiteral("Cannot create ") + m_UserIniFile + QStringLiteral(": ") + file.errorString());
}

void TSettings::LoadSecretKeys() const
{
    // Later files override earlier ones, key by key.
    TSecretKeys::Reset();
    TCentralKeys::Reset();
    TCloudAuthText::Reset();
    TArchivePassword::Reset();
    TOrbitonKeySettings::Reset();
    // Shared defaults come first and the override file last, the reverse of LoadIniValues, so both
    // loaders pick the same winner. Empty names are skipped, but existence is not checked here.
    for (const QString& file : { m_SharedDefaultsFile, m_SharedIniFile, m_UserIniFile, m_OverrideIniFile })
        if (!file.isEmpty()) {
            TSecretKeys::LoadFromIni(file);
            TCentralKeys::LoadFromIni(file);
            TCloudAuthText::LoadFromIni(file);
            TArchivePassword::LoadFromIni(file);
            TOrbitonKeySettings::LoadFromIni(file);
        }
}

void TSettings::LoadIniValues()
{
    // Cleared so that LoadedFromFile reflects only this load.
    m_LoadedFromFiles.clear();
    // In the order they are asked: the first file with a usable value wins.
    std::vector<std::unique_ptr<QSettings>> userFiles;
    std::vector<std::unique_ptr<QSettings>> sharedFiles;
    // Missing files are skipped; a malformed file is still read from, after a warning.
    const auto open = [](std::vector<std::unique_ptr<QSettings>>& _files, const QString& _name) {
        if (_name.isEmpty() || !QFileInfo(_name).isFile())
            return;
        _files.push_back(std::make_unique<QSettings>(_name, QSettings::IniFormat));
        if (_files.back()->status() != QSettings::NoError)
            Log(ltWarning, Sender("LoadSettings"), QStringLiteral("Malformed file ") + _name);
    };
    open(userFiles, m_OverrideIniFile);
    open(userFiles, m_UserIniFile);
    open(sharedFiles, m_SharedIniFile);
    open(sharedFiles, m_SharedDefaultsFile);

    for (const TSettingField& field : SettingFields()) {
        if (!field.m_Load)
            continue;
        std::vector<QSettings*> sources;
        for (const auto& file : userFiles)
            sources.push_back(file.get());
        // ssUser fields never look at the shared files, so an installation cannot set them.
        if (field.m_Scope == ssUserThenShared)
            for (const auto& file : sharedFiles)
                sources.push_back(file.get());
        // Without a file the creation default stays; a file without the value gives the load default.
        if (sources.empty())
            continue;
        std::optional<QVariant> value;
        for (QSettings* source : sources) {
            // A present but empty text entry is rejected by ParseIniText, so the next file is
            // asked without a warning.
            const std::optional<QString> text = ReadIniText(*source, field.m_Section, field.m_Key);
            if (!text)
                continue;
            value = ParseIniText(field, *text);
            if (value)
                break;
            if (!text->isEmpty())
                Log(ltWarning, Sender("LoadSettings"),
                    QStringLiteral("Invalid value [%1] %2=%3 in %4; the default is used")
                        .arg(field.m_Section, field.m_Key, *text, source->fileName()));
        }
        // For example, a SKIN_NAME found in no file gets its load default "DevExpressStyle"
        // instead of its creation default "VS2010". Fields without a load default fall back to
        // DefaultOf.
        if (value)
            m_LoadedFromFiles.insert(field.m_Name);
        else
            value = field.m_LoadDefault.isValid() ? field.m_LoadDefault : DefaultOf(field);
        if (!m_Table->SetFieldValue(field.m_Name, *value))
            Log(ltWarning, Sender("LoadSettings"), m_Table->LastError());
    }
}

void TSettings::Close()
{
    // A later LoadSettings also writes nothing until the owner clears the init phase again.
    m_InitPhase = true;
    m_Table->Close();
}

void TSettings::SaveSettingValue(const QString& _section, const QString& _key, const QVariant& _value)
{
    // The file must already exist; loading creates it through CopyUserIniTemplate or
    // CreateEmptyUserIniFile.
    if (m_InitPhase || m_ReadOnly || !QFileInfo(m_UserIniFile).isFile())
        return;
    RewriteUserIniFile("SaveSettingValue",
        [&](QSettings& _ini) { _ini.setValue(_section + QLatin1Char('/') + _key, _value); });
}

void TSettings::ClearIniFile()
{
    // Unlike SaveSettingValue, this does not check the init phase.
    if (m_ReadOnly || !QFileInfo(m_UserIniFile).isFile())
        return;
    RewriteUserIniFile("ClearIniFile", [](QSettings& _ini) {
        _ini.remove(QStringLiteral("Main"));
        _ini.remove(QStringLiteral("Style"));
    });
}

// Returns false after logging either a reported error or an exception; neither caller uses the
// result.
bool TSettings::RewriteUserIniFile(const char* _operation, const std::function<void(QSettings&)>& _edit)
{
    try {
        QString error;
        if (RewriteIniFile(m_UserIniFile, _edit, &error))
            return true;
        Log(ltError, Sender(_operation), error + QStringLiteral("; the file is left as it was"));
    } catch (const std::exception& exception) {
        Log(ltError, Sender(_operation), ExceptionText(exception));
    }
    return false;
}

QVariant TSettings::Value(const QString& _field) const
{
    return m_Table->FieldValue(_field);
}

// A name not in the table, or a value the field's type and size cannot take, gives false.
bool TSettings::Holds(const QString& _field, const QVariant& _value) const
{
    if (m_Table->FieldIndex(_field) < 0)
        return false;
    const TMemField* field = m_Table->FieldByName(_field);
    QVariant stored;
    QString error;
    return MemValueFromVariant(field->DataType(), field->Size(), _value, stored, error)
        && stored == m_Table->FieldValue(_field);
}

bool TSettings::SetValue(const QString& _field, const QVariant& _value)
{
    // Enters edit state only when needed; if Edit fails, nothing is assigned and false is
    // returned.
    if (!m_Table->Editing() && !m_Table->Edit())
        return false;
    return m_Table->SetFieldValue(_field, _value);
}

void TSettings::TakeOverRegistryModule(const QString& _choiceField, const QString& _uid)
{
    // Before SetModuleRegistry is called, or for an empty choice, nothing changes.
    if (!m_Registry || _uid.isEmpty())
        return;
    const std::optional<TRegisteredModule> module = m_Registry->FindModule(_uid);
    if (!module)
        return;
    // Every SetValue below runs with ApplyingRegistryModule true, and the guard clears it on every
    // return, including the early one.
    const TFlagGuard applying(m_ApplyingRegistryModule);
    if (_choiceField == u"QOR_MODULE") {
        SetValue(QStringLiteral("QOR_ADDRESS"), module->m_QorServer);
        SetValue(QStringLiteral("QOR_PORT"), module->m_QorPort);
        SetValue(QStringLiteral("QOR_GROUP"), module->m_QorServerPassword);
        SetValue(QStringLiteral("QOR_IDENTIFIER"), module->m_QorIdentifier);
    } else if (_choiceField == u"ORBITON_MODULE") {
        SetValue(QStringLiteral("ORBITON_ADDRESS"), module->m_OrbitonServer);
        SetValue(QStringLiteral("ORBITON_PORT"), module->m_OrbitonPort);
        SetValue(QStringLiteral("ORBITON_IDENTIFIER"), module->m_OrbitonIdentifier);
    } else if (_choiceField == u"MARVIKAPI_MODULE") {
        // A row that never had cloud parameters must not blank the ones typed in.
        if (module->m_MarvikApiIdentifier.isEmpty())
            return;
        SetValue(QStringLiteral("MARVIKAPI_ADDRESS"), module->m_MarvikApiServer);
        SetValue(QStringLiteral("MARVIKAPI_PORT"), module->m_MarvikApiPort);
        SetValue(QStringLiteral("MARVIKAPI_IDENTIFIER"), module->m_MarvikApiIdentifier);
    } else if (_choiceField == u"UDP_MODULE") {
        // An m_DirectIpMaster of 1 gives address A; any other value gives address B.
        SetValue(QStringLiteral("UDP_ADDRESS"),
            module->m_DirectIpMaster == 1 ? module->m_DirectIpAddressA : module->m_DirectIpAddressB);
    }
}
