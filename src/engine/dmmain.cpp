/*
 * Builds the data module and wires its settings, module registry, identity, properties,
 * configuration tables, events and information center together through handlers installed in the
 * constructor. The properties stay in the init phase until DoAfterCreated loads the CID list and
 * localizes. The read and write callbacks reset the operation status, update the IMPORT and
 * ENABLE_WRITE settings and take the confirmed snapshot; a failed read or a module reset
 * reinitializes all module data.
 */
#include "engine/dmmain.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "engine/connectionmanager.h"
#include "engine/expansionboard.h"
#include "engine/informationcenter.h"
#include "files/keychainsecretstore.h"
#include "files/moduleregistry.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/settingsaccess.h"
#include "protocol/dataslot.h"

#include <QFileInfo>

namespace {
const QString c_Sender = QStringLiteral("dmMain");
} // namespace

// m_Identity takes m_RemoterEvents and m_Properties takes the settings table, so both must be
// built before them. m_Backups gets lambdas that read WORK_DIRECTORY and BACKUPS_KEEP on each
// call, not values fixed here.
TdmMain::TdmMain(const TSettingsPaths& _paths, bool _readOnlySettings)
    : m_SettingsModule(_paths)
    , m_Identity(m_RemoterEvents)
    , m_Properties(m_SettingsModule.Settings().Table())
    , m_Backups([this] { return Setting(QStringLiteral("WORK_DIRECTORY")).toString(); },
          [this] { return SettingInt(QStringLiteral("BACKUPS_KEEP")); })
{
    m_Properties.SetInitPhase(true);
    m_SettingsModule.Settings().SetReadOnly(_readOnlySettings);
    // Created before the registry, which is handed a plain pointer to it.
    m_SecretStore = std::make_unique<TKeychainSecretStore>(QStringLiteral("veridan-remoter"));
    m_Registry = std::make_unique<TModuleRegistry>(
        Settings(), QFileInfo(_paths.m_UserIniFile).absolutePath(), m_SecretStore.get());
    // The registry reads module status values through the first hook and asks through the second
    // whether a connection is up, which is false while there is no connection manager.
    m_Registry->SetHooks({ [this](const QString& _key) { return m_ModuleStatus.Value(_key); },
        [] { return g_ConnectionManager && g_ConnectionManager->Connected(); } });
    if (!_paths.m_UserIniFile.isEmpty())
        m_Registry->InitModuleManager2();
    m_SettingsModule.Create(m_Registry.get());
    m_Properties.SetTimeZones(&m_SettingsModule.TimeZones().Table());

    m_Identity.SetMessageHandler(
        [this](TMessageType _type, const QString& _text) { ShowMessage(_type, _text); });
    m_Identity.SetModuleResetHandler([this] { ModuleIdentified(); });
    // A change of locks applies the locked properties to the record, copies the identity flags
    // into the settings and tells the window.
    m_Identity.SetLocksChangedHandler([this] {
        m_Properties.ApplyLocks(m_Identity.LockedProperties());
        SyncIdentity();
        if (m_Hooks.PropertiesChanged)
            m_Hooks.PropertiesChanged();
    });

    TModuleProperties::THooks hooks;
    hooks.ModuleReset = [this](bool _withFollowedEvents) { ResetModuleData(_withFollowedEvents); };
    hooks.PropertiesRead = [this] {
        // The channels are captioned with the receivers' names and addresses.
        m_ConfigurationTables.Shemas().Localize();
        if (m_Hooks.PropertiesChanged)
            m_Hooks.PropertiesChanged();
    };
    hooks.ShowMessage = [this](TMessageType _type, const QString& _text) { ShowMessage(_type, _text); };
    hooks.ExpansionBoard = [this](bool _boardEnabled, bool _mayChangeTables) {
        if (_mayChangeTables)
            ApplyExpansionBoard(m_ConfigurationTables, _boardEnabled);
    };
    // A refused write goes to the ValueRefused hook when one is set, and is otherwise shown as an
    // error message.
    hooks.WriteRefused = [this](const QString& _key, const QString& _text) {
        if (m_Hooks.ValueRefused)
            m_Hooks.ValueRefused(_key, _text);
        else
            ShowMessage(mtError, _text);
    };
    m_Properties.SetHooks(std::move(hooks));

    TShemas& shemas = m_ConfigurationTables.Shemas();
    // Example: receiver 2 is captioned with IPC2:CFG.NAME, or with IPC2:CFG.IP when that name is
    // empty or not a field.
    shemas.SetReceiverCaptionFunction([this](int _receiver) {
        const QString name = Property(QStringLiteral("IPC%1:CFG.NAME").arg(_receiver));
        return name.isEmpty() ? Property(QStringLiteral("IPC%1:CFG.IP").arg(_receiver)) : name;
    });
    TInputs& inputs = m_ConfigurationTables.Inputs();
    // Only the exact value "1" counts as enabled; a missing property reads as empty and so as
    // disabled.
    inputs.ExpansionEnabled = [this] { return Property(QStringLiteral("SEI:CFG.EN")) == u"1"; };
    // The inputs' sensitivities follow the same unit rules as the properties' periods.
    TQuantityHandlers quantities;
    quantities.Quantity = [this](TMemField& _sender) { m_Properties.QuantityChange(_sender); };
    quantities.Measurement = [this](TMemField& _sender) { m_Properties.MeasurementChange(_sender); };
    inputs.SetQuantityHandlers(std::move(quantities));

    Settings().SetOnWriteEnabledChanged([this] {
        if (m_Hooks.WriteEnabledChanged)
            m_Hooks.WriteEnabledChanged();
    });

    m_Identity.SetDebugTags(m_DebugMessages.DebugTagList());
    m_Information = std::make_unique<TInformationCenter>(*this);
    m_Information->SetEventHandler([this](const QString& _tag, const QString& _information) {
        m_Events.ReceiveEvents(_tag, _information);
    });
    m_Events.SetEventModules(&m_ConfigurationTables.InEvents(), &m_ConfigurationTables.TamEvents(),
        &m_ConfigurationTables.ServiceEvents());
    TdmEvents::THooks eventHooks;
    eventHooks.EnabledSlogTags = [this] { return m_Information->GetEnabledSlogTags(); };
    eventHooks.SetFollowing = [this](bool _on) { SetSetting(QStringLiteral("EVENTS_FOLLOW"), _on); };
    eventHooks.QueueLimit = [this] { return SettingInt(QStringLiteral("EVENTS_MAX_COUNT")); };
    m_Events.SetHooks(std::move(eventHooks));
    // The goodbye switches the module's notices off only while following is on; a reconnect
    // switches them on again.
    Settings().SetOnEventsFollowChanged([this](bool _on) {
        m_Identity.SetEventsFollow(_on);
        if (g_ConnectionManager)
            g_ConnectionManager->SetFollow(_on);
    });
    m_ModuleStatus.BuildModuleStatus2(true);
}

