// The properties the module's fixed configuration locks.
#include "common/localizedtexts.h"
#include "core/logger.h"
#include "model/properties/moduleproperties.h"
#include "model/properties/propertycatalogue.h"

namespace {

const QString c_LockSender = QStringLiteral("GetLockSuccess (dmMain)");

// Locking adds 10 and lifting subtracts 10, never a fixed mark: a derived field that a module
// names in its fixed configuration must come back as the derived field it was, not as a field a
// write would send.
void LockMark(TMemField* _field)
{
    if (_field && _field->Tag() < c_MarkLockedDerived)
        _field->SetTag(_field->Tag() + 10);
}

} // namespace

void TModuleProperties::ApplyLocks(const QMap<QString, QString>& _locked)
{
    LiftLocks();
    for (auto it = _locked.constBegin(); it != _locked.constEnd(); ++it)
        if (Sibling(m_Properties, it.key()))
            m_Locks.insert(it.key(), it.value());
    StoreLockedValues();
}

void TModuleProperties::StoreLockedValues()
{
    if (m_Locks.isEmpty() || !m_Properties.Active() || m_Properties.IsEmpty())
        return;
    // The fixed values choose their units as values from the module do.
    const bool onReadWriteData = m_OnReadWriteData;
    m_OnReadWriteData = true;
    const bool ownEdit = !m_Properties.Editing();
    if (ownEdit && !m_Properties.Edit())
        Log(ltError, c_LockSender, m_Properties.LastError());
    for (auto it = m_Locks.constBegin(); it != m_Locks.constEnd(); ++it) {
        TMemField* field = Sibling(m_Properties, it.key());
        if (!field)
            continue;
        // A record recreated under the locks holds its defaults again: the fixed value goes back in.
        if (!field->SetAsString(it.value()))
            Log(ltError, c_LockSender, it.key() + QStringLiteral(": ") + m_Properties.LastError());
        LockMark(field);
        LockMark(Sibling(m_Properties, it.key() + QStringLiteral(".DISPLAY")));
        LockMark(Sibling(m_Properties, it.key() + QStringLiteral(".ME")));
    }
    if (ownEdit && m_Properties.Editing() && !m_Properties.Post())
        Log(ltError, c_LockSender, m_Properties.LastError());
    m_OnReadWriteData = onReadWriteData;
}

void TModuleProperties::LiftLocks()
{
    m_Locks.clear();
    for (int i = 0; i < m_Properties.FieldCount(); ++i) {
        TMemField* field = m_Properties.Field(i);
        if (field->Tag() >= c_MarkLockedDerived)
            field->SetTag(field->Tag() - 10);
    }
}

bool TModuleProperties::IsLocked(const QString& _key) const
{
    const TMemField* field = Sibling(m_Properties, _key);
    return field && field->Tag() >= c_MarkLockedDerived;
}
