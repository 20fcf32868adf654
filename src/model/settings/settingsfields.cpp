/*
 * Builds the list of settings fields, with each field's table type, size, creation default and
 * optional INI entry. Small builders fill a default TSettingField, WithDefault changes how the
 * default is found, and Ini adds the INI entry on top. SettingFields builds the list once on its
 * first call and returns it as a span; its order is both the table order and the loading order.
 */
#include "model/settings/settingsfields.h"

#include <vector>

namespace {

// Fields built here have no INI entry and an sdValue default until Ini or WithDefault change them.
TSettingField Plain(const char* _name, TMemFieldType _type, int _size, const QVariant& _default)
{
    TSettingField field;
    field.m_Name = QString::fromLatin1(_name);
    field.m_Type = _type;
    field.m_Size = _size;
    field.m_Default = _default;
    return field;
}

TSettingField Text(const char* _name, int _size, const QString& _default = QString())
{
    // An empty default becomes an invalid QVariant, so such a field starts with no value rather
    // than an empty string.
    return Plain(_name, ftString, _size, _default.isEmpty() ? QVariant() : QVariant(_default));
}

TSettingField Integer(const char* _name, int _default)
{
    return Plain(_name, ftInteger, 0, _default);
}

TSettingField Boolean(const char* _name, bool _default)
{
    return Plain(_name, ftBoolean, 0, _default);
}

TSettingField Caption(const char* _name, int _size, const char* _text)
{
    // m_Default holds the name of a localized text, which DefaultOf resolves when defaults are
    // applied; for example, CAPTION_SMS looks up "SMS".
    TSettingField field = Text(_name, _size);
    field.m_DefaultKind = sdCaption;
    field.m_Default = QString::fromLatin1(_text);
    return field;
}

// Takes and returns the field by value, so builders can nest, as in Ini(WithDefault(Text(…), …),
// …).
TSettingField WithDefault(TSettingField _field, TSettingDefaultKind _kind)
{
    _field.m_DefaultKind = _kind;
    return _field;
}

// _loadDefault is used only when no file supplies a usable value, and ssUserThenShared lets the
// shared files supply it after the user files.
TSettingField Ini(TSettingField _field, const char* _section, const char* _key, TSettingIniForm _form,
    bool _load, bool _save, const QVariant& _loadDefault = QVariant(), TSettingIniScope _scope = ssUser)
{
    _field.m_Section = QString::fromLatin1(_section);
    _field.m_Key = QString::fromLatin1(_key);
    _field.m_Form = _form;
    _field.m_Load = _load;
    _field.m_Save = _save;
    _field.m_LoadDefault = _loadDefault;
    _field.m_Scope = _scope;
    return _field;
}

// Named values for Ini's _load and _save arguments; Load and Save are both true, so only their
// position decides which argument they set.
constexpr bool Load = true;
constexpr bool Save = true;
constexpr bool NoLoad = false;
constexpr bool NoSave = false;

std::vector<TSettingField> MakeFields()
{
    // Load with NoSave (POWER_USER, LOG_KEEP_DAYS) reads the value at start, but changes are never
    // written back. Save without a shared scope (SKIN_NAME) reads and writes only the user and
    // override files. Fields without Ini live only for the run.
    return {
        Text("HELP_ID", 10),
        Plain("HELP_TEXT", ftBlob, 0, QVariant()),
        Ini(Text("SKIN_NAME", 25, QStringLiteral("VS2010")), "UI", "Skin", sfText, Load, Save,
            QStringLiteral("DevExpressStyle")),
        // The language the user chose lives in the user file; the shared file gives an installation's
        // language until the user chooses one.
        Ini(Integer("LOCALE_ID", 1038), "UI", "Language", sfInteger, Load, Save, QVariant(),
            ssUserThenShared),
        Ini(WithDefault(Text("DEBUG_WORK_DIRECTORY", 200), sdUserFolder), "Debug", "WorkDirectory", sfText,
            Load, Save),
        Boolean("ENABLE_STATUS", true),
        Boolean("ENABLE_LOG", true),
        Boolean("ENABLE_WRITE", false),
        Text("UID_NEW", 32),
        Text("UID_OLD", 50),
        Integer("EVENTS_MAX_COUNT", 1000),
        Boolean("EVENTS_FOLLOW", false),
        Integer("READ_WRITE_OPERATION_STATUS", 0),
        Integer("READ_WRITE_OPERATION_TYPE", -1),
        Integer("READ_WRITE_OPERATION_POST_OP", -1),
        Boolean("SAVE_LAYOUT", true),
        Integer("ADMIN_PASSWORD_LEVEL", 2),
        Text("SLOG_CHANNELS", 100, QStringLiteral("STATE,DEBUG")),
        Boolean("LOCALIZED", false),
        Boolean("LOCKED", false),
        Boolean("IMPORT", false),
        // Loaded as well as saved, so the choice survives a restart.
        Ini(Integer("QOR_MULTIREMOTER", 0), "Connection", "QORMultiRemoter", sfInteger, Load, Save),
        Text("QOR_ADDRESS", 50),
        Integer("QOR_PORT", 0),
        Text("QOR_GROUP", 50),
        Text("QOR_IDENTIFIER", 50),
        Ini(Text("QOR_MODULE", 50), "Connection", "QOR.Module", sfText, Load, Save),
        Text("QOR_MODULE_BACKUP", 50),
        Text("ORBITON_ADDRESS", 50),
        Integer("ORBITON_PORT", 0),
        Text("ORBITON_IDENTIFIER", 50),
        Ini(Text("ORBITON_MODULE", 50), "Connection", "Orbiton.Module", sfText, Load, Save),
        Text("ORBITON_MODULE_BACKUP", 50),
        Ini(Text("MARVIKAPI_MODULE", 50), "Connection", "Marvik.API.Module", sfText, Load, Save),
        Text("MARVIKAPI_MODULE_BACKUP", 50),
        Text("MARVIKAPI_IDENTIFIER", 50),
        // Loading sets it to MARVIKAPI_DEFAULT_ADDRESS.
        Text("MARVIKAPI_ADDRESS", 50, QString::fromLatin1(DefaultCloudAddress)),
        Integer("MARVIKAPI_PORT", 2020),
        Ini(Text("UDP_MODULE", 50), "Connection", "UDP.Module", sfText, Load, Save),
        Text("UDP_MODULE_BACKUP", 50),
        Text("UDP_ADDRESS", 50),
        Boolean("IS_PRO_VERSION", false),
        Boolean("IS_WIFI_VERSION", false),
        Ini(Boolean("POWER_USER", false), "Debug", "Expert.Mode", sfFlag, Load, NoSave, false),
        Boolean("AUTHENTICATION_FAILED", false),
        Caption("CAPTION_SMS", 10, "SMS"),
        Caption("CAPTION_VOICE", 10, "Voice"),
        Caption("CAPTION_REQUIRED", 50, "Required"),
        Caption("CAPTION_RESERVED", 50, "Reserved"),
        Caption("CAPTION_NONE", 50, "None"),
        Ini(Boolean("LOG_DEBUG", true), "Debug", "Logging", sfFlag, Load, Save, true),
        // Log files older than this many days go at start; 0 keeps them all.
        Ini(Integer("LOG_KEEP_DAYS", 30), "Debug", "Log.Keep.Days", sfInteger, Load, NoSave, QVariant(),
            ssUserThenShared),
        Boolean("ON_FACTORY_RESET", false),
        Ini(Boolean("STATUS_TID_QRCODE", false), "Main", "TID.QR.Code", sfFlag, Load, Save, false),
        Ini(WithDefault(Text("WORK_DIRECTORY", 255), sdUserFolder), "Common", "Work.Directory", sfText, Load,
            Save),
        // Automatic backups kept per module under WORK_DIRECTORY/Backups; 0 keeps them all.
        Ini(Integer("BACKUPS_KEEP", 50), "Common", "Backups.Keep", sfInteger, Load, NoSave, QVariant(),
            ssUserThenShared),
        Ini(Boolean("MULTILANGUAGE", false), "Debug", "Localization.Mode", sfFlag, Load, NoSave, false),
        // The maker's servers: defaults of new cloud connections and of the module's remote-programming
        // server. An installation names them in its shared file.
        Ini(Text("MARVIKAPI_DEFAULT_ADDRESS", 50, QString::fromLatin1(DefaultCloudAddress)), "Connection",
            "Marvik.API.Default.Address", sfText, Load, NoSave, QVariant(), ssUserThenShared),
        Ini(Text("REMOTE_SERVER_DEFAULT_ADDRESS", 50, QString::fromLatin1(DefaultRemoteServerAddress)),
            "Connection", "Remote.Default.Address", sfText, Load, NoSave, QVariant(), ssUserThenShared),
        // Every write asks first unless the installer switched it off (here, or for an installation
        // in its shared file).
        Ini(Boolean("CONFIRM_WRITE", true), "UI", "Confirm.Write", sfFlag, Load, Save, true,
            ssUserThenShared),
    };
}

} // namespace

std::span<const TSettingField> SettingFields()
{
    // Built on the first call and kept until program exit, so pointers and spans into it stay
    // valid for every TSettings.
    static const std::vector<TSettingField> fields = MakeFields();
    return fields;
}
