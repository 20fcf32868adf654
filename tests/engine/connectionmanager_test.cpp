/*
 * Drives TConnectionManager end to end against TFakeModule, a scripted module reached through
 * TScriptedConnector links that the fixture's factory makes for the UDP and USB modes. Each test
 * sets the fake module's fields, calls Connect, and waits on the manager's state flags from this
 * thread with QTest::qWaitFor. It then checks the requests the newest link recorded, the texts in
 * TRemoterEvents and what TModuleIdentity learnt. The module's fields pick what it answers: type,
 * identifier, passwords, delays, silence, or a broken link raised from its hook. TearDown
 * finalizes the manager, and g_DataSlot must be gone by then.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "common/version.h"
#include "engine/connectionmanager.h"
#include "model/moduleidentity.h"
#include "model/remoterevents.h"
#include "protocol/dataslot.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Type text of a module that matches this build, with TBuildVersion::Major() as its trailing
// number. The refused-modules test shows that one major above is reported with OldRemoter and one
// below with OldFirmware.
QString CurrentType()
{
    return QStringLiteral("Veridan_PRO_WiFi*#%1").arg(TBuildVersion::Major());
}

// A module behind a scripted link: answers the connect sequence's questions,
// property reads from a table and every write with success.
class TFakeModule
{
public:
    // Called for each request the link sends, under m_Lock, because tests change the fields while
    // the manager is asking. The order matters: silence wins, then the hook, then property reads,
    // then the two password writes, and any other write gets an empty Ok. An empty vector means no
    // answer at all, so the request waits until it times out or is cancelled.
    std::vector<TScriptedChunk> Answer(const QString& _request)
    {
        std::lock_guard lock(m_Lock);
        if (m_Silent)
            return {};
        // The hook runs while m_Lock is held. It may change the module's fields, as the
        // reconnection tests change m_Uid, but it must not call Answer again, because std::mutex
        // is not recursive.
        if (m_Hook) {
            if (auto chunks = m_Hook(_request))
                return *chunks;
        }
        // Static, so the pattern is compiled once. The capture is everything between the prefix
        // and the '?', e.g. "PROP => ID:UID?\r\n" gives "ID:UID".
        static const QRegularExpression read(QStringLiteral("^PROP => (.+)\\?\r\n$"));
        const auto match = read.match(_request);
        if (match.hasMatch()) {
            const QString key = match.captured(1);
            // Only the type answer can be delayed, through m_TypeDelay. This lets a test
            // disconnect while identification is waiting.
            if (key == QStringLiteral("Version:HW_Description"))
                return { TScriptedConnector::Ok(key + u'=' + m_Type, m_TypeDelay) };
            if (key == QStringLiteral("ID:UID"))
                return { TScriptedConnector::Ok(key + QStringLiteral("=") + m_Uid) };
            // The third read of the connect sequence always succeeds with the fixed value 0.
            if (key == QStringLiteral("MARVIK:FCFF"))
                return { TScriptedConnector::Ok(key + QStringLiteral("=0")) };
            if (m_Values.contains(key))
                return { TScriptedConnector::Ok(key + u'=' + m_Values.value(key)) };
            // An unknown key gets an error chunk rather than silence, so a read of it fails at
            // once.
            return { TScriptedConnector::Error() };
        }
        // The super level is asked first. It succeeds only if the request carries the MD5 hex of a
        // non-empty m_Super, and only this Ok can be delayed by m_PasswordDelay. An empty m_Super
        // fails every attempt.
        if (_request.startsWith(QStringLiteral("PROP => PERM:AP2=")))
            return { _request.contains(Md5Hex(m_Super)) && !m_Super.isEmpty()
                    ? TScriptedConnector::Ok(QString(), m_PasswordDelay)
                    : TScriptedConnector::Error() };
        // Same check for the admin level against m_Admin, with no delay.
        if (_request.startsWith(QStringLiteral("PROP => PERM:AP1=")))
            return { _request.contains(Md5Hex(m_Admin)) && !m_Admin.isEmpty()
                    ? TScriptedConnector::Ok(QString())
                    : TScriptedConnector::Error() };
        // Any other write, such as the USB log list or the state and stop flags, succeeds with an
        // empty value.
        return { TScriptedConnector::Ok(QString()) };
    }

    // Guards every field below, since Answer runs for the link while the test thread sets them.
    std::mutex m_Lock;
    bool m_Silent = false;
    // Defaults to the accepted type, so a plain Connect ends identified.
    QString m_Type = CurrentType();
    std::chrono::milliseconds m_TypeDelay { 0 };
    // Reported for ID:UID. A test that changes it in the middle of a run stands for another module
    // behind the same link.
    QString m_Uid = QStringLiteral("00A1B2C3");
    QString m_Admin;
    QString m_Super;
    std::chrono::milliseconds m_PasswordDelay { 0 };
    // Extra readable properties for jobs, keyed without the trailing '?'.
    QMap<QString, QString> m_Values;
    // Runs first; an answer it gives replaces the module's own.
    std::function<std::optional<std::vector<TScriptedChunk>>(const QString&)> m_Hook;
};

// Members are destroyed in reverse order, so the manager goes before the identity, events and
// module its callbacks point to.
class ConnectionManagerTest : public ::testing::Test
{
protected:
    // TLocalizer is a shared instance, so it is reset before each test. This lets the Tr texts in
    // the checks be compared with the texts the manager logs.
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        m_Events.SetLocalized(true);
        m_Manager = std::make_unique<TConnectionManager>(
            &m_Identity, &m_Events, [this](TConnectionMode _mode) { return MakeConnector(_mode); });
        // The mode is set before Start, so the first link made is a UDP one; the mode-change tests
        // then expect a second link.
        m_Manager->SetConnectionMode(cmUDP);
        m_Manager->Start();
        // g_DataSlot is checked only after Ready holds. It must exist while the manager runs and
        // be null after finalization.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, 5000));
        ASSERT_TRUE(g_DataSlot);
        // Unanswered requests give up in a second rather than a minute and a half.
        g_DataSlot->SetTimeOutDivisor(90);
    }
    // Tests that finalize on their own reset m_Manager, and the null check then skips a second
    // finalization. Either way g_DataSlot must be cleared by the end.
    void TearDown() override
    {
        if (m_Manager) {
            EXPECT_TRUE(Finalize());
            m_Manager.reset();
        }
        EXPECT_EQ(g_DataSlot, nullptr);
    }

    // Factory the manager calls for each transport. Only UDP and USB get a scripted link; other
    // modes get null, which the mode-change test shows being reported as not available. Every link
    // is kept, so Link() is the newest one and ConnectorCount is how many were made, both guarded
    // by m_ConnectorsLock.
    std::shared_ptr<TConnector> MakeConnector(TConnectionMode _mode)
    {
        if (_mode != cmUDP && _mode != cmUSB)
            return nullptr;
        // USB gets the ckUSB kind; every other accepted mode gets ckOther.
        auto connector = TConnector::Make<TScriptedConnector>(_mode == cmUSB ? ckUSB : ckOther);
        connector->SetFollowsOpen(true);
        // Every request on this link is answered by m_Module.
        connector->SetResponder([this](const QString& _request) { return m_Module.Answer(_request); });
        std::lock_guard lock(m_ConnectorsLock);
        m_Connectors.push_back(connector);
        return connector;
    }
    // Returns null before any link exists; WaitRequest relies on that null case.
    std::shared_ptr<TScriptedConnector> Link()
    {
        std::lock_guard lock(m_ConnectorsLock);
        return m_Connectors.empty() ? nullptr : m_Connectors.back();
    }
    int ConnectorCount()
    {
        std::lock_guard lock(m_ConnectorsLock);
        return int(m_Connectors.size());
    }

    // Does what the program does before connecting: it prepares the identity for the current mode,
    // then connects with the MD5 hex of the password, or an empty string without one. The plain
    // password is therefore never handed over, and the password test checks that it never reaches
    // the link.
    void Connect(const QString& _password = QString())
    {
        m_Identity.DoBeforeConnect(m_Manager->ConnectionMode());
        TConnectorConfig config;
        config.Mode = m_Manager->ConnectionMode();
        config.ModuleIpAddress = QStringLiteral("192.0.2.10");
        m_Manager->Connect(_password.isEmpty() ? QString() : Md5Hex(_password), config);
    }
    // As the window closes: the thread's end is awaited while this (the GUI)
    // thread goes on serving the job callbacks.
    bool Finalize()
    {
        // Waits up to ten seconds for termination. The && means DoBeforeDestroy is only called
        // once the worker has ended.
        m_Manager->RequestFinalize();
        return QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, 10000)
            && m_Manager->DoBeforeDestroy();
    }
    // Counts completed connects, so a second connection is not mistaken for the first. For
    // example, after one reconnection a test passes 2.
    bool WaitConnected(uint32_t _connects = 1)
    {
        return QTest::qWaitFor(
            [&] {
                return m_Manager->CompletedConnects() >= _connects && m_Manager->Connected()
                    && !m_Manager->Connecting();
            },
            10000);
    }
    // Idle means every flag is down: no pending connect request, not connected, not connecting and
    // not disconnecting.
    bool WaitIdle()
    {
        return QTest::qWaitFor(
            [this] {
                return !m_Manager->ConnectRequested() && !m_Manager->Connected() && !m_Manager->Connecting()
                    && !m_Manager->Disconnecting();
            },
            10000);
    }
    // Searches the joined requests of the newest link, so it also matches a request still waiting
    // for its answer.
    bool WaitRequest(const QString& _part)
    {
        return QTest::qWaitFor(
            [&] {
                const auto link = Link();
                return link && link->Requests().join(QString()).contains(_part);
            },
            10000);
    }
    // The requests without their line ends.
    QStringList Requests()
    {
        // Every request ends with CR LF, which chop(2) removes. Link() must not be null here.
        QStringList lines = Link()->Requests();
        for (QString& line : lines)
            line.chop(2);
        return lines;
    }

    // Declared first so that it outlives the links whose responders call it.
    TFakeModule m_Module;
    TRemoterEvents m_Events;
    TModuleIdentity m_Identity { m_Events };
    std::unique_ptr<TConnectionManager> m_Manager;
    std::mutex m_ConnectorsLock;
    std::vector<std::shared_ptr<TScriptedConnector>> m_Connectors;
};

} // namespace

// Without a password, UDP asks exactly these three reads in this order and writes no permission
// request. The events begin with the mode and end with Connected.
TEST_F(ConnectionManagerTest, ConnectSequenceIdentifiesTheModuleInOrder)
{
    Connect();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Requests(),
        (QStringList { "PROP => Version:HW_Description?", "PROP => ID:UID?", "PROP => MARVIK:FCFF?" }));
    // The config given to Connect is the one the link received.
    EXPECT_EQ(Link()->LastConfig().ModuleIpAddress, QStringLiteral("192.0.2.10"));
    EXPECT_EQ(m_Manager->IsIdentifiedModuleType(), miYes);
    // The reported type is the name without its version part.
    EXPECT_EQ(m_Manager->ConnectedModuleType(), QStringLiteral("Veridan_PRO_WiFi"));
    EXPECT_EQ(m_Manager->ProgressbarTransferMode(), tmNone);
    EXPECT_TRUE(m_Identity.IsProVersion());
    EXPECT_TRUE(m_Identity.IsWifiVersion());
    EXPECT_EQ(m_Identity.ModuleMajorVersion(), TBuildVersion::Major());
    EXPECT_EQ(m_Identity.UidNew(), QStringLiteral("00A1B2C3"));
    // No password: no rights on the module.
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
    EXPECT_FALSE(m_Identity.Locked());
    const QStringList events = m_Events.Texts();
    EXPECT_EQ(events.first(), Tr(Texts::ReConnectionMode) + QStringLiteral(": UDP"));
    EXPECT_TRUE(events.contains(Tr(Texts::ReConnecting)));
    EXPECT_TRUE(events.contains(Tr(Texts::ReNewUID) + QStringLiteral(": 00A1B2C3")));
    EXPECT_EQ(events.last(), Tr(Texts::ReConnected));
}

// Each refused type must end with miNo and go idle, log its explanation, never log Connected, stop
// after the type read, and leave the identity at the offline level 2.
TEST_F(ConnectionManagerTest, RefusedModulesAreExplainedAndDisconnected)
{
    const int major = TBuildVersion::Major();
    // Only PANEL9 has a display name, so it is the known foreign type; GATE has none and is
    // reported unknown.
    m_Manager->SetDeviceDisplayName([](const QString& _type) -> std::optional<QString> {
        if (_type == QStringLiteral("PANEL9"))
            return QStringLiteral("Panel Nine");
        return std::nullopt;
    });
    // Major plus one means the program is older than the module, and major minus one means the
    // module's firmware is older.
    const std::pair<QString, QString> cases[] = {
        { QStringLiteral("Veridan_PRO*#%1").arg(major + 1),
            Tr(Texts::OldRemoter).replace(QStringLiteral("%s"), QStringLiteral("%1.x").arg(major + 1)) },
        { QStringLiteral("Veridan_PRO*#%1").arg(major - 1),
            Tr(Texts::OldFirmware).replace(QStringLiteral("%s"), QStringLiteral("%1.x").arg(major - 1)) },
        { QStringLiteral("PANEL9*#1"),
            Tr(Texts::KnownModuleType).replace(QStringLiteral("%s"), "(Panel Nine)") },
        { QStringLiteral("GATE*#1"), Tr(Texts::UnknownModuleType) },
    };
    for (const auto& [type, event] : cases) {
        SCOPED_TRACE(type.toStdString());
        m_Module.m_Type = type;
        // Each round clears the same link's requests, so Requests() shows only this connect.
        Link()->ClearRequests();
        // The events are counted first, so only this round's texts are checked.
        const size_t before = m_Events.Rows().size();
        Connect();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_Manager->IsIdentifiedModuleType() == miNo; }, 10000));
        ASSERT_TRUE(WaitIdle());
        const QStringList events = m_Events.Texts().mid(qsizetype(before));
        EXPECT_TRUE(events.contains(event)) << events.join(" | ").toStdString();
        EXPECT_FALSE(events.contains(Tr(Texts::ReConnected)));
        EXPECT_EQ(Requests(), QStringList { "PROP => Version:HW_Description?" });
        EXPECT_EQ(m_Identity.AdminPasswordLevel(), 2)
            << "a module never identified gets the offline level back";
    }
    // The next identification starts afresh.
    m_Module.m_Type = CurrentType();
    Connect();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(m_Manager->IsIdentifiedModuleType(), miYes);
}

// The levels are tried from the highest down. The super password passes at the first permission
// request, the admin password after the super request fails, and a wrong password is refused after
// four requests.
TEST_F(ConnectionManagerTest, PasswordGivesTheLevelTheModuleGrants)
{
    m_Module.m_Admin = QStringLiteral("admin pw");
    m_Module.m_Super = QStringLiteral("super pw");
    struct TCase
    {
        const char* Password;
        int Level;
        const TLocalizedText* Event;
        int PasswordRequests;
    };
    const TCase cases[] = {
        { "super pw", 2, &Texts::ReSuperAdminAllowed, 1 },
        { "admin pw", 1, &Texts::ReAdminAllowed, 2 },
        { "wrong pw", 0, &Texts::ReAdminDenied, 4 },
    };
    // Counts completed connects so that each round waits for its own.
    uint32_t connects = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Password);
        Link()->ClearRequests();
        Connect(QString::fromUtf8(c.Password));
        ASSERT_TRUE(WaitConnected(++connects));
        EXPECT_EQ(m_Identity.AdminPasswordLevel(), c.Level);
        EXPECT_TRUE(m_Events.Texts().contains(Tr(*c.Event)));
        const QStringList permissions = Requests().filter(QStringLiteral("PERM:"));
        EXPECT_EQ(permissions.size(), c.PasswordRequests);
        // No request carries the plain password, only its MD5 hex.
        for (const QString& request : Link()->Requests())
            EXPECT_FALSE(request.contains(QString::fromUtf8(c.Password)));
        // The first permission request is always the super level with the hashed password.
        EXPECT_EQ(
            permissions.first(), QStringLiteral("PROP => PERM:AP2=") + Md5Hex(QString::fromUtf8(c.Password)));
        m_Manager->Disconnect();
        ASSERT_TRUE(WaitIdle());
    }
    // The last round used the wrong password, so the identity stays marked as failed.
    EXPECT_TRUE(m_Identity.AuthenticationFailed());
}

// The super answer is delayed by 400 ms so that Disconnect lands while the request waits. The late
// grant must give no level and no Connected, and must not be followed by the last read.
TEST_F(ConnectionManagerTest, DisconnectDuringThePasswordCheckGrantsNothing)
{
    m_Module.m_Super = QStringLiteral("super pw");
    m_Module.m_PasswordDelay = 400ms;
    Connect(QStringLiteral("super pw"));
    ASSERT_TRUE(WaitRequest(QStringLiteral("PERM:AP2=")));
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
    EXPECT_FALSE(m_Events.Texts().contains(Tr(Texts::ReSuperAdminAllowed)));
    EXPECT_FALSE(m_Events.Texts().contains(Tr(Texts::ReConnected)));
    EXPECT_EQ(Requests().filter(QStringLiteral("MARVIK:FCFF")).size(), 0);
}

// The type answer is delayed so that Disconnect arrives during identification. The late answer
// must not be judged, so no unknown-type text appears.
TEST_F(ConnectionManagerTest, DisconnectDuringIdentificationStopsTheSequence)
{
    m_Module.m_TypeDelay = 400ms;
    Connect();
    ASSERT_TRUE(WaitRequest(QStringLiteral("Version:HW_Description?")));
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    QTest::qWait(500); // the late answer arrives and changes nothing
    EXPECT_EQ(Requests(), QStringList { "PROP => Version:HW_Description?" });
    // Only miYes is excluded, since the stopped identification reached no verdict.
    EXPECT_NE(m_Manager->IsIdentifiedModuleType(), miYes);
    EXPECT_FALSE(m_Events.Texts().contains(Tr(Texts::UnknownModuleType)));
    EXPECT_TRUE(m_Events.Texts().contains(Tr(Texts::Disconnected)));
}

// The hook breaks the link once, at A:TWO. The manager must reconnect, identify the module again,
// and then carry on with the queued read, so all three values arrive.
TEST_F(ConnectionManagerTest, LinkFailureReconnectsAndTheQueuedReadResumes)
{
    m_Module.m_Values = { { QStringLiteral("A:ONE"), QStringLiteral("1") },
        { QStringLiteral("A:TWO"), QStringLiteral("2") },
        { QStringLiteral("A:THREE"), QStringLiteral("3") } };
    // exchange makes the break happen only on the first A:TWO request; later requests go to the
    // value table.
    std::atomic<bool> failed { false };
    m_Module.m_Hook = [&](const QString& _request) -> std::optional<std::vector<TScriptedChunk>> {
        // The link breaks under the second key, once.
        if (_request.contains(QStringLiteral("A:TWO?")) && !failed.exchange(true)) {
            // The empty answer after FailLink leaves the request unanswered, as on a broken link.
            Link()->FailLink();
            return std::vector<TScriptedChunk> {};
        }
        return std::nullopt;
    };
    Connect();
    ASSERT_TRUE(WaitConnected());

    QString result;
    bool done = false;
    bool succeeded = false;
    TJob job;
    job.JobType = jtRead;
    job.Items = QStringList { "A:ONE?", "A:TWO?", "A:THREE?" };
    // The callbacks run on this thread while qWaitFor serves events, so these plain locals are
    // only touched here.
    job.CallbackProcedure = [&] {
        result = g_DataSlot->ResultText();
        succeeded = true;
        done = true;
    };
    job.CallbackProcedureCaseOfFailure = [&] { done = true; };
    ASSERT_TRUE(g_DataSlot->Submit(job));
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000))
        << Requests().join(" | ").toStdString() << "\n"
        << m_Events.Texts().join(" | ").toStdString() << "\nconnects " << m_Manager->CompletedConnects();
    EXPECT_TRUE(succeeded);
    // The values are joined with CR, in the order of the items.
    EXPECT_EQ(result, QStringLiteral("A:ONE=1\rA:TWO=2\rA:THREE=3"));
    // Two connects: the first one and the one after the failure.
    EXPECT_EQ(m_Manager->CompletedConnects(), 2u);
    EXPECT_GE(Link()->OpenCount(), 2);

    // After the failure the module is identified again before the job goes on.
    const QStringList requests = Requests();
    // indexOf finds the first A:TWO and lastIndexOf the resent one. The last identification must
    // fall between the two.
    const qsizetype second = requests.lastIndexOf(QStringLiteral("PROP => A:TWO?"));
    const qsizetype identification = requests.lastIndexOf(QStringLiteral("PROP => Version:HW_Description?"));
    EXPECT_GT(identification, requests.indexOf(QStringLiteral("PROP => A:TWO?")));
    EXPECT_LT(identification, second);
    const QStringList events = m_Events.Texts();
    // Connected is logged twice but Disconnected only once, for the failure, since no Disconnect
    // was asked.
    EXPECT_EQ(events.count(Tr(Texts::ReConnected)), 2);
    EXPECT_EQ(events.count(Tr(Texts::Disconnected)), 1);
    EXPECT_TRUE(m_Manager->Connected());
}

// Over direct IP the disconnect only closes the link: no request is written before the close.
TEST_F(ConnectionManagerTest, DisconnectSendsNothingOverDirectIp)
{
    Connect();
    ASSERT_TRUE(WaitConnected());
    Link()->ClearRequests();
    const int closes = Link()->CloseCount();
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Link()->RequestCount(), 0);
    EXPECT_GT(Link()->CloseCount(), closes);
    EXPECT_FALSE(Link()->GetIsConnected());
    const QStringList events = m_Events.Texts();
    // The last two events are Disconnecting and then Disconnected.
    EXPECT_EQ(
        events.mid(events.size() - 2), (QStringList { Tr(Texts::ReDisconnecting), Tr(Texts::Disconnected) }));
}

// In USB mode two writes follow the UID read during connect: the log list built from the debug
// tags with STATE in front, and the state flag. The disconnect clears the state, writes a list
// without STATE and MSG, and ends with REM:STOP=1.
TEST_F(ConnectionManagerTest, UsbSetsUpTheSerialLogAndSaysGoodbye)
{
    m_Identity.SetDebugTags(
        { QStringLiteral("DEBUG"), QStringLiteral("MSG"), QStringLiteral("GSMA"), QStringLiteral("GSMB") });
    m_Manager->SetConnectionMode(cmUSB);
    // The mode change makes a second link, the USB one, which Link() returns from then on.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_Manager->ConnectionMode() == cmUSB && ConnectorCount() == 2; }, 5000));
    Connect();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Requests(),
        (QStringList { "PROP => Version:HW_Description?", "PROP => ID:UID?",
            "PROP => SLOG:ENABLED=STATE,DEBUG,MSG,GSMA,GSMB", "PROP => REM:STATE=1",
            "PROP => MARVIK:FCFF?" }));
    Link()->ClearRequests();
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Requests(),
        (QStringList {
            "PROP => REM:STATE=0", "PROP => SLOG:ENABLED=DEBUG,GSMA,GSMB", "PROP => REM:STOP=1" }));

    // Closing the program while connected says goodbye too.
    Connect();
    ASSERT_TRUE(WaitConnected(2));
    Link()->ClearRequests();
    // The link is kept before the manager is reset, so its requests can still be read afterwards.
    const auto link = Link();
    EXPECT_TRUE(Finalize());
    m_Manager.reset();
    EXPECT_TRUE(link->Requests().join(QString()).contains(QStringLiteral("REM:STOP=1")));
}

// Together with a silent module, the full time-outs make the type request wait longer than
// c_FinalizeWait. Finalize must cancel it and return within that bound.
TEST_F(ConnectionManagerTest, FinalizationIsBoundedWithASilentModule)
{
    // Full time-outs: only the cancel can end the waiting request in time.
    g_DataSlot->SetTimeOutDivisor(1);
    m_Module.m_Silent = true;
    Connect();
    ASSERT_TRUE(WaitRequest(QStringLiteral("Version:HW_Description?")));
    ASSERT_TRUE(m_Manager->Connecting());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(Finalize());
    EXPECT_LT(std::chrono::steady_clock::now() - started, TConnectionManager::c_FinalizeWait);
    EXPECT_TRUE(m_Manager->IsTerminated());
    // Finalization alone clears g_DataSlot, so this is checked before the reset.
    EXPECT_EQ(g_DataSlot, nullptr);
    m_Manager.reset();
}

// Switching while connected to a mode without a transport first disconnects, then logs the new
// mode and that it is not available. The manager is left without a connector.
TEST_F(ConnectionManagerTest, ModeChangeWhileConnectedEndsTheConnectionFirst)
{
    Connect();
    ASSERT_TRUE(WaitConnected());
    const auto udp = Link();
    const size_t before = m_Events.Rows().size();
    // The not-available text with its %s replaced by the mode's name.
    const QString notAvailable
        = Tr(Texts::ReModeNotAvailable).replace(QStringLiteral("%s"), Tr(Texts::cmQOR));
    m_Manager->SetConnectionMode(cmQOR);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Events.Texts().contains(notAvailable); }, 5000));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(m_Manager->ConnectionMode(), cmQOR);
    EXPECT_EQ(m_Manager->CurrentConnector(), nullptr);
    EXPECT_FALSE(udp->GetIsConnected());
    const QStringList events = m_Events.Texts().mid(qsizetype(before));
    EXPECT_EQ(events,
        (QStringList { Tr(Texts::ReDisconnecting), Tr(Texts::Disconnected),
            Tr(Texts::ReConnectionMode) + QStringLiteral(": ") + Tr(Texts::cmQOR), notAvailable }))
        << events.join(" | ").toStdString();

    // Connecting in a mode without a transport says so and stays idle.
    Connect();
    // This Connect adds the second not-available line, and the manager stays idle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Events.Texts().count(notAvailable) == 2; }, 5000));
    ASSERT_TRUE(WaitIdle());

    // Back to direct IP: a fresh transport, and connecting works again.
    m_Manager->SetConnectionMode(cmUDP);
    // Back on UDP the factory is called again. That makes two links in all, and the current one is
    // not the first.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return ConnectorCount() == 2 && m_Manager->CurrentConnector(); }, 5000));
    EXPECT_NE(Link(), udp);
    Connect();
    ASSERT_TRUE(WaitConnected(2));
}

// At A:TWO the hook changes the UID and breaks the link, so the reconnection identifies a
// different module. The queued read must then be dropped without success, and A:TWO is never sent
// to the new module.
TEST_F(ConnectionManagerTest, QueuedJobOfAnotherModuleIsDroppedAfterReconnection)
{
    m_Module.m_Values = { { QStringLiteral("A:ONE"), QStringLiteral("1") },
        { QStringLiteral("A:TWO"), QStringLiteral("2") } };
    std::atomic<bool> failed { false };
    m_Module.m_Hook = [&](const QString& _request) -> std::optional<std::vector<TScriptedChunk>> {
        // Another module answers after the link comes back.
        if (_request.contains(QStringLiteral("A:TWO?")) && !failed.exchange(true)) {
            // Set while Answer's lock is held, so the next ID:UID read sees the new value.
            m_Module.m_Uid = QStringLiteral("FFEE0001");
            Link()->FailLink();
            return std::vector<TScriptedChunk> {};
        }
        return std::nullopt;
    };
    Connect();
    ASSERT_TRUE(WaitConnected());
    bool succeeded = false;
    TJob job;
    job.JobType = jtRead;
    job.Items = QStringList { "A:ONE?", "A:TWO?" };
    job.CallbackProcedure = [&] { succeeded = true; };
    ASSERT_TRUE(g_DataSlot->Submit(job));
    ASSERT_TRUE(WaitConnected(2));
    // No failure callback is set, so the dropped job is seen through HasJob.
    ASSERT_TRUE(QTest::qWaitFor([] { return !g_DataSlot->HasJob(); }, 10000));
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(m_Identity.UidNew(), QStringLiteral("FFEE0001"));
    EXPECT_EQ(Requests().count(QStringLiteral("PROP => A:TWO?")), 1) << "never asked of the new module";
    EXPECT_FALSE(g_DataSlot->WaitingRequest());
}

// The slot records every state and whether any state arrived on a thread other than the
// application's.
TEST_F(ConnectionManagerTest, EveryChangeOfStateIsToldOnTheCreatingThreadInOrder)
{
    std::vector<TConnectionState> seen;
    bool elsewhere = false;
    // The connection ends with the test's locals; the finalization's own notifications come later.
    QObject receiver;
    QObject::connect(
        m_Manager->Notifier(), &TConnectionNotifier::stateChanged, &receiver, [&](TConnectionState _state) {
            elsewhere = elsewhere || QThread::currentThread() != QCoreApplication::instance()->thread();
            seen.push_back(_state);
        });
    Connect();
    ASSERT_TRUE(WaitConnected());
    // Connected: a second request is refused and changes nothing.
    EXPECT_FALSE(m_Manager->Connect(QString(), TConnectorConfig {}));
    m_Manager->Disconnect();
    ASSERT_TRUE(WaitIdle());
    // The states are waited for, since they may arrive after WaitIdle already holds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 5; }, 5000));
    EXPECT_EQ(seen,
        (std::vector<TConnectionState> {
            csConnecting, csIdentifying, csConnected, csDisconnecting, csDisconnected }));
    EXPECT_FALSE(elsewhere);
}

// In USB mode, a Connect asked while the goodbye runs is accepted and only starts after it. So
// REM:STOP=1 comes before the next type read.
TEST_F(ConnectionManagerTest, ConnectDuringADisconnectFollowsTheGoodbye)
{
    m_Manager->SetConnectionMode(cmUSB);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_Manager->ConnectionMode() == cmUSB && ConnectorCount() == 2; }, 5000));
    Connect();
    ASSERT_TRUE(WaitConnected());
    Link()->ClearRequests();
    m_Manager->Disconnect();
    // The disconnect lasts at least until its after-disconnect steps have run on this thread.
    ASSERT_TRUE(m_Manager->Disconnecting());
    EXPECT_TRUE(m_Manager->Connect(QString(), TConnectorConfig {}));
    EXPECT_TRUE(m_Manager->Disconnecting());
    ASSERT_TRUE(WaitConnected(2)) << ConnectionStateName(m_Manager->State()).toStdString() << "\n"
                                  << Requests().join(" | ").toStdString() << "\n"
                                  << m_Events.Texts().join(" | ").toStdString();
    const QStringList requests = Requests();
    const qsizetype goodbye = requests.indexOf(QStringLiteral("PROP => REM:STOP=1"));
    EXPECT_GE(goodbye, 0);
    // indexOf finds the first type read after the clear, which must follow the goodbye.
    EXPECT_LT(goodbye, requests.indexOf(QStringLiteral("PROP => Version:HW_Description?")));
}

TEST_F(ConnectionManagerTest, WithoutAPasswordNoOtherReplyGrantsALevel)
{
    // The identifier query's answer is the worker's last result when the level is decided: a
    // module whose identifier reads like a granted password must not be given any rights.
    m_Module.m_Uid = QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED");
    Connect();
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(m_Identity.UidNew(), QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED"));
    // The level stays 0 even though the UID's text looks like a grant.
    EXPECT_EQ(m_Identity.AdminPasswordLevel(), 0);
    EXPECT_FALSE(m_Events.Texts().contains(Tr(Texts::ReSuperAdminAllowed)));
}
