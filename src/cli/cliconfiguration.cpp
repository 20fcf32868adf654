/*
 * Runs the data module's read or write without a window and turns the outcome into one exit code
 * and message. The constructor sets up the data module's hooks, identity and locks. It then hands
 * each job the driver submits to the session, which reports back and keeps the first failure. Read
 * and Write clear that state and start the driver; OperationFinished lands in Finished, which
 * calls the stored callback once.
 */
#include "cli/cliconfiguration.h"

#include "cli/clisession.h"

TCliConfiguration::TCliConfiguration(TCliSession& _session, const TSettingsPaths& _paths)
    : m_Session(_session)
    , m_DmMain(_paths, true)
    , m_Driver(m_DmMain)
{
    TdmMain::THooks hooks;
    // Only error messages are kept; they become the reasons Finished joins when the operation
    // fails.
    hooks.ShowMessage = [this](TMessageType _type, const QString& _text) {
        if (_type == mtError)
            m_Messages.append(_text);
    };
    m_DmMain.SetHooks(std::move(hooks));
    m_DmMain.DoAfterCreated();
    // The module the session identified: its configuration, once read, is what a write's
    // automatic backup keeps.
    const QString uid = _session.Identity().UidNew();
    if (!uid.isEmpty())
        m_DmMain.Identity().InitUID(QStringLiteral("ID:UID=") + uid, true);
    // The connection learnt the module's locks before this record existed.
    m_DmMain.Properties().ApplyLocks(_session.Identity().LockedProperties());
    connect(&m_Driver, &TOperationDriver::JobSubmitted, this, [this](const TJobHandle::TPtr& _handle) {
        m_Session.WatchJob(_handle, [this](const TCliJobResult& _result) {
            // The m_Code check keeps the first failing job's code and error, so a later failure
            // does not overwrite the reason.
            if (_result.Code != ecSuccess && m_Code == ecSuccess) {
                m_Code = _result.Code;
                m_Error = _result.Error;
            }
        });
    });
    connect(&m_Driver, &TOperationDriver::OperationFinished, this,
        [this](int, bool _succeeded) { Finished(_succeeded); });
}

TCliConfiguration::~TCliConfiguration()
{
    m_Driver.Stop();
}

void TCliConfiguration::Read(TDone _done)
{
    Start(false, std::move(_done));
}

void TCliConfiguration::Write(TDone _done)
{
    Start(true, std::move(_done));
}

void TCliConfiguration::Start(bool _write, TDone _done)
{
    // The previous operation's code, error and messages are cleared, so a second Read or Write
    // reports only its own failures.
    m_Done = std::move(_done);
    m_Code = ecSuccess;
    m_Error.clear();
    m_Messages.clear();
    if (_write)
        m_Driver.StartWrite();
    else
        m_Driver.StartRead();
}

void TCliConfiguration::Finished(bool _succeeded)
{
    // The callback is emptied before it is called, so a second OperationFinished, or one with no
    // operation started, does nothing.
    TDone done = std::exchange(m_Done, nullptr);
    if (!done)
        return;
    if (_succeeded) {
        done(ecSuccess, QString());
        return;
    }
    QStringList reasons = m_Messages;
    if (!m_Error.isEmpty())
        reasons.prepend(m_Error);
    if (reasons.isEmpty())
        reasons.append(QStringLiteral("the operation failed"));
    // Example: a job failed with its own code and error, and the module showed one error. The
    // message is the job's error, "; ", then the module's text, and the code is the job's. A
    // failure with no failing job gives ecFailure.
    done(m_Code == ecSuccess ? ecFailure : m_Code, reasons.join(QStringLiteral("; ")));
}
