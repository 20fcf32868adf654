/*
 * Keeps the module registry in one TMemTable built from a fixed column list and ties it to the
 * settings and the secret store. Each mode with a module maps, through ModeFields, to the setting
 * holding the chosen row's UID and to the row's flag column, which RefreshFlags sets from the
 * filled fields before each post. Append, clone and modify only open an edit; PostModuleManager2
 * or CancelModuleManager2 ends it, and posts and deletes save the table and emit Changed.
 * m_PendingWrites counts secret writes until SecretsSettled.
 */
#include "files/moduleregistry.h"

#include "common/memtable.h"
#include "core/logger.h"
#include "files/secretstore.h"
#include "model/settings/settings.h"
#include "model/tables/dbhelper.h"
#include "model/tables/recordstatus.h"

#include <QUuid>

const QString TModuleRegistry::TableName = QStringLiteral("mdModuleManager2");
const QString TModuleRegistry::WorkingCopyName = QStringLiteral("veridan-remoter.modules3");
const QString TModuleRegistry::OldWorkingCopyName = QStringLiteral("VeridanRemoter.modules3");
const QString TModuleRegistry::ExportEntryName = QStringLiteral("modules3.mds");
const QString TModuleRegistry::OldExportEntryName = QStringLiteral("modules.mds");

namespace {

QString S(const char* _text)
{
    return QString::fromLatin1(_text);
}

struct TColumnDefinition
{
    const char* m_Name;
    TMemFieldType m_Type;
    int m_Size;
};

// The order here is the table's field order and so the header order of every saved file.
constexpr TColumnDefinition c_Columns[] = {
    { "STATUS", ftInteger, 0 },
    { "UID", ftString, 32 },
    { "NAME", ftString, 50 },
    { "ICCID", ftString, 20 },
    { "ICCID2", ftString, 20 },
    { "PHONE_NUMBER", ftString, 25 },
    { "COMMENT", ftString, 1000 },
    { "QOR", ftBoolean, 0 },
    { "QOR_SERVER", ftString, 50 },
    { "QOR_PORT", ftInteger, 0 },
    { "QOR_SERVER_PASSWORD", ftString, 50 },
    { "QOR_IDENTIFIER", ftString, 5 },
    { "ORBITON", ftBoolean, 0 },
    { "ORBITON_SERVER", ftString, 50 },
    { "ORBITON_PORT", ftInteger, 0 },
    { "ORBITON_IDENTIFIER", ftString, 20 },
    { "MARVIKAPI", ftBoolean, 0 },
    { "MARVIKAPI_SERVER", ftString, 50 },
    { "MARVIKAPI_PORT", ftInteger, 0 },
    { "MARVIKAPI_IDENTIFIER", ftString, 20 },
    { "DIRECT_IP", ftBoolean, 0 },
    { "DIRECT_IP_ADDRESS_A", ftString, 20 },
    { "DIRECT_IP_ADDRESS_B", ftString, 20 },
    { "DIRECT_IP_MASTER", ftInteger, 0 },
};

// The settings a mode's chosen module fills, and the registry column that tells whether a row
// has that mode's parameters.
struct TModeFields
{
    const char* m_Choice;
    const char* m_Flag;
};

// Only the four modes with a module choice have entries; any other mode yields nullopt, which
// callers treat as nothing to do.
std::optional<TModeFields> ModeFields(TConnectionMode _mode)
{
    switch (_mode) {
    case cmQOR:
        return TModeFields { "QOR_MODULE", "QOR" };
    case cmOrbiton:
        return TModeFields { "ORBITON_MODULE", "ORBITON" };
    case cmMarvikApi:
        return TModeFields { "MARVIKAPI_MODULE", "MARVIKAPI" };
    case cmUDP:
        return TModeFields { "UDP_MODULE", "DIRECT_IP" };
    default:
        return std::nullopt;
    }
}

} // namespace

