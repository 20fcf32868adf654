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

// One factory per job type; each handler lives in its own file.
std::unique_ptr<TJobHandler> MakeReadPropertiesJob();
std::unique_ptr<TJobHandler> MakeWritePropertiesJob();
std::unique_ptr<TJobHandler> MakeSelectJob();
std::unique_ptr<TJobHandler> MakeResetJob();
std::unique_ptr<TJobHandler> MakeMultiTodoJob();
std::unique_ptr<TJobHandler> MakeCheckPasswordJob();
std::unique_ptr<TJobHandler> MakeFcfgCheckingJob();
