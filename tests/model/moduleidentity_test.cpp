/*
 * Tests TModuleIdentity, which tracks the connected module's identifier, access level, locked
 * items and serial-log channels, and writes events to the TRemoterEvents it is given. The fixture
 * counts module-reset calls and collects user messages through handlers. InitUID weighs the
 * previous identifier and the factory-reset flag. From them it decides whether to announce a new
 * module, reset, cancel the queued job or ask before wiping. Other tests cover password replies,
 * lock replies and the log tag list.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

class ModuleIdentityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Expected texts are built with Tr, so each test starts from the localizer's reset state.
        TLocalizer::Instance().Reset();
        m_Identity.SetModuleResetHandler([this] { ++m_Resets; });
        m_Identity.SetMessageHandler(
            [this](TMessageType, const QString& _text) { m_Messages.append(_text); });
    }

    TRemoterEvents m_Events;
    // Declared after m_Events, so the events object exists when the identity is built with it.
    TModuleIdentity m_Identity { m_Events };
    int m_Resets = 0;
    QStringList m_Messages;
};

} // namespace

TEST_F(ModuleIdentityTest, FirstModuleNewModuleSameModuleAndFactoryReset)
{
    // The first module after the start: events and a reset, nothing cancelled.
    m_Identity.SetProVersion();
    // The identifier is the text after UID=; a first module gets a ReNewUID event with it and one
    // reset.
    m_Identity.InitUID(QStringLiteral("ID:UID=AAA1"), true);
    EXPECT_EQ(m_Identity.UidNew(), QStringLiteral("AAA1"));
    EXPECT_EQ(m_Events.Texts(),
        (QStringList { Tr(Texts::ReNewUID) + QStringLiteral(": AAA1"), Tr(Texts::ProVersion) }));
    EXPECT_EQ(m_Resets, 1);
    EXPECT_FALSE(m_Identity.TakeQueuedJobCancel());

    // The same module again keeps everything.
    m_Identity.SetEnableWrite(true);
    // Same identifier, no factory reset: no event, no reset, writing stays enabled.
    m_Identity.InitUID(QStringLiteral("ID:UID=AAA1"), true);
    EXPECT_EQ(m_Events.Rows().size(), 2u);
    EXPECT_EQ(m_Resets, 1);
    EXPECT_TRUE(m_Identity.EnableWrite());
    EXPECT_FALSE(m_Identity.TakeQueuedJobCancel());

    // The same module after a factory reset: reset and cancel, no new-identity event.
    m_Identity.SetOnFactoryReset(true);
    // A factory reset on the same identifier resets, marks the queued job for cancel, clears the
    // flag and disables writing, but adds no ReNewUID event.
    m_Identity.InitUID(QStringLiteral("ID:UID=AAA1"), true);
    EXPECT_EQ(m_Events.Rows().size(), 2u);
    EXPECT_EQ(m_Resets, 2);
    EXPECT_FALSE(m_Identity.OnFactoryReset());
    EXPECT_FALSE(m_Identity.EnableWrite());
    EXPECT_TRUE(m_Identity.TakeQueuedJobCancel());
    EXPECT_FALSE(m_Identity.TakeQueuedJobCancel()) << "read and cleared";

    // Another module: the old identifier is kept, the queued job is cancelled.
    m_Identity.SetStandardVersion();
    // A new identifier keeps the previous one as UidOld and logs ReNewUID and BaseVersion after
    // the two earlier events.
    m_Identity.InitUID(QStringLiteral("ID:UID=BBB2"), true);
    EXPECT_EQ(m_Identity.UidOld(), QStringLiteral("AAA1"));
    EXPECT_EQ(m_Events.Texts().mid(2),
        (QStringList { Tr(Texts::ReNewUID) + QStringLiteral(": BBB2"), Tr(Texts::BaseVersion) }));
    EXPECT_TRUE(m_Identity.TakeQueuedJobCancel());
}

TEST_F(ModuleIdentityTest, MissingIdentifierWarnsAndKeepsTheTables)
{
    // An empty identifier, a reply with no '=' and a valid one while offline all end alike:
    // writing disabled, no identifier, a ReUnknownUID event and a GetUIDFailure message.
    for (const auto& [reply, connected] :
        { std::pair { "ID:UID=", true }, std::pair { "ID:UID", true }, std::pair { "ID:UID=CCC3", false } }) {
        SCOPED_TRACE(reply);
        m_Identity.SetEnableWrite(true);
        m_Identity.InitUID(QString::fromUtf8(reply), connected);
        EXPECT_FALSE(m_Identity.EnableWrite());
        EXPECT_TRUE(m_Identity.UidNew().isEmpty());
        EXPECT_EQ(m_Events.Texts().last(), Tr(Texts::ReUnknownUID));
        EXPECT_EQ(m_Messages.last(), Tr(Texts::GetUIDFailure));
    }
    // None of these failures resets the module.
    EXPECT_EQ(m_Resets, 0);
}

TEST_F(ModuleIdentityTest, AccessLevelFromTheReply)
{
    struct TCase
    {
        const char* Reply;
        bool Connected;
        TConnectionMode Mode;
        int Level;
        const TLocalizedText* Event;
        bool AuthenticationFailed;
    };
    // Super admin gives level 2, admin 1, a refusal 0; a refusal counts as failed authentication
    // over UDP but not over USB; an empty reply gives 0 connected and 2 offline, with no event
    // either way.
    const TCase cases[] = {
        { "SUPER_ADMIN_PASSWORD_ACCEPTED", true, cmUDP, 2, &Texts::ReSuperAdminAllowed, false },
        { "ADMIN_PASSWORD_ACCEPTED", true, cmUDP, 1, &Texts::ReAdminAllowed, false },
        { "ADMIN_PASSWORD_NOT_ACCEPTED", true, cmUSB, 0, &Texts::ReAdminDenied, false },
        { "ADMIN_PASSWORD_NOT_ACCEPTED", true, cmUDP, 0, &Texts::ReAdminDenied, true },
        { "", true, cmUDP, 0, nullptr, false },
        // Offline every function is open.
        { "", false, cmUDP, 2, nullptr, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Reply) + (c.Connected ? " connected" : " offline"));
        // The level drops to 0 before each reply, so cases do not carry over.
        m_Identity.DoBeforeConnect(c.Mode);
        EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
        const size_t before = m_Events.Rows().size();
        m_Identity.SetAdminPrivileges(false, QString::fromUtf8(c.Reply), c.Connected, c.Mode);
        EXPECT_EQ(m_Identity.AdminPasswordLevel(), c.Level);
        EXPECT_EQ(m_Identity.AuthenticationFailed(), c.AuthenticationFailed);
        // An expected event is the first one added by the call.
        if (c.Event)
            EXPECT_EQ(m_Events.Texts().value(qsizetype(before)), Tr(*c.Event));
        else
            EXPECT_EQ(m_Events.Rows().size(), before);
    }
}

TEST_F(ModuleIdentityTest, PasswordCheckGrantsOnlyWhenItSucceeded)
{
    m_Identity.DoBeforeConnect(cmUDP);
    // An answer that arrived but whose job was cancelled or failed grants nothing,
    // and a link lost meanwhile does not turn into the offline level.
    m_Identity.SetAdminPrivilegesFromCheck(
        QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED"), false, true, cmUDP);
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
    m_Identity.SetAdminPrivilegesFromCheck(
        QStringLiteral("ADMIN_PASSWORD_NOT_ACCEPTED"), false, false, cmUDP);
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
    EXPECT_TRUE(m_Events.Rows().empty());
    m_Identity.SetAdminPrivilegesFromCheck(QStringLiteral("ADMIN_PASSWORD_ACCEPTED"), true, true, cmUDP);
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 1);
    EXPECT_EQ(m_Events.Texts(), QStringList { Tr(Texts::ReAdminAllowed) });
}

TEST_F(ModuleIdentityTest, LockReplyLocksItsItemsAndDisconnectLiftsThem)
{
    // After the fixed prefix the reply lists KEY=VALUE items, each ended by '$'; the final piece,
    // with neither, is not taken, leaving two locked items.
    m_Identity.GetLockSuccess(
        QStringLiteral("MARVIK:FCFG=123456IPC1:CFG.LFQ=120000$GPRS:APN1.NAME=net$tail"));
    EXPECT_TRUE(m_Identity.Locked());
    const QMap<QString, QString> expected { { QStringLiteral("IPC1:CFG.LFQ"), QStringLiteral("120000") },
        { QStringLiteral("GPRS:APN1.NAME"), QStringLiteral("net") } };
    EXPECT_EQ(m_Identity.LockedProperties(), expected);

    // Each reply follows a good lock and must clear it: an empty one, the bare prefix, and a
    // prefix with no pair all unlock and empty the map.
    for (const char* reply : { "", "MARVIK:FCFG=123456", "MARVIK:FCFG=123456only-one-piece" }) {
        SCOPED_TRACE(reply);
        m_Identity.GetLockSuccess(QStringLiteral("MARVIK:FCFG=123456A:B=1$x"));
        m_Identity.GetLockSuccess(QString::fromUtf8(reply));
        EXPECT_FALSE(m_Identity.Locked());
        EXPECT_TRUE(m_Identity.LockedProperties().isEmpty());
    }
}

TEST_F(ModuleIdentityTest, SerialLogChannels)
{
    // STATE comes first in every list here; debug tags follow it in the order given.
    EXPECT_EQ(m_Identity.GetEnabledSlogTags(), QStringLiteral("STATE"));
    m_Identity.SetDebugTags(
        { QStringLiteral("DEBUG"), QStringLiteral("MSG"), QStringLiteral("GSMA"), QStringLiteral("GSMB") });
    EXPECT_EQ(m_Identity.GetEnabledSlogTags(), QStringLiteral("STATE,DEBUG,MSG,GSMA,GSMB"));
    m_Identity.SetEventsFollow(true);
    m_Identity.SetEnableLog(false);
    // With the log off the debug tags drop out, and with events followed DBEV is added.
    EXPECT_EQ(m_Identity.GetEnabledSlogTags(), QStringLiteral("STATE,DBEV"));
    EXPECT_EQ(m_Identity.SlogChannels(), QStringLiteral("STATE,DBEV"));
}

TEST_F(ModuleIdentityTest, BeforeWipeHandlerIsAskedOnlyWhenDataWouldGo)
{
    struct TCase
    {
        const char* Name;
        const char* Previous; // identified before; nullptr: none
        bool FactoryReset;
        const char* Uid;
        bool Asked;
    };
    const TCase cases[] = {
        { "first module", nullptr, false, "AAA1", true },
        { "same module", "AAA1", false, "AAA1", false },
        { "other module", "AAA1", false, "BBB2", true },
        { "factory-reset module", "AAA1", true, "AAA1", true },
    };
    for (const TCase& c : cases) {
        for (const bool keep : { false, true }) {
            SCOPED_TRACE(std::string(c.Name) + (keep ? " kept" : " wiped"));
            TRemoterEvents events;
            TModuleIdentity identity(events);
            int resets = 0;
            int asked = 0;
            identity.SetModuleResetHandler([&resets] { ++resets; });
            // A given previous module is identified first, and the reset that causes is then taken
            // off the count.
            if (c.Previous)
                identity.InitUID(QStringLiteral("ID:UID=") + QLatin1String(c.Previous), true);
            resets = 0;
            // Returning true lets the wipe go ahead; false keeps the data.
            identity.SetBeforeWipeHandler([&asked, keep] {
                ++asked;
                return !keep;
            });
            identity.SetEnableWrite(true);
            identity.SetOnFactoryReset(c.FactoryReset);
            identity.InitUID(QStringLiteral("ID:UID=") + QLatin1String(c.Uid), true);
            // The handler is asked only when data would go: first, other or factory-reset module,
            // never the same one. Wiping resets the module and disables writing; keeping skips the
            // reset, leaves writing on and sets DataKeptOverWipe.
            EXPECT_EQ(asked, c.Asked ? 1 : 0);
            EXPECT_EQ(identity.UidNew(), QLatin1String(c.Uid)) << "the identity is taken over either way";
            EXPECT_EQ(resets, c.Asked && !keep ? 1 : 0);
            EXPECT_EQ(identity.EnableWrite(), !c.Asked || keep);
            EXPECT_EQ(identity.DataKeptOverWipe(), c.Asked && keep);
            EXPECT_FALSE(identity.OnFactoryReset());
        }
    }
}

TEST_F(ModuleIdentityTest, LockChangesAreAnnounced)
{
    int announced = 0;
    // At each announcement Locked must agree with whether locked properties exist.
    m_Identity.SetLocksChangedHandler([this, &announced] {
        ++announced;
        EXPECT_EQ(m_Identity.Locked(), !m_Identity.LockedProperties().isEmpty());
    });
    m_Identity.GetLockSuccess(QStringLiteral("MARVIK:FCFG=000001IPC1:CFG.LFQ=120000$"));
    EXPECT_EQ(announced, 1);
    // Lifting the locks announces once more.
    m_Identity.ClearReadOnly();
    EXPECT_EQ(announced, 2);
    EXPECT_FALSE(m_Identity.Locked());
}