TModuleRegistry::TModuleRegistry(
    TSettings& _settings, const QString& _folder, TSecretStore* _secrets, QObject* _parent)
    : QObject(_parent)
    , m_Settings(_settings)
    , m_Folder(_folder)
    , m_Secrets(_secrets)
    , m_Table(CreateTable())
{
    // Hooks InitNewRecord as the table's new-record handler, the path by which m_OrbitonTip and
    // the status values reach a new row.
    m_Table->SetOnNewRecord([this](TMemTable& _table) { InitNewRecord(_table); });
    if (m_Secrets) {
        connect(m_Secrets, &TSecretStore::SecretRead, this, &TModuleRegistry::SecretArrived);
        connect(m_Secrets, &TSecretStore::Unavailable, this, &TModuleRegistry::SecretStoreUnavailable);
        connect(m_Secrets, &TSecretStore::SecretWritten, this,
            [this](const QString&, bool _ok, const QString& _error) {
                // Failures without an error text, as an unavailable store sends them, are not
                // logged.
                if (!_ok && !_error.isEmpty())
                    Log(ltWarning, QStringLiteral("ModuleRegistry"),
                        QStringLiteral("Secret store: ") + _error);
                // Writes not counted leave the counter at zero instead of below it; SecretsSettled
                // fires when the last counted write answers, whether it succeeded or not.
                if (m_PendingWrites > 0 && --m_PendingWrites == 0)
                    Q_EMIT SecretsSettled();
            });
    }
}

TModuleRegistry::~TModuleRegistry() = default;

std::unique_ptr<TMemTable> TModuleRegistry::CreateTable(const QString& _name)
{
    auto table = std::make_unique<TMemTable>(_name);
    for (const TColumnDefinition& column : c_Columns)
        table->AddField(S(column.m_Name), column.m_Type, column.m_Size);
    // Kept in the secret store, never in the working copy, and never shown in a grid.
    table->FieldByName(QStringLiteral("QOR_SERVER_PASSWORD"))->SetVisible(false);
    return table;
}

std::unique_ptr<TMemTable> TModuleRegistry::CreateWorkTable() const
{
    std::unique_ptr<TMemTable> table = CreateTable();
    // Gets the same new-record defaults as the registry table, though it is a separate, opened
    // table the caller owns.
    table->SetOnNewRecord([this](TMemTable& _table) { InitNewRecord(_table); });
    table->Open();
    return table;
}

QString TModuleRegistry::NewUid()
{
    // The first eight characters of a random UUID, upper-cased, such as "3F2A9C1B".
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
}

void TModuleRegistry::RefreshFlags(TMemTable& _table)
{
    // Outside an edit the flags stay as stored.
    if (!_table.Editing())
        return;
    const auto text = [&_table](const char* _field) { return _table.FieldByName(S(_field))->AsString(); };
    // A flag is true only when every listed field has non-empty text.
    const auto filled = [&text](std::initializer_list<const char*> _fields) {
        for (const char* field : _fields)
            if (text(field).isEmpty())
                return false;
        return true;
    };
    _table.SetFieldValue(
        QStringLiteral("QOR"), filled({ "QOR_SERVER", "QOR_SERVER_PASSWORD", "QOR_IDENTIFIER", "QOR_PORT" }));
    _table.SetFieldValue(
        QStringLiteral("ORBITON"), filled({ "ORBITON_SERVER", "ORBITON_IDENTIFIER", "ORBITON_PORT" }));
    _table.SetFieldValue(QStringLiteral("MARVIKAPI"),
        filled({ "MARVIKAPI_SERVER", "MARVIKAPI_IDENTIFIER", "MARVIKAPI_PORT" }));
    const int master = _table.FieldByName(QStringLiteral("DIRECT_IP_MASTER"))->AsInteger();
    // DIRECT_IP_MASTER picks the address that must be filled: master 2 with A filled and B empty
    // gives false, and any master other than 1 or 2 gives false.
    _table.SetFieldValue(QStringLiteral("DIRECT_IP"),
        (master == 1 && !text("DIRECT_IP_ADDRESS_A").isEmpty())
            || (master == 2 && !text("DIRECT_IP_ADDRESS_B").isEmpty()));
}

QString TModuleRegistry::WorkingCopyFile() const
{
    return m_Folder + QLatin1Char('/') + WorkingCopyName;
}

bool TModuleRegistry::Fail(const QString& _sender, const QString& _text)
{
    m_LastError = _text;
    Log(ltError, _sender, _text);
    return false;
}

