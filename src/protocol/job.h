#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

enum TJobType : uint8_t {
    jtNone = 0,
    jtRead = 1,
    jtWrite = 2,
    jtSelect = 3,
    jtAdd = 4,
    jtModify = 5,
    jtDelete = 6,
    jtReset = 7,
    jtCount = 8,
    jtFollow = 9,
    jtStopFollow = 10,
    jtMultiTodo = 11,
    jtCheckPassword = 12,
    jtChangePasswords = 13,
    jtFirmwareUpload = 14,
    jtGetStatus = 15,
    jtFcfgChecking = 17,
    jtRunCustomCommand = 18,
    jtArm = 19,
    jtDisarm = 20,
    jtGetDebugLog = 21
};

enum TOperationDirection : uint8_t { odWrite = 0, odRead = 1 };

enum TMessageType : uint8_t { mtNone, mtQuestion, mtError, mtWarning, mtInformation };

// How a job ended. A cancelled job is never a success.
enum TJobOutcome : uint8_t { joNone, joSucceeded, joFailed, joCancelled };

// Callbacks run on the GUI thread while the worker waits.
using TCallbackProcedure = std::function<void()>;
using TCallbackProcedures = std::vector<TCallbackProcedure>;

struct TJob
{
    TJobType JobType = jtNone;
    TCallbackProcedure CallbackProcedure;
    TCallbackProcedure CallbackProcedureCaseOfFailure;
    TCallbackProcedures CallbackProcedures;
    QString Table;
    QString Filter;
    QString Todo;
    // The request bodies of a property read or write, one request each, in
    // order ("KEY?" or "KEY=VALUE"). They travel as a list so that no text
    // inside one of them can ever become a request of its own; the property
    // jobs take a non-empty Todo as a single item and never split it.
    QStringList Items;
    bool SilentMode = false;
    bool ForcedCallback = false;
    QString ProgressbarText;
    // Set by ExecuteJob for a waiting request (one the connection manager runs
    // on its own thread, taking the channel between two requests of the
    // queued job); the submitter's value is ignored.
    bool IsWaitingRequest = false;
    TOperationDirection Direction = odRead;
};
