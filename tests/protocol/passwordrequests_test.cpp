// The password change request and the reading of both password results.
#include "protocol/passwordrequests.h"
#include "support/dataslotfixture.h"

namespace {

using namespace std::chrono_literals;

// 32 uppercase hex characters, the only form of digest the change request accepts.
const QString c_Digest = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

using ChangePasswordsJob = DataSlotFixture;

} // namespace

TEST(PasswordRequests, ChangeTodoByLevel)
{
    // The level picks the slot: APC1 for admin, APC2 for super admin, always after the PERM:
    // prefix.
    EXPECT_EQ(ChangePasswordTodo(TPasswordLevel::plAdmin, c_Digest), QStringLiteral("PERM:APC1=") + c_Digest);
    EXPECT_EQ(
        ChangePasswordTodo(TPasswordLevel::plSuperAdmin, c_Digest), QStringLiteral("PERM:APC2=") + c_Digest);
    EXPECT_TRUE(IsChangePasswordTodo(ChangePasswordTodo(TPasswordLevel::plSuperAdmin, c_Digest)));
    // Rejected in turn: text that is no digest, an unknown level number, lowercase hex, a CR
    // followed by a second assignment, and an empty string.
    for (const char* todo : { "PERM:APC1=secret", "PERM:APC3=0123456789ABCDEF0123456789ABCDEF",
             "PERM:APC1=0123456789abcdef0123456789abcdef", "PERM:APC1=0123456789ABCDEF0123456789ABCDEF\rX=1",
             "" })
        EXPECT_FALSE(IsChangePasswordTodo(QString::fromLatin1(todo))) << todo;
}

TEST(PasswordRequests, ResultsGrantByLevel)
{
    struct TCase
    {
        const char* Result;
        bool Admin;
        bool Super;
    };
    // An accepted super admin password grants both levels, an admin password grants only admin,
    // and plNone is granted by no result.
    const TCase cases[] = {
        { "SUPER_ADMIN_PASSWORD_ACCEPTED", true, true },
        { "ADMIN_PASSWORD_ACCEPTED", true, false },
        { "ADMIN_PASSWORD_NOT_ACCEPTED", false, false },
        { "", false, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Result);
        EXPECT_EQ(CheckPasswordGrants(TPasswordLevel::plAdmin, QString::fromLatin1(c.Result)), c.Admin);
        EXPECT_EQ(CheckPasswordGrants(TPasswordLevel::plSuperAdmin, QString::fromLatin1(c.Result)), c.Super);
        EXPECT_FALSE(CheckPasswordGrants(TPasswordLevel::plNone, QString::fromLatin1(c.Result)));
    }
    EXPECT_TRUE(ChangePasswordSucceeded(QStringLiteral("CHANGE_PASSWORD_SUCCESS")));
    EXPECT_FALSE(ChangePasswordSucceeded(QStringLiteral("CHANGE_PASSWORD_FAILED")));
    // A result that merely contains the success word does not count as success.
    EXPECT_FALSE(ChangePasswordSucceeded(QStringLiteral("NOT CHANGE_PASSWORD_SUCCESS")));
}

// Each case runs a fresh silent jtChangePasswords job against a responder that answers every
// request with Ok or with Error.
TEST_F(ChangePasswordsJob, OneRequestAndItsResult)
{
    struct TCase
    {
        const char* Name;
        QString Todo;
        bool ModuleAccepts;
        int Requests;
        TJobOutcome Outcome;
        QString Result;
    };
    const TCase cases[] = {
        { "accepted", ChangePasswordTodo(TPasswordLevel::plSuperAdmin, c_Digest), true, 1, joSucceeded,
            QStringLiteral("CHANGE_PASSWORD_SUCCESS") },
        { "refused", ChangePasswordTodo(TPasswordLevel::plAdmin, c_Digest), false, 1, joFailed,
            QStringLiteral("CHANGE_PASSWORD_FAILED") },
        // A password in clear, or a second request smuggled in, never reaches the link.
        { "clear text", QStringLiteral("PERM:APC1=secret"), true, 0, joFailed,
            QStringLiteral("CHANGE_PASSWORD_FAILED") },
        { "smuggled",
            ChangePasswordTodo(TPasswordLevel::plAdmin, c_Digest) + QStringLiteral("\rREM:FRESET=1"), true, 0,
            joFailed, QStringLiteral("CHANGE_PASSWORD_FAILED") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clears what earlier cases recorded, so RequestCount and the first request belong to this
        // case alone.
        m_Connector->ClearRequests();
        const bool accepts = c.ModuleAccepts;
        // accepts is captured by value, so the responder holds its own copy rather than a
        // reference to the loop's case.
        m_Connector->SetResponder([accepts](const QString&) {
            return std::vector { accepts ? TScriptedConnector::Ok(QString()) : TScriptedConnector::Error() };
        });
        TJob job;
        job.JobType = jtChangePasswords;
        job.Todo = c.Todo;
        job.SilentMode = true;
        job.ForcedCallback = true;
        Submit(job);
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
        EXPECT_EQ(m_Handle->Outcome(), c.Outcome);
        EXPECT_EQ(m_Handle->ResultText(), c.Result);
        ASSERT_EQ(m_Connector->RequestCount(), c.Requests);
        if (c.Requests == 1) {
            EXPECT_EQ(m_Connector->Requests().first(),
                QStringLiteral("PROP => ") + c.Todo + QStringLiteral("\r\n"));
        }
        // Silent: the job leaves no message for the window.
        EXPECT_EQ(m_Slot->MessageType(), mtNone);
    }
}

TEST_F(ChangePasswordsJob, CancelledWhileTheModuleAnswersIsNoSuccess)
{
    // The Ok is delayed by 300 ms, which leaves time to cancel while the answer is still pending.
    m_Connector->SetResponder(
        [](const QString&) { return std::vector { TScriptedConnector::Ok(QString(), 300ms) }; });
    TJob job;
    job.JobType = jtChangePasswords;
    job.Todo = ChangePasswordTodo(TPasswordLevel::plAdmin, c_Digest);
    job.ForcedCallback = true;
    Submit(job);
    // Cancelling only after the request has gone out makes the cancellation land during the wait
    // for the answer, not before sending.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() > 0; }, 5000));
    m_Slot->SetCancel(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Handle->IsEnded(); }, 10000));
    EXPECT_EQ(m_Handle->Outcome(), joCancelled);
    // Even a cancelled job reports the failure text, and the fixture's success flag stays false.
    EXPECT_EQ(m_Handle->ResultText(), QStringLiteral("CHANGE_PASSWORD_FAILED"));
    EXPECT_FALSE(m_Succeeded);
}