void TModuleRegistry::InitNewRecord(TMemTable& _table) const
{
    TDBHelper::InitFieldsOnNewRecord(_table);
    _table.SetFieldValue(QStringLiteral("UID"), NewUid());
    // Status values are copied only when AppendModule found a module identifier not yet in the
    // registry and the hook is set.
    if (!m_OrbitonTip.isEmpty() && m_Hooks.StatusValue) {
        _table.SetFieldValue(QStringLiteral("ICCID"), m_Hooks.StatusValue(QStringLiteral("ICC1")));
        _table.SetFieldValue(QStringLiteral("ICCID2"), m_Hooks.StatusValue(QStringLiteral("ICC2")));
        _table.SetFieldValue(
            QStringLiteral("DIRECT_IP_ADDRESS_A"), m_Hooks.StatusValue(QStringLiteral("GIPA")));
        _table.SetFieldValue(
            QStringLiteral("DIRECT_IP_ADDRESS_B"), m_Hooks.StatusValue(QStringLiteral("GIPA1")));
    }
    // With no tip both identifiers get empty text; a new row defaults to port 2020 and master 1,
    // the A address.
    _table.SetFieldValue(QStringLiteral("ORBITON_IDENTIFIER"), m_OrbitonTip);
    _table.SetFieldValue(
        QStringLiteral("MARVIKAPI_SERVER"), m_Settings.Text(QStringLiteral("MARVIKAPI_DEFAULT_ADDRESS")));
    _table.SetFieldValue(QStringLiteral("MARVIKAPI_PORT"), 2020);
    _table.SetFieldValue(QStringLiteral("MARVIKAPI_IDENTIFIER"), m_OrbitonTip);
    _table.SetFieldValue(QStringLiteral("DIRECT_IP_MASTER"), 1);
}

QVariant TModuleRegistry::StoredValue(int _record, const QString& _field) const
{
    // Reads by stored record index, not through the cursor.
    return m_Table->StoredValue(_record, m_Table->FieldIndex(_field));
}

std::optional<int> TModuleRegistry::FindRecord(const QString& _field, const QString& _value) const
{
    const int field = m_Table->FieldIndex(_field);
    // Linear scan over every stored record comparing as text; the first match wins, so a later
    // duplicate is never returned.
    if (field < 0 || !m_Table->Active())
        return std::nullopt;
    for (int record = 0; record < m_Table->TotalRecordCount(); ++record)
        if (m_Table->StoredValue(record, field).toString() == _value)
            return record;
    return std::nullopt;
}

std::optional<int> TModuleRegistry::FindByName(const QString& _name) const
{
    // An empty name is never looked up, so rows without a name are not found.
    if (_name.isEmpty())
        return std::nullopt;
    return FindRecord(QStringLiteral("NAME"), _name);
}

std::optional<TRegisteredModule> TModuleRegistry::FindModule(const QString& _uid) const
{
    if (_uid.isEmpty())
        return std::nullopt;
    const std::optional<int> record = FindRecord(QStringLiteral("UID"), _uid);
    if (!record)
        return std::nullopt;
    const auto text
        = [this, &record](const char* _field) { return StoredValue(*record, S(_field)).toString(); };
    const auto number
        = [this, &record](const char* _field) { return StoredValue(*record, S(_field)).toInt(); };
    // Built from the stored row; the cursor does not move.
    TRegisteredModule module;
    module.m_QorServer = text("QOR_SERVER");
    module.m_QorPort = number("QOR_PORT");
    module.m_QorServerPassword = text("QOR_SERVER_PASSWORD");
    module.m_QorIdentifier = text("QOR_IDENTIFIER");
    module.m_OrbitonServer = text("ORBITON_SERVER");
    module.m_OrbitonPort = number("ORBITON_PORT");
    module.m_OrbitonIdentifier = text("ORBITON_IDENTIFIER");
    module.m_MarvikApiServer = text("MARVIKAPI_SERVER");
    module.m_MarvikApiPort = number("MARVIKAPI_PORT");
    module.m_MarvikApiIdentifier = text("MARVIKAPI_IDENTIFIER");
    module.m_DirectIpAddressA = text("DIRECT_IP_ADDRESS_A");
    module.m_DirectIpAddressB = text("DIRECT_IP_ADDRESS_B");
    module.m_DirectIpMaster = number("DIRECT_IP_MASTER");
    return module;
}

void TModuleRegistry::ApplyChoice(const QString& _uid)
{
    // The settings take a chosen module's parameters whenever its choice is assigned.
    const std::optional<int> record = FindRecord(QStringLiteral("UID"), _uid);
    if (!record)
        return;
    for (const TConnectionMode mode : { cmQOR, cmOrbiton, cmMarvikApi, cmUDP }) {
        const TModeFields fields = *ModeFields(mode);
        // Only the first mode whose choice already holds this UID and whose flag is set is
        // reassigned; the value stays the same, only the assignment is repeated.
        if (m_Settings.Text(S(fields.m_Choice)) == _uid && StoredValue(*record, S(fields.m_Flag)).toBool()) {
            m_Settings.SetValue(S(fields.m_Choice), _uid);
            return;
        }
    }
}

