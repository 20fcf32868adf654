#pragma once

#include "model/tables/mirroredtable.h"

#include <functional>

// An event table mirrored from the module (INEV, TAMEV, SRVEV). A read that brings no event leaves
// the table with the default events of its module (SetDefaultFill), all new, so that the next write
// creates them in the module.
class TEventTable : public TMirroredTable
{
public:
    using TDefaultFill = std::function<void()>;
    void SetDefaultFill(TDefaultFill _fill) { m_DefaultFill = std::move(_fill); }

protected:
    using TMirroredTable::TMirroredTable;
    void AfterStore() override;
    // STATUS first; the module columns each kind of event has between them.
    void AddStatusColumn();
    // UID and HAS_TRANSMISSION: every event has them.
    void AddIdentityColumns();

private:
    TDefaultFill m_DefaultFill;
};
