// Changing a module password through the worker, against the simulated module.
#include "common/localizedtexts.h"
#include "common/md5.h"
#include "core/logger.h"
#include "core/logstartfacts.h"
#include "model/passwordchange.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// The shipped scenario's passwords.
const QString c_Admin = QStringLiteral("1234");
const QString c_Super = QStringLiteral("8765");

// Runs TPasswordChange through the data slot of DataSlotFixture, against a TModuleInterpreter
// loaded from the default scenario, so each request gets the simulated module's answer.
class PasswordChange : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_InitialState = state;
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        // The responder answers from the interpreter under m_InterpreterLock, the lock that Stored
        // and Restart also take. Requests containing PERM:APC get the configurable delay, so a
        // test can hold back the change answer while other requests are answered at once.
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            const std::chrono::milliseconds delay = _request.contains(QStringLiteral("PERM:APC"))
                ? std::chrono::milliseconds(m_ChangeDelayMs.load())
                : 0ms;
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request), delay } };
        });
        m_Change.SetDataSlot(m_Slot.get());
    }

    // Runs one change to its end; the status it ended with.
    TPasswordOperationStatus Run(TPasswordLevel _level, const QString& _current, const QString& _new)
    {
        QSignalSpy ended(&m_Change, &TPasswordChange::ended);
        EXPECT_TRUE(m_Change.Start(_level, _current, _new));
        // QSignalSpy::wait returns false if the signal fired before waiting began, so an end
        // already counted is accepted too.
        EXPECT_TRUE(ended.wait(10000) || ended.count() == 1);
        EXPECT_EQ(ended.count(), 1);
        EXPECT_FALSE(m_Change.Running());
        return m_Change.Status();
    }

    QString Stored(const char* _level)
    {
        std::lock_guard lock(m_InterpreterLock);
        return m_Interpreter.State().PasswordDigest(QString::fromLatin1(_level));
    }

    // Only requests containing PERM:APC are kept; the others sent through the connector are left
    // out.
    QStringList ChangeRequests() const { return m_Connector->Requests().filter(QStringLiteral("PERM:APC")); }

    // A fresh module (as shipped, with the faults) and no requests seen yet.
    void Restart(const TInterpreterFaults& _faults)
    {
        std::lock_guard lock(m_InterpreterLock);
        // Rebuilding from the saved initial state gives each case the shipped passwords back,
        // whatever the previous case changed.
        m_Interpreter = TModuleInterpreter(m_InitialState);
        m_Interpreter.SetFaults(_faults);
        m_Connector->ClearRequests();
    }

    TModuleState m_InitialState;
    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
    std::atomic<int> m_ChangeDelayMs { 0 };
    TPasswordChange m_Change;
};

} // namespace