void TModuleRegistry::ApplyModuleToSettings()
{
    if (m_Table->IsEmpty())
        return;
    ApplyChoice(m_Table->FieldValue(QStringLiteral("UID")).toString());
}

bool TModuleRegistry::GetModuleFromManager(const QString& _module, TConnectionMode _mode)
{
    const std::optional<TModeFields> fields = ModeFields(_mode);
    // Fails quietly, without touching m_LastError, for a mode without a choice, an empty or
    // unknown UID, or a row whose flag for this mode is clear.
    if (!fields || _module.isEmpty())
        return false;
    const std::optional<int> record = FindRecord(QStringLiteral("UID"), _module);
    if (!record || !StoredValue(*record, S(fields->m_Flag)).toBool())
        return false;
    m_Settings.SetValue(S(fields->m_Choice), _module);
    return true;
}

bool TModuleRegistry::AddToModuleManager2(TConnectionMode _mode)
{
    struct TCopy
    {
        const char* m_Row;
        const char* m_Setting;
    };
    const char* keyField = nullptr;
    const char* keySetting = nullptr;
    const char* choice = nullptr;
    std::vector<TCopy> copies;
    switch (_mode) {
    case cmQOR:
        keyField = "QOR_IDENTIFIER";
        keySetting = "QOR_IDENTIFIER";
        choice = "QOR_MODULE";
        copies = { { "QOR_SERVER", "QOR_ADDRESS" }, { "QOR_PORT", "QOR_PORT" },
            { "QOR_SERVER_PASSWORD", "QOR_GROUP" }, { "QOR_IDENTIFIER", "QOR_IDENTIFIER" } };
        break;
    case cmOrbiton:
        keyField = "ORBITON_IDENTIFIER";
        keySetting = "ORBITON_IDENTIFIER";
        choice = "ORBITON_MODULE";
        copies = { { "ORBITON_SERVER", "ORBITON_ADDRESS" }, { "ORBITON_PORT", "ORBITON_PORT" },
            { "ORBITON_IDENTIFIER", "ORBITON_IDENTIFIER" } };
        break;
    case cmMarvikApi:
        keyField = "MARVIKAPI_IDENTIFIER";
        keySetting = "MARVIKAPI_IDENTIFIER";
        // For MarvikApi no choice is assigned below, so its row is updated but the
        // MARVIKAPI_MODULE setting is left as it is.
        copies = { { "MARVIKAPI_SERVER", "MARVIKAPI_ADDRESS" }, { "MARVIKAPI_PORT", "MARVIKAPI_PORT" },
            { "MARVIKAPI_IDENTIFIER", "MARVIKAPI_IDENTIFIER" } };
        break;
    case cmUDP:
        keyField = "DIRECT_IP_ADDRESS_A";
        keySetting = "UDP_ADDRESS";
        choice = "UDP_MODULE";
        copies = { { "DIRECT_IP_ADDRESS_A", "UDP_ADDRESS" } };
        break;
    default:
        return false;
    }
    const QString sender = QStringLiteral("AddToModuleManager2 (dmMain)");
    m_LastError.clear();
    // Posts a pending edit first; an inactive table or a failed post is reported with the table's
    // error.
    if (!m_Table->Active() || !m_Table->CheckBrowseMode())
        return Fail(sender, m_Table->LastError());
    const QString key = m_Settings.Text(S(keySetting));
    // No key in the settings means nothing to register: false with m_LastError cleared and nothing
    // logged.
    if (key.isEmpty())
        return false;
    m_Table->DisableControls();
    const qint64 remembered = m_Table->Bookmark();
    const bool filtered = m_Table->Filtered();
    // The filter is lifted so a row hidden by it is found and updated instead of duplicated.
    m_Table->SetFiltered(false);
    const bool found = m_Table->Locate(S(keyField), key);
    // An existing row with the same key is edited; otherwise a new row is appended and named after
    // the key.
    bool ok = found ? m_Table->Edit() : m_Table->Append();
    if (ok && !found)
        ok = m_Table->SetFieldValue(QStringLiteral("NAME"), key);
    for (const TCopy& copy : copies)
        ok = ok && m_Table->SetFieldValue(S(copy.m_Row), m_Settings.Value(S(copy.m_Setting)));
    if (ok) {
        RefreshFlags(*m_Table);
        ok = m_Table->Post();
    }
    if (!ok) {
        // The error is taken before Cancel ends the failed edit or append.
        m_LastError = m_Table->LastError();
        m_Table->Cancel();
    }
    // Read before the filter and bookmark are restored, while the cursor is still on the posted
    // row.
    const QString uid = m_Table->FieldValue(QStringLiteral("UID")).toString();
    m_Table->SetFiltered(filtered);
    // A zero bookmark is treated as none, and one made invalid meanwhile is not followed.
    if (remembered && m_Table->BookmarkValid(remembered))
        m_Table->GotoBookmark(remembered);
    m_Table->EnableControls();
    if (!ok)
        return Fail(sender, m_LastError);
    if (choice)
        m_Settings.SetValue(S(choice), uid);
    const bool saved = SaveModuleManager2();
    // Changed is emitted even when saving fails; the return value carries that failure.
    Q_EMIT Changed();
    return saved;
}

