/*
 * After the mirrored table stores a read, a table with no live event is refilled with its module's
 * defaults, if a fill was registered.
 */
#include "model/events/eventtable.h"

#include "common/memtable.h"
#include "model/events/eventcolumnrules.h"

void TEventTable::AfterStore()
{
    if (LiveCount() == 0 && m_DefaultFill)
        m_DefaultFill();
}

void TEventTable::AddStatusColumn()
{
    Table().AddField(QStringLiteral("STATUS"), ftInteger);
}

void TEventTable::AddIdentityColumns()
{
    Table().AddField(QStringLiteral("UID"), ftString, 11)->SetTag(c_TagIdentifier);
    Table().AddField(QStringLiteral("HAS_TRANSMISSION"), ftBoolean);
}
