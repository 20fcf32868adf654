/*
 * Tracks the connected module's identity and access: its UID, admin level, locked properties, type
 * and the slog channel list. Outcomes are reported through remoter events, the log and optional
 * handlers for messages, wiping, module reset and lock changes. DoBeforeConnect drops the level
 * before a connection. Password replies then set it through SetAdminPrivileges or
 * SetAdminPrivilegesFromCheck, a UID reply goes to InitUID, and a lock reply goes to
 * GetLockSuccess.
 */
#include "model/moduleidentity.h"

#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/remoterevents.h"

namespace {
const QString c_SuperAccepted = QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED");
const QString c_AdminAccepted = QStringLiteral("ADMIN_PASSWORD_ACCEPTED");
const QString c_NotAccepted = QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED");
// Between the echoed key with its "=" and the first locked item.
constexpr int c_LockHeaderLength = 6;
} // namespace

TModuleIdentity::TModuleIdentity(TRemoterEvents& _remoterEvents)
    : m_RemoterEvents(_remoterEvents)
{ }

void TModuleIdentity::AppendEvent(const QString& _event)
{
    m_RemoterEvents.Append(_event);
}

void TModuleIdentity::ShowMessage(TMessageType _type, const QString& _text)
{
    if (m_MessageHandler)
        m_MessageHandler(_type, _text);
}

void TModuleIdentity::InitUID(const QString& _resultText, bool _connected)
{
    const QString sender = QStringLiteral("InitUID (dmMain)");
    const QStringList pieces = _resultText.split(u'=');
    // The UID is the text between the first and second "=" of the reply; a reply without "=" gives
    // an empty UID, which is treated as a failure.
    const QString uid = pieces.value(1);
    if (!_connected || uid.isEmpty()) {
        m_EnableWrite = false;
        AppendEvent(Tr(Texts::ReUnknownUID));
        Log(ltInfo, sender, QStringLiteral("Unknown UID."));
        ShowMessage(mtWarning, Tr(Texts::GetUIDFailure));
        return;
    }
    const bool changed = m_UidNew != uid;
    m_UidOld = m_UidNew;
    m_UidNew = uid;
    // The same UID outside a factory reset is only logged. A factory reset goes on even with an
    // unchanged UID, but then appends no new-UID events.
    if (!m_OnFactoryReset && m_UidOld == m_UidNew) {
        Log(ltInfo, sender, QStringLiteral("Known UID: ") + uid);
        return;
    }
    if (changed) {
        AppendEvent(Tr(Texts::ReNewUID) + QStringLiteral(": ") + uid);
        AppendEvent(m_IsProVersion ? Tr(Texts::ProVersion) : Tr(Texts::BaseVersion));
    }
    // A queued job is cancelled when a known UID was replaced or on a factory reset; the very
    // first UID cancels nothing.
    if (m_OnFactoryReset || !m_UidOld.isEmpty())
        m_CancelQueuedJob.store(true);
    Log(ltInfo, sender, QStringLiteral("New UID: ") + uid);
    m_OnFactoryReset = false;
    m_EventsFollow = false;
    // Data is kept only when a before-wipe handler exists and returns false. Otherwise writing is
    // disabled and the module-reset handler runs.
    m_DataKeptOverWipe = m_BeforeWipeHandler && !m_BeforeWipeHandler();
    if (!m_DataKeptOverWipe) {
        m_EnableWrite = false;
        if (m_ModuleResetHandler)
            m_ModuleResetHandler();
    }
    // Recomputed after m_EventsFollow was cleared, so the channel list drops DBEV.
    GetEnabledSlogTags();
}