// The information center, which was given *this, goes first; then the settings drop the registry,
// the properties return to the init phase and the remoter events lose their observer.
TdmMain::~TdmMain()
{
    m_Information.reset();
    Settings().SetModuleRegistry(nullptr);
    m_Properties.SetInitPhase(true);
    m_RemoterEvents.SetObserver({});
}

// Without a ShowMessage hook the text goes to the log, at error level for mtError and at info
// level for every other type.
void TdmMain::ShowMessage(TMessageType _type, const QString& _text)
{
    if (m_Hooks.ShowMessage)
        m_Hooks.ShowMessage(_type, _text);
    else
        Log(_type == mtError ? ltError : ltInfo, c_Sender, _text);
}

// Second stage of start-up: leaves the init phase, loads the CID list from its configured path,
// localizes, finishes the settings module, localizes remoter events and copies the identity flags
// into the settings.
void TdmMain::DoAfterCreated()
{
    m_Properties.SetInitPhase(false);
    m_ConfigurationTables.CidList().Load(m_SettingsModule.Paths().m_CidListFile);
    Localize();
    m_SettingsModule.DoAfterCreated();
    m_RemoterEvents.SetLocalized(true);
    SyncIdentity();
}

void TdmMain::Localize()
{
    m_SettingsModule.LocalizeDataModule();
    m_Properties.ValueLists().Localize();
    m_ConfigurationTables.Localize();
    m_ModuleStatus.LocalizeGroups();
    m_ModuleStatus.InitModuleStatus2();
    m_DebugMessages.LocalizeTypes();
}

QVariant TdmMain::Setting(const QString& _field)
{
    return m_SettingsModule.Settings().Value(_field);
}

// QVariant's toInt and toBool read an invalid value as 0 or false.
int TdmMain::SettingInt(const QString& _field)
{
    return Setting(_field).toInt();
}

