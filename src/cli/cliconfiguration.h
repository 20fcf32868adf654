#pragma once

#include "cli/clioptions.h"
#include "engine/dmmain.h"
#include "engine/operationdriver.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCliSession;

// The whole configuration of the module for the command-line tool: the GUI's main data module and
// its read/write driver without a window, every job of the driver bounded by the session's
// time-out. The settings are the command's own (read, never written).
class TCliConfiguration : public QObject
{
    Q_OBJECT
public:
    using TDone = std::function<void(TCliExitCode _code, const QString& _error)>;

    TCliConfiguration(TCliSession& _session, const TSettingsPaths& _paths);
    ~TCliConfiguration() override;

    TdmMain& DmMain() { return m_DmMain; }
    TOperationDriver& Driver() { return m_Driver; }

    // Runs the driver's read or write; _done follows once the operation has ended.
    void Read(TDone _done);
    void Write(TDone _done);

private:
    void Start(bool _write, TDone _done);
    void Finished(bool _succeeded);

    TCliSession& m_Session;
    TdmMain m_DmMain;
    TOperationDriver m_Driver;
    TDone m_Done;
    // The first reason a job of the operation gave, and the messages the data module showed.
    TCliExitCode m_Code = ecSuccess;
    QString m_Error;
    QStringList m_Messages;
};

// The configuration as the GUI handles it, released from the event loop: the last reference may go
// inside one of its own callbacks.
std::shared_ptr<TCliConfiguration> MakeConfiguration(TCliSession& _session);