TEST_F(PasswordChange, CheckThenChangeByLevel)
{
    struct TCase
    {
        const char* Name;
        TPasswordLevel Level;
        QString Current;
        const char* ErrorKey;
        TPasswordOperationStatus Expected;
        const char* Request; // the change sent, empty when none may go
    };
    // The expected request is this prefix plus the MD5 hex of the new password and CRLF. An empty
    // Request means the check must stop the operation before any change is sent.
    const TCase cases[] = {
        { "admin", TPasswordLevel::plAdmin, c_Admin, nullptr, pcsChangePasswordSuccess,
            "PROP => PERM:APC1=" },
        { "super", TPasswordLevel::plSuperAdmin, c_Super, nullptr, pcsChangePasswordSuccess,
            "PROP => PERM:APC2=" },
        // The super administrator's answer contains the administrator's.
        { "super typed for admin", TPasswordLevel::plAdmin, c_Super, nullptr, pcsChangePasswordSuccess,
            "PROP => PERM:APC1=" },
        { "admin typed for super", TPasswordLevel::plSuperAdmin, c_Admin, nullptr, pcsCheckPasswordFailed,
            "" },
        { "wrong current", TPasswordLevel::plAdmin, QStringLiteral("0000"), nullptr, pcsCheckPasswordFailed,
            "" },
        { "module refuses", TPasswordLevel::plAdmin, c_Admin, "PERM:APC1", pcsChangePasswordFailed,
            "PROP => PERM:APC1=" },
    };
    const QString fresh = QStringLiteral("n3w?ok");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInterpreterFaults faults;
        // An error key makes the interpreter answer that request with an error, so the change is
        // sent but fails.
        if (c.ErrorKey)
            faults.ErrorKeys.insert(QString::fromLatin1(c.ErrorKey));
        Restart(faults);
        const QString adminBefore = Stored("AP1");
        const QString superBefore = Stored("AP2");
        EXPECT_EQ(Run(c.Level, c.Current, fresh), c.Expected);
        const QString request = QString::fromLatin1(c.Request);
        if (request.isEmpty()) {
            EXPECT_TRUE(ChangeRequests().isEmpty());
        } else {
            ASSERT_EQ(ChangeRequests().size(), 1);
            EXPECT_EQ(ChangeRequests().first(), request + Md5Hex(fresh) + QStringLiteral("\r\n"));
        }
        const bool changed = c.Expected == pcsChangePasswordSuccess;
        const bool super = c.Level == TPasswordLevel::plSuperAdmin;
        // Only the level whose change succeeded gets the digest of the new password; the other
        // level keeps what was read before the run.
        EXPECT_EQ(Stored("AP1"), changed && !super ? Md5Hex(fresh) : adminBefore);
        EXPECT_EQ(Stored("AP2"), changed && super ? Md5Hex(fresh) : superBefore);
        // Neither password travels in clear.
        for (const QString& sent : m_Connector->Requests()) {
            EXPECT_FALSE(sent.contains(fresh)) << sent.toStdString();
            // The current password is searched for between '=' and a carriage return, where a
            // value sent in clear would sit.
            EXPECT_FALSE(sent.contains(QStringLiteral("=") + c.Current + QStringLiteral("\r")))
                << sent.toStdString();
        }
    }
}

TEST_F(PasswordChange, CancelAfterTheModuleAcceptedIsNoSuccess)
{
    // The module takes the new password but answers late; the user cancels the job meanwhile.
    m_ChangeDelayMs = 400;
    QSignalSpy ended(&m_Change, &TPasswordChange::ended);
    ASSERT_TRUE(m_Change.Start(TPasswordLevel::plAdmin, c_Admin, QStringLiteral("4321")));
    // Waiting for the request makes sure the module has already received the change when the
    // cancel is set.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !ChangeRequests().isEmpty(); }, 10000));
    m_Slot->SetCancel(true);
    ASSERT_TRUE(ended.count() == 1 || ended.wait(10000));
    // The module may now hold the new password, but the operation still ends as failed.
    EXPECT_EQ(m_Change.Status(), pcsChangePasswordFailed);
}

TEST_F(PasswordChange, CancelledOperationSendsNoChange)
{
    QSignalSpy ended(&m_Change, &TPasswordChange::ended);
    ASSERT_TRUE(m_Change.Start(TPasswordLevel::plAdmin, c_Admin, QStringLiteral("4321")));
    // A second Start is refused while the first is running.
    EXPECT_FALSE(m_Change.Start(TPasswordLevel::plAdmin, c_Admin, QStringLiteral("4321"))) << "one at a time";
    m_Change.Cancel();
    // Cancel ends the operation before it returns, so the signal has already fired.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(m_Change.Status(), pcsChangePasswordFailed);
    EXPECT_TRUE(WaitIdle());
    // The short wait after idle gives any late request time to show up.
    QTest::qWait(50);
    EXPECT_TRUE(ChangeRequests().isEmpty());
    // The stored digest is still the MD5 of the shipped admin password.
    EXPECT_EQ(Stored("AP1"), Md5Hex(c_Admin));
}