bool TdmMain::SettingBool(const QString& _field)
{
    return Setting(_field).toBool();
}

// A refused write is only logged with the settings table's last error; the caller is not told.
void TdmMain::SetSetting(const QString& _field, const QVariant& _value)
{
    if (!m_SettingsModule.Settings().SetValue(_field, _value))
        Log(ltError, c_Sender, _field + QStringLiteral(": ") + SettingsTable().LastError());
}

QString TdmMain::Property(const QString& _key)
{
    const TMemTable& table = m_Properties.Properties();
    return table.FieldIndex(_key) >= 0 ? table.FieldValue(_key).toString() : QString();
}

// Copies the identity's admin level, lock state, authentication flag, UIDs and version flags into
// the settings. Returns whether the stored level differed before the copy: a stored 0 against an
// identity level of 2 gives true and stores 2.
bool TdmMain::SyncIdentity()
{
    const int level = m_Identity.AdminPasswordLevel();
    const bool levelChanged = SettingInt(QStringLiteral("ADMIN_PASSWORD_LEVEL")) != level;
    // Runs on every refresh tick: a value written needlessly would wake every editor of the
    // settings.
    const auto update = [this](const QString& _field, const QVariant& _value) {
        if (!m_SettingsModule.Settings().Holds(_field, _value))
            SetSetting(_field, _value);
    };
    update(QStringLiteral("ADMIN_PASSWORD_LEVEL"), level);
    // Only an item that names a property of the record locks anything.
    update(QStringLiteral("LOCKED"), !m_Properties.Locks().isEmpty());
    update(QStringLiteral("AUTHENTICATION_FAILED"), m_Identity.AuthenticationFailed());
    update(QStringLiteral("UID_NEW"), m_Identity.UidNew());
    update(QStringLiteral("UID_OLD"), m_Identity.UidOld());
    update(QStringLiteral("IS_PRO_VERSION"), m_Identity.IsProVersion());
    update(QStringLiteral("IS_WIFI_VERSION"), m_Identity.IsWifiVersion());
    return levelChanged;
}

void TdmMain::SetOfflineAccessLevel()
{
    m_Identity.SetAdminPrivileges(false, QString(), false, cmNone);
    SyncIdentity();
}

// Before each connect the identity learns the mode and takes the log and follow settings; the
// debug messages are reinitialized only when their table has rows.
void TdmMain::DoBeforeConnect(TConnectionMode _mode)
{
    m_Identity.DoBeforeConnect(_mode);
    m_Identity.SetEnableLog(SettingBool(QStringLiteral("ENABLE_LOG")));
    m_Identity.SetEventsFollow(SettingBool(QStringLiteral("EVENTS_FOLLOW")));
    if (!m_DebugMessages.Table().IsEmpty())
        m_DebugMessages.InitDebug(false);
    SyncIdentity();
}

void TdmMain::LiftPropertyLocks()
{
    // The identity tells the record through its handler.
    m_Identity.ClearReadOnly();
}

// Falls back to the global data slot when none is given; the count is stored first and is read
// back later by SuccessReadOperationStatusCallback.
TJobHandle::TPtr TdmMain::FollowEvents(const QString& _count, TDataSlot* _slot)
{
    m_Events.SetFollowEventsCount(_count);
    return m_Events.FollowEvents(_slot ? _slot : g_DataSlot);
}

TJobHandle::TPtr TdmMain::StopFollowEvents(TDataSlot* _slot)
{
    return m_Events.StopFollow(_slot ? _slot : g_DataSlot);
}

// Clears the event queue and log only when asked, turns writing and following off, reinitializes
// the properties and all tables, drops the confirmed snapshot, rebuilds the module status and
// debug messages, and tells the window.
void TdmMain::ResetModuleData(bool _withFollowedEvents)
{
    if (_withFollowedEvents) {
        m_Events.InitEvqm();
        m_Events.InitEvexLog();
    }
    SetSetting(QStringLiteral("ENABLE_WRITE"), false);
    SetSetting(QStringLiteral("EVENTS_FOLLOW"), false);
    m_Properties.InitModuleProperties();
    m_ConfigurationTables.InitAll();
    m_Confirmed = {};
    m_ConfigurationTables.Shemas().Localize();
    m_ModuleStatus.InitModuleStatus();
    m_ModuleStatus.BuildModuleStatus2(true);
    m_DebugMessages.InitDebug(false);
    if (m_Hooks.PropertiesChanged)
        m_Hooks.PropertiesChanged();
}

