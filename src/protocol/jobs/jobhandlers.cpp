/*
 * Builds the table that maps each job type to a newly made handler, one entry for each of the
 * thirteen types, each handler coming from its own factory declared in jobs.h.
 */
#include "protocol/jobhandler.h"
#include "protocol/jobs/jobs.h"

TJobHandlers MakeJobHandlers()
{
    // Every type is emplaced once only, so no entry is skipped because its key is already present.
    TJobHandlers handlers;
    handlers.emplace(jtRead, MakeReadPropertiesJob());
    handlers.emplace(jtWrite, MakeWritePropertiesJob());
    handlers.emplace(jtSelect, MakeSelectJob());
    handlers.emplace(jtReset, MakeResetJob());
    handlers.emplace(jtMultiTodo, MakeMultiTodoJob());
    handlers.emplace(jtCheckPassword, MakeCheckPasswordJob());
    handlers.emplace(jtChangePasswords, MakeChangePasswordsJob());
    handlers.emplace(jtFcfgChecking, MakeFcfgCheckingJob());
    handlers.emplace(jtGetStatus, MakeGetStatusJob());
    handlers.emplace(jtGetDebugLog, MakeGetDebugLogJob());
    handlers.emplace(jtFirmwareUpload, MakeFirmwareUploadJob());
    handlers.emplace(jtFollow, MakeFollowJob());
    handlers.emplace(jtStopFollow, MakeStopFollowJob());
    return handlers;
}