TEST_F(PasswordChange, SilentModuleEndsAtTheBound)
{
    // The module returns no chunks for any request.
    m_Connector->SetResponder([](const QString&) { return std::vector<TScriptedChunk> {}; });
    // A bound of 300 ms ends the whole operation well before the 10 s wait.
    m_Change.SetBoundMs(300);
    QSignalSpy ended(&m_Change, &TPasswordChange::ended);
    ASSERT_TRUE(m_Change.Start(TPasswordLevel::plSuperAdmin, c_Super, QStringLiteral("4321")));
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_TRUE(m_Change.TimedOut());
    EXPECT_EQ(m_Change.Status(), pcsChangePasswordFailed);
    // The check never got an answer, so no change request was sent.
    EXPECT_TRUE(ChangeRequests().isEmpty());
}

TEST(PasswordEntries, RulesInTheirOrder)
{
    struct TCase
    {
        const char* Current;
        const char* New;
        const char* Confirmation;
        const TLocalizedText* Expected;
    };
    // The rules apply in order: a missing current password, then a missing new password or
    // confirmation, then a mismatch, then length and characters. A three-character current
    // password expects the length text, 9 characters fail and 8 pass, and '?' or '=' in a new
    // password gets the length text while '?' in the current password is accepted.
    const TCase cases[] = {
        { "", "abcd", "abcd", &Texts::CurrentPasswordRequired },
        { "1234", "", "abcd", &Texts::NewPasswordRequired },
        { "1234", "abcd", "", &Texts::NewPasswordRequired },
        { "1234", "abcd", "abce", &Texts::NewPasswordsDifferrents },
        { "123", "abcd", "abcd", &Texts::NewPasswordLengthError },
        { "1234", "abcdefghi", "abcdefghi", &Texts::NewPasswordLengthError },
        // The question mark is refused only in a new password.
        { "12?4", "abcd", "abcd", nullptr },
        { "1234", "ab?d", "ab?d", &Texts::NewPasswordLengthError },
        { "1234", "ab=d", "ab=d", &Texts::NewPasswordLengthError },
        { "1234", "abcdefgh", "abcdefgh", nullptr },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Current) + "/" + c.New + "/" + c.Confirmation);
        EXPECT_EQ(CheckPasswordEntries(QString::fromUtf8(c.Current), QString::fromUtf8(c.New),
                      QString::fromUtf8(c.Confirmation)),
            c.Expected);
    }
}

namespace {

// The same, with the program's logger writing every line in clear, as an expert's log holds it.
class PasswordChangeLogged : public PasswordChange
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.isValid());
        m_Logger = std::make_unique<TLogger>(
            m_Folder.path(), QStringLiteral("remoter.log"), QString(), QString(), TLogStartFacts());
        m_Logger->SetParameters(true, true);
        // Before any thread of the worker runs.
        g_Logger = m_Logger.get();
        PasswordChange::SetUp();
    }
    void TearDown() override
    {
        // Teardown runs in reverse of SetUp: the base fixture is torn down before the global
        // logger is cleared and destroyed.
        PasswordChange::TearDown();
        g_Logger = nullptr;
        m_Logger.reset();
    }

    QTemporaryDir m_Folder;
    std::unique_ptr<TLogger> m_Logger;
};

} // namespace

TEST_F(PasswordChangeLogged, NeitherDigestReachesTheLogFile)
{
    const QString fresh = QStringLiteral("4321");
    EXPECT_EQ(Run(TPasswordLevel::plAdmin, c_Admin, fresh), pcsChangePasswordSuccess);
    ASSERT_EQ(ChangeRequests().size(), 1);
    // TearDown is called early so the logger is destroyed before the file is read, and SetUp at
    // the end rebuilds the fixture for the TearDown that gtest runs afterwards.
    TearDown();
    QFile file(m_Folder.filePath(QStringLiteral("remoter.log")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // The change went through the log, masked.
    EXPECT_TRUE(log.contains(QStringLiteral("PERM:APC1=***"))) << log.toStdString();
    // Case is ignored so a hex digest is caught in either letter case. The plain password is
    // searched for with the carriage return that would follow it in a request.
    for (const QString& secret : { Md5Hex(fresh), Md5Hex(c_Admin), fresh + QStringLiteral("\r") })
        EXPECT_FALSE(log.contains(secret, Qt::CaseInsensitive)) << secret.toStdString();
    SetUp();
}