void TdmMain::StepOperationStatusCallback()
{
    StepOperationStatus(SettingsTable());
}

void TdmMain::ResetReadWriteOperationStatus()
{
    ResetOperationStatus(SettingsTable());
}

// Unlike ResetReadWriteOperationStatus, it also turns writing off.
void TdmMain::ResetOperationStatusCallback()
{
    ResetOperationStatus(SettingsTable());
    SetSetting(QStringLiteral("ENABLE_WRITE"), false);
}

// READ_WRITE_OPERATION_POST_OP is used once: any value other than -1 is set back to -1, and a
// value of 1 then starts following events with the stored count.
void TdmMain::SuccessReadOperationStatusCallback()
{
    m_OperationSucceeded = true;
    ResetOperationStatus(SettingsTable());
    SetSetting(QStringLiteral("IMPORT"), false);
    SetSetting(QStringLiteral("ENABLE_WRITE"), true);
    m_Properties.InitModulePropertiesMirror();
    m_Confirmed = Snapshot();
    const int postOperation = SettingInt(QStringLiteral("READ_WRITE_OPERATION_POST_OP"));
    if (postOperation != -1)
        SetSetting(QStringLiteral("READ_WRITE_OPERATION_POST_OP"), -1);
    RememberModuleConfiguration();
    if (postOperation == 1)
        FollowEvents(m_Events.FollowEventsCount());
    // Reported, not repaired: a row marked deleted here would be deleted from the module by the
    // next write, and the module may well be right.
    m_ConfigurationTables.LogDuplicateIdentifiers();
}

// As after a read, but every mirrored table also resets its own operation status, in ResetOrder,
// and no post-operation runs.
void TdmMain::SuccessWriteOperationStatusCallback()
{
    m_OperationSucceeded = true;
    SetSetting(QStringLiteral("IMPORT"), false);
    SetSetting(QStringLiteral("ENABLE_WRITE"), true);
    ResetOperationStatus(SettingsTable());
    m_Properties.InitModulePropertiesMirror();
    for (TMirroredTable* table : m_ConfigurationTables.ResetOrder())
        table->ResetOperationStatus();
    m_Confirmed = Snapshot();
    RememberModuleConfiguration();
}

void TdmMain::InitBeforeRead()
{
    m_Properties.InitModuleProperties();
    m_ConfigurationTables.InitAll();
}

// Clears the factory-reset and import flags, then resets all module data, followed events
// included, and shows the failure.
void TdmMain::ReadOperationFailed()
{
    ResetOperationStatus(SettingsTable());
    SetSetting(QStringLiteral("ON_FACTORY_RESET"), false);
    SetSetting(QStringLiteral("IMPORT"), false);
    ResetModuleData(true);
    ShowMessage(mtError, Tr(Texts::SelectFailure));
}

// Lookups for the module status: an input's name by its INDEX, a receiver's caption built as for
// the Shemas, and the Wi-Fi and expansion flags.
TModuleStatus::THooks TdmMain::ModuleStatusHooks()
{
    TModuleStatus::THooks hooks;
    // Scans every stored row and returns the name of the first one whose INDEX equals _index;
    // empty when no row matches or either column is missing.
    hooks.InputName = [this](int _index) {
        const TMemTable& table = m_ConfigurationTables.Inputs().Table();
        const int index = table.FieldIndex(QStringLiteral("INDEX"));
        const int name = table.FieldIndex(QStringLiteral("NAME"));
        if (index < 0 || name < 0)
            return QString();
        for (int row = 0; row < table.TotalRecordCount(); ++row)
            if (table.StoredValue(row, index).toInt() == _index)
                return table.StoredValue(row, name).toString();
        return QString();
    };
    hooks.ReceiverCaption = [this](int _receiver) {
        const QString name = Property(QStringLiteral("IPC%1:CFG.NAME").arg(_receiver));
        return name.isEmpty() ? Property(QStringLiteral("IPC%1:CFG.IP").arg(_receiver)) : name;
    };
    hooks.IsWifi = [this] { return m_Identity.IsWifiVersion(); };
    hooks.ExpansionEnabled = [this] { return Property(QStringLiteral("SEI:CFG.EN")) == u"1"; };
    return hooks;
}
