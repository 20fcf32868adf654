/*
 * Drives the password-check and lock-check jobs of the data slot against a scripted module. It
 * checks the result text, the number and content of the requests, the outcome and the message
 * type. PasswordModule builds a responder that accepts only the digest of one of two passwords.
 * The fixture's Submit starts a job, and WaitCallback waits until the job's callback has set
 * m_Done.
 */
#include "common/md5.h"
#include "support/dataslotfixture.h"

namespace {

using namespace std::chrono_literals;

// A module that knows an administrator and a super-administrator password.
TScriptedConnector::TResponder PasswordModule(const QString& _admin, const QString& _super)
{
    // The request must match the whole line with its CR LF. The super-administrator level is AP2
    // and the administrator level AP1, and each is compared against the MD5 hex of its own
    // password.
    return [_admin, _super](const QString& _request) {
        if (_request == QStringLiteral("PROP => PERM:AP2=") + Md5Hex(_super) + QStringLiteral("\r\n")
            || _request == QStringLiteral("PROP => PERM:AP1=") + Md5Hex(_admin) + QStringLiteral("\r\n"))
            return std::vector { TScriptedConnector::Ok(QString()) };
        return std::vector { TScriptedConnector::Error() };
    };
}

// Every job here has a callback: wait for it, not only for the job to go.
class AccessJobFixture : public DataSlotFixture
{
protected:
    bool WaitCallback()
    {
        return QTest::qWaitFor([this] { return m_Done; }, 10000);
    }
};
using PasswordJob = AccessJobFixture;
using LockJob = AccessJobFixture;

} // namespace

TEST_F(PasswordJob, LevelsAndTheRequestsTheyTake)
{
    struct TCase
    {
        const char* Password;
        const char* Result;
        int Requests;
    };
    // The super password is accepted after one request and the admin password after two, so AP2 is
    // asked first and AP1 next. A wrong password is refused after four requests.
    const TCase cases[] = {
        { "super-secret", "SUPER_ADMIN_PASSWORD_ACCEPTED", 1 },
        { "admin-secret", "ADMIN_PASSWORD_ACCEPTED", 2 },
        { "wrong", "ADMIN_PASSWORD_NOT_ACCEPTED", 4 },
    };
    m_Connector->SetResponder(PasswordModule(QStringLiteral("admin-secret"), QStringLiteral("super-secret")));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Password);
        m_Connector->ClearRequests();
        // Reset so that an mtError left by the previous case cannot satisfy the check below.
        m_Slot->SetMessageType(mtNone);
        TJob job;
        job.JobType = jtCheckPassword;
        // The job carries the MD5 hex digest, never the clear text; the loop below checks that no
        // request contains the clear text.
        job.Todo = Md5Hex(QString::fromUtf8(c.Password));
        job.ForcedCallback = true;
        Submit(job);
        ASSERT_TRUE(WaitCallback());
        EXPECT_EQ(m_Result, QString::fromUtf8(c.Result));
        EXPECT_EQ(m_Connector->RequestCount(), c.Requests);
        for (const QString& request : m_Connector->Requests())
            EXPECT_FALSE(request.contains(QString::fromUtf8(c.Password)));
        // Only the refused case sends four requests, so fewer means the password was accepted.
        const bool accepted = c.Requests < 4;
        EXPECT_EQ(m_Slot->LastOutcome(), accepted ? joSucceeded : joFailed);
        EXPECT_EQ(m_Slot->MessageType(), accepted ? mtNone : mtError);
    }
}

TEST_F(PasswordJob, TextThatIsNoDigestIsNeverSent)
{
    m_Connector->SetResponder(PasswordModule(QStringLiteral("a"), QStringLiteral("b")));
    TJob job;
    job.JobType = jtCheckPassword;
    job.Todo = QStringLiteral("clear-text-password");
    job.ForcedCallback = true;
    Submit(job);
    ASSERT_TRUE(WaitCallback());
    EXPECT_EQ(m_Result, QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED"));
    EXPECT_EQ(m_Connector->RequestCount(), 0);
}

TEST_F(PasswordJob, CancelledCheckReportsNotAcceptedEvenAfterAnAnswer)
{
    // The module accepts, but slowly; the user cancels meanwhile.
    m_Connector->SetResponder(
        [](const QString&) { return std::vector { TScriptedConnector::Ok(QString(), 300ms) }; });
    TJob job;
    job.JobType = jtCheckPassword;
    job.Todo = Md5Hex(QStringLiteral("x"));
    job.ForcedCallback = true;
    job.CallbackProcedure = [this] { m_Result = m_Slot->ResultText(); };
    // ExecuteJob with true blocks its caller, so it runs on a separate thread while this thread
    // pumps events and cancels.
    std::thread waiting([&] { m_Slot->ExecuteJob(job, true); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() > 0; }, 5000));
    m_Slot->SetCancel(true);
    // Pumps events in 50 ms slices, with no overall bound, until the slot reports that the waiting
    // operation is over.
    while (!QTest::qWaitFor([this] { return !m_Slot->WaitingOperationProgress(); }, 50)) { }
    waiting.join();
    // The waiting-request flag stays up after ExecuteJob returns and is cleared here by hand.
    m_Slot->SetWaitingRequest(false);
    EXPECT_EQ(m_Slot->LastOutcome(), joCancelled);
    // The module's late acceptance does not count once the check is cancelled.
    EXPECT_EQ(m_Result, QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED"));
}

TEST_F(LockJob, FlagZeroMeansNoLockAndNoSecondRead)
{
    for (const bool locked : { false, true }) {
        SCOPED_TRACE(locked);
        m_Connector->ClearRequests();
        m_Connector->SetResponder([locked](const QString& _request) {
            // The FCFF? read returns the lock flag; any other request gets the FCFG reply.
            if (_request.contains(QStringLiteral("MARVIK:FCFF?")))
                return std::vector { TScriptedConnector::Ok(
                    locked ? QStringLiteral("MARVIK:FCFF=1") : QStringLiteral("MARVIK:FCFF=0")) };
            return std::vector { TScriptedConnector::Ok(QStringLiteral("MARVIK:FCFG=123456A:B=1$")) };
        });
        TJob job;
        job.JobType = jtFcfgChecking;
        job.SilentMode = true;
        Submit(job);
        ASSERT_TRUE(WaitCallback());
        EXPECT_TRUE(m_Succeeded);
        EXPECT_EQ(m_Result, locked ? QStringLiteral("MARVIK:FCFG=123456A:B=1$") : QString());
        // Flag 0 ends the job after the first read with an empty result. Flag 1 leads to a second
        // read, and that read's reply becomes the result.
        EXPECT_EQ(m_Connector->RequestCount(), locked ? 2 : 1);
    }
}