void TModuleRegistry::RefreshModuleManager2()
{
    RefreshFlags(*m_Table);
}

bool TModuleRegistry::PostModuleManager2()
{
    // Returns false without an error when no edit is open.
    if (!m_Table->Editing())
        return false;
    RefreshFlags(*m_Table);
    if (!m_Table->Post())
        return Fail(QStringLiteral("PostModuleManager2 (dmMain)"), m_Table->LastError());
    FillPendingSecrets();
    const bool saved = SaveModuleManager2();
    // Runs after the save, from the row under the cursor.
    ApplyModuleToSettings();
    Q_EMIT Changed();
    return saved;
}

void TModuleRegistry::CancelModuleManager2()
{
    if (m_Table->Editing())
        m_Table->Cancel();
    // Called even when no edit was open, as PostModuleManager2 does after its post.
    FillPendingSecrets();
}

void TModuleRegistry::InitNames()
{
    m_Names.InitNames(*m_Table, QStringLiteral("NAME"));
}

bool TModuleRegistry::AppendModule()
{
    if (!m_Table->Active() || !m_Table->CheckBrowseMode())
        return false;
    InitNames();
    // Cleared on each append so a tip from an earlier append is never reused.
    m_OrbitonTip.clear();
    // Both hooks must be set and Connected must report true before the module's TID is read.
    const QString tid = m_Hooks.Connected && m_Hooks.Connected() && m_Hooks.StatusValue
        ? m_Hooks.StatusValue(QStringLiteral("TID"))
        : QString();
    // A TID already used as an Orbiton or MarvikApi identifier is not offered again, so the new
    // row starts with empty identifiers.
    if (!tid.isEmpty() && !FindRecord(QStringLiteral("ORBITON_IDENTIFIER"), tid)
        && !FindRecord(QStringLiteral("MARVIKAPI_IDENTIFIER"), tid))
        m_OrbitonTip = tid;
    return m_Table->Append();
}

bool TModuleRegistry::CloneModule()
{
    if (!m_Table->Active() || m_Table->IsEmpty() || !m_Table->CheckBrowseMode())
        return false;
    InitNames();
    if (!TDBHelper::CloneRecord(*m_Table))
        return false;
    // The copy is a new module of its own, not the original's next version.
    m_Table->SetFieldValue(QStringLiteral("STATUS"), int(ssNone));
    m_Table->SetFieldValue(QStringLiteral("UID"), NewUid());
    return true;
}

bool TModuleRegistry::ModifyModule()
{
    if (!m_Table->Active() || m_Table->IsEmpty() || !m_Table->CheckBrowseMode())
        return false;
    InitNames();
    return m_Table->Edit();
}

bool TModuleRegistry::DeleteModule()
{
    // Unlike the other edits this does not post a pending edit: it refuses unless the table is
    // browsing.
    if (!m_Table->Active() || m_Table->IsEmpty() || m_Table->State() != tsBrowse)
        return false;
    // Read before Delete moves the cursor off the row.
    const QString uid = m_Table->FieldValue(QStringLiteral("UID")).toString();
    if (!m_Table->Delete())
        return Fail(QStringLiteral("DeleteModule (dmMain)"), m_Table->LastError());
    const bool saved = SaveModuleManager2();
    // Also when the store has not answered for the row yet: its secret goes with it.
    ForgetSecrets({ uid });
    Q_EMIT Changed();
    return saved;
}
