#pragma once

#include "protocol/jobhandler.h"

#include <QString>
#include <QStringList>

#include <memory>

// What the property jobs put before each request body.
inline const QString c_PropertyRequestPrefix = QStringLiteral("PROP => ");

// A job's to-do: one item per CR; none for an empty to-do.
inline QStringList SplitTodo(const QString& _todo)
{
    return _todo.isEmpty() ? QStringList() : _todo.split(u'\r');
}

// The request bodies of a property job: its items, or a lone to-do as the
// only one.
inline QStringList PropertyItems(const TJob& _job)
{
    if (!_job.Items.isEmpty())
        return _job.Items;
    return _job.Todo.isEmpty() ? QStringList() : QStringList { _job.Todo };
}

// One factory per job type; each handler lives in its own file.
std::unique_ptr<TJobHandler> MakeReadPropertiesJob();
std::unique_ptr<TJobHandler> MakeWritePropertiesJob();
std::unique_ptr<TJobHandler> MakeSelectJob();
std::unique_ptr<TJobHandler> MakeResetJob();
std::unique_ptr<TJobHandler> MakeMultiTodoJob();
std::unique_ptr<TJobHandler> MakeCheckPasswordJob();
std::unique_ptr<TJobHandler> MakeChangePasswordsJob();
std::unique_ptr<TJobHandler> MakeFcfgCheckingJob();
std::unique_ptr<TJobHandler> MakeGetStatusJob();
std::unique_ptr<TJobHandler> MakeGetDebugLogJob();
std::unique_ptr<TJobHandler> MakeFirmwareUploadJob();
std::unique_ptr<TJobHandler> MakeFollowJob();
std::unique_ptr<TJobHandler> MakeStopFollowJob();