void TModuleIdentity::ApplyLevel(int _level, const QString& _reply, bool _connected, TConnectionMode _mode)
{
    // The level is stored even when disconnected; events and the log entry are produced only while
    // connected.
    m_AdminPasswordLevel = _level;
    if (!_connected)
        return;
    QString event;
    if (_level == c_LevelSuperAdmin) {
        event = Tr(Texts::ReSuperAdminAllowed);
    } else if (_level == c_LevelAdmin) {
        event = Tr(Texts::ReAdminAllowed);
    } else if (_reply == c_NotAccepted) {
        event = Tr(Texts::ReAdminDenied);
        if (_mode != cmUSB)
            m_AuthenticationFailed = true;
    }
    if (!event.isEmpty()) {
        AppendEvent(event);
        Log(ltDebug, QStringLiteral("SetAdminPrivileges (dmMain)"), event);
    }
}

void TModuleIdentity::SetAdminPrivileges(
    bool _setLowLevel, const QString& _reply, bool _connected, TConnectionMode _mode)
{
    const QString reply = _setLowLevel ? QString() : _reply;
    int level = c_LevelNone;
    // Disconnected and not forced low, the level is super admin. The super-admin mark is tested
    // first because the admin mark is contained within it.
    if (!_connected && !_setLowLevel)
        level = c_LevelSuperAdmin;
    else if (reply.contains(c_SuperAccepted))
        level = c_LevelSuperAdmin;
    else if (reply.contains(c_AdminAccepted))
        level = c_LevelAdmin;
    ApplyLevel(level, reply, _connected, _mode);
}

void TModuleIdentity::SetAdminPrivilegesFromCheck(
    const QString& _reply, bool _checkSucceeded, bool _connected, TConnectionMode _mode)
{
    int level = c_LevelNone;
    // A failed check gives no access, but the reply is still passed on, so an explicit refusal
    // still records a denial.
    if (_checkSucceeded && _reply.contains(c_SuperAccepted))
        level = c_LevelSuperAdmin;
    else if (_checkSucceeded && _reply.contains(c_AdminAccepted))
        level = c_LevelAdmin;
    ApplyLevel(level, _reply, _connected, _mode);
}

void TModuleIdentity::DoBeforeConnect(TConnectionMode _mode)
{
    // Forced low while disconnected: the level becomes none and no event is added.
    SetAdminPrivileges(true, QString(), false, _mode);
    m_AuthenticationFailed = false;
}

void TModuleIdentity::LiftLocks()
{
    m_LockedProperties.clear();
    m_Locked = false;
}

void TModuleIdentity::ClearReadOnly()
{
    LiftLocks();
    if (m_LocksChangedHandler)
        m_LocksChangedHandler();
}

void TModuleIdentity::GetLockSuccess(const QString& _resultText)
{
    LiftLocks();
    const qsizetype equals = _resultText.indexOf(u'=');
    // A reply without "=" leaves no locks, and the locks-changed handler still runs. For example,
    // the key, "=", six header characters and then "A=1$B=2$" locks A and B.
    if (equals >= 0)
        ReadLockedItems(_resultText.mid(equals + 1 + c_LockHeaderLength));
    if (m_LocksChangedHandler)
        m_LocksChangedHandler();
}

void TModuleIdentity::ReadLockedItems(const QString& _items)
{
    const QStringList pieces = _items.split(u'$');
    // The part after the last "$" is no item.
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        const qsizetype itemEquals = pieces.at(i).indexOf(u'=');
        const QString key = pieces.at(i).left(itemEquals);
        if (itemEquals <= 0)
            continue;
        m_LockedProperties.insert(key, pieces.at(i).mid(itemEquals + 1));
        m_Locked = true;
    }
}

void TModuleIdentity::SetModuleType(const QString& _moduleType, int _majorVersion)
{
    m_ModuleType = _moduleType;
    m_ModuleMajorVersion = _majorVersion;
}

QString TModuleIdentity::GetEnabledSlogTags()
{
    // STATE is always listed, DBEV only while events follow, and the debug tags only with logging
    // enabled, for example "STATE,DBEV". The result is also kept in m_SlogChannels.
    QStringList tags { QStringLiteral("STATE") };
    if (m_EventsFollow)
        tags.append(QStringLiteral("DBEV"));
    if (m_EnableLog && !m_DebugTags.isEmpty())
        tags.append(m_DebugTags);
    m_SlogChannels = tags.join(u',');
    return m_SlogChannels;
}
