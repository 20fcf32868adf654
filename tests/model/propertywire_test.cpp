// The properties against a scripted module through the real data worker: the exact lines sent.
#include "propertiesfixture.h"

#include "common/localizedtexts.h"
#include "support/dataslotfixture.h"

#include <QRegularExpression>

namespace {

// A module with a CFG table; property writes are answered OK, or ERROR when refused.
struct TModuleScript
{
    // Each entry is sent back word for word as one line of a CFG page, and Rows.size() is the row
    // count the module reports.
    QStringList Rows; // "<index><group><{pairs}>"
    bool RefuseWrites = false;

    // The checks run in this order. The row-count query also starts with "CFG::", but it has "[*]"
    // where the page pattern needs "[+", so the two can't be mixed up. Example: with three rows,
    // "CFG::::[+0,5]::…" gets rows 0 to 2, each ending in CRLF. A request that matches no case
    // gets Error.
    std::vector<TScriptedChunk> operator()(const QString& _request) const
    {
        if (_request.startsWith(QStringLiteral("CFG::")) && _request.contains(QStringLiteral("__ROWCNT?")))
            return { TScriptedConnector::Ok(QStringLiteral("__ROWCNT=%1,__ROWMAX=100").arg(Rows.size())) };
        // Static, so the pattern is compiled only once. Capture 1 is the first row and capture 2
        // is the number of rows asked for.
        static const QRegularExpression page(QStringLiteral("^CFG::::\\[\\+(\\d+),(\\d+)\\]::"));
        const auto match = page.match(_request);
        if (match.hasMatch()) {
            const int start = match.captured(1).toInt();
            QString reply;
            // The loop stops at the end of Rows or after the count asked for, whichever comes
            // first. With start 0, count 5 and three rows it stops at 3.
            for (int i = start; i < Rows.size() && i < start + match.captured(2).toInt(); ++i)
                reply += Rows.at(i) + QStringLiteral("\r\n");
            return { TScriptedConnector::Ok(reply) };
        }
        // A write is answered OK only when it starts with "PROP => " and has an '='. When
        // RefuseWrites is set, every write falls through to Error.
        if (_request.startsWith(QStringLiteral("PROP => ")) && _request.contains(u'=') && !RefuseWrites)
            return { TScriptedConnector::Ok(QString()) };
        return { TScriptedConnector::Error() };
    }
};

// Each test gets a new harness, and its properties send through the fixture's own data slot and
// scripted connector.
class PropertiesOnWire : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        m_Harness = std::make_unique<PropertiesHarness>();
        // The harness must exist before the slot can be given to its properties.
        Props().SetDataSlot(m_Slot.get());
    }
    void TearDown() override
    {
        // Drain runs first, so that no queued job or its callback is still waiting when the
        // harness is destroyed.
        Drain();
        m_Harness.reset();
        DataSlotFixture::TearDown();
    }

    TModuleProperties& Props() { return m_Harness->m_Props; }
    TMemTable& Settings() { return *m_Harness->m_Settings; }
    int Status() { return SettingInt(Settings(), Settings::ReadWriteOperationStatus); }
    QVariant Value(const QString& _key) { return m_Harness->Value(_key); }

    // Every job queued so far has ended and its callback has run: the worker takes the next job
    // only after the previous callback returned.
    void Drain()
    {
        // The empty job only marks the end of the queue. Once the worker has taken it, every job
        // queued before it has finished.
        m_Slot->Submit(TJob());
        ASSERT_TRUE(WaitIdle());
    }

    std::unique_ptr<PropertiesHarness> m_Harness;
};

} // namespace

// The read and the write both go through the worker, so each test step waits for the status to
// change before it looks at the requests.
TEST_F(PropertiesOnWire, ReadThenWriteSendsTheSelectAndOnlyTheChangedProperty)
{
    TModuleScript module;
    module.Rows = { QStringLiteral("<0><IPC1:CFG><{LFQ^7200000~NAME^Main~PROTO^SIA IP~PORT^}>"),
        QStringLiteral("<1><GPRS:APN1><{APN^internet~PW^secret}>"),
        QStringLiteral("<2><SVER:INFO><{VMIN31^1}>") };
    m_Connector->SetResponder(module);

    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 1);
    ASSERT_TRUE(Props().ReadModuleProperties());
    EXPECT_EQ(Status(), 2);
    // The status is 2 as soon as ReadModuleProperties returns and becomes 3 only when the page
    // reply has been handled; the wait gives up after 10000 ms.
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status() == 3; }, 10000));
    EXPECT_EQ(m_Connector->Requests(),
        (QStringList { "CFG::::[*]::__ROWCNT?,__ROWMAX?\r\n", "CFG::::[+0,5]::{<__INDEXL()?><()?>}\r\n" }));
    // The single LFQ value in row 0 shows up as two properties, DISPLAY and ME, and the empty PORT
    // reads back as a null QVariant.
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")), 2.0);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.ME")), 4);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.PORT")), QVariant());
    EXPECT_EQ(Value(QStringLiteral("GPRS:APN1.APN")), QStringLiteral("internet"));
    EXPECT_EQ(Value(QStringLiteral("SVER:INFO.VMIN31")), 1);

    // Clearing the list means the check below sees only what the write sent.
    m_Connector->ClearRequests();
    // std::nullopt means the value was accepted.
    ASSERT_EQ(
        Props().SetPropertyValue(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Backup")), std::nullopt);
    // The write starts from status 5 and moves to 7 when it is done.
    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 5);
    ASSERT_EQ(Props().WriteModuleProperties(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status() == 7; }, 10000));
    // Three rows were read, but only NAME was changed, so only its line goes out.
    EXPECT_EQ(m_Connector->Requests(), QStringList { "PROP => IPC1:CFG.NAME=Backup\r\n" });

    // After the driver refreshed the base, a write with nothing changed sends nothing and still
    // moves the operation on.
    Props().InitModulePropertiesMirror();
    // After InitModulePropertiesMirror the mirror matches the current values, so nothing counts as
    // changed.
    m_Connector->ClearRequests();
    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 5);
    ASSERT_EQ(Props().WriteModuleProperties(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Status() == 7; }, 10000));
    EXPECT_EQ(m_Connector->RequestCount(), 0);
}

TEST_F(PropertiesOnWire, RefusedValueNeverReachesTheWire)
{
    m_Connector->SetResponder(TModuleScript());
    // As an import would bring it, past the editors.
    m_Harness->Set(QStringLiteral("IPC2:CFG.NAME"), QStringLiteral("Main'); PROP => REM:FRESET=1"));
    // The IPC2 name contains a quote, a semicolon and a second PROP command. The valid IPC1 name
    // next to it shows that one refused value stops the whole write, not just its own line.
    m_Harness->Set(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("fine"));
    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 5);
    const auto refused = Props().WriteModuleProperties();
    // The refusal text starts with the key of the refused property. The same text is shown as an
    // error message, and the status goes back to 0.
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(QStringLiteral("IPC2:CFG.NAME: "))) << refused->toStdString();
    EXPECT_EQ(Status(), 0);
    ASSERT_FALSE(m_Harness->m_Messages.empty());
    EXPECT_EQ(m_Harness->m_Messages.back(), std::make_pair(mtError, *refused));

    // A carriage return followed by another command after the stamp makes SyncTime refuse the
    // value.
    EXPECT_TRUE(Props().SyncTime(QStringLiteral("2024.03.05. 13:30:05\rREM:FRESET=1")).has_value());
    // Only the stamp's own form passes, its "|" included.
    EXPECT_TRUE(
        Props().SyncTime(QStringLiteral("YYYY.MM.DD. hh:mm:ss|2024.03.05. 13:30:05|X=1")).has_value());
    // FirmwareUpload refuses this value as well.
    EXPECT_TRUE(Props().FirmwareUpload(QStringLiteral("0A1B,2C")).has_value());
    // Drain makes sure any job these calls had queued has run, so a request count of zero means
    // nothing was sent.
    Drain();
    EXPECT_EQ(m_Connector->RequestCount(), 0);
}

// The write is refused only after its line was sent, so the status goes from 5 to 0 instead of to
// 7.
TEST_F(PropertiesOnWire, FailedWriteEndsTheOperation)
{
    TModuleScript module;
    module.RefuseWrites = true;
    m_Connector->SetResponder(module);
    m_Harness->Set(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Backup"));
    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 5);
    ASSERT_EQ(Props().WriteModuleProperties(), std::nullopt);
    Drain();
    EXPECT_EQ(Status(), 0);
    EXPECT_EQ(m_Connector->Requests(), QStringList { "PROP => IPC1:CFG.NAME=Backup\r\n" });
}

TEST_F(PropertiesOnWire, RestartResetsTheTablesOnlyWhenTheModuleTookIt)
{
    // The first pass has the module refuse and the second has it accept. Each pass sets up its own
    // responder, requests, resets, edited value and settings again.
    for (const bool refused : { true, false }) {
        TModuleScript module;
        module.RefuseWrites = refused;
        m_Connector->SetResponder(module);
        m_Connector->ClearRequests();
        m_Harness->m_Resets.clear();
        m_Harness->Set(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("edited"));
        SetSetting(Settings(), Settings::EnableWrite, true);
        SetSetting(Settings(), Settings::ReadWriteOperationStatus, 0);

        ASSERT_EQ(Props().RestartModule(), std::nullopt);
        Drain();
        // The same single line is sent in both passes. Only what happens after the answer differs.
        EXPECT_EQ(m_Connector->Requests(), QStringList { "PROP => IPState:SRTime=86395\r\n" });
        EXPECT_EQ(Status(), 0) << "a single command leaves the operation status alone";
        EXPECT_EQ(m_Slot->MessageType(), refused ? mtError : mtInformation);
        // The message type is cleared so the next pass checks only its own message.
        m_Slot->SetMessageType(mtNone);
        if (refused) {
            EXPECT_TRUE(m_Harness->m_Resets.empty());
            EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("edited"));
            EXPECT_EQ(SettingBool(Settings(), Settings::EnableWrite), true);
        } else {
            // One reset call with false was recorded. The edited value has gone and writing is
            // switched off again.
            EXPECT_EQ(m_Harness->m_Resets, std::vector<bool> { false }) << "without the followed events";
            EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QVariant());
            EXPECT_EQ(SettingBool(Settings(), Settings::EnableWrite), false);
        }
    }
}

TEST_F(PropertiesOnWire, SingleCommandsSendTheirLineAndLeaveTheOperationStatus)
{
    struct TCase
    {
        const char* Name;
        std::function<std::optional<QString>(TModuleProperties&)> Command;
        const char* Line;
    };
    // Each case gives a command and the one line it must send. The status, set to 0 below, must
    // stay at 0 after every case.
    const TCase cases[] = {
        { "test report", [](TModuleProperties& _p) { return _p.SendTestMessage(); },
            "PROP => EVP:TESTR=1\r\n" },
        { "alarm stop", [](TModuleProperties& _p) { return _p.StopAlarm(); }, "PROP => EVP:ASTOP=1\r\n" },
        { "time sync",
            [](TModuleProperties& _p) {
                // This passes because it is only the stamp's format, a "|" and the stamp itself.
                return _p.SyncTime(QStringLiteral("YYYY.MM.DD. hh:mm:ss|2024.03.05. 13:30:05"));
            },
            "PROP => DateTime:NowStr=YYYY.MM.DD. hh:mm:ss|2024.03.05. 13:30:05\r\n" },
        { "factory reset", [](TModuleProperties& _p) { return _p.FactoryResetModule(); },
            "PROP => REM:FRESET=1\r\n" },
    };
    m_Connector->SetResponder(TModuleScript());
    SetSetting(Settings(), Settings::ReadWriteOperationStatus, 0);
    for (const TCase& c : cases) {
        m_Connector->ClearRequests();
        ASSERT_EQ(c.Command(Props()), std::nullopt) << c.Name;
        Drain();
        EXPECT_EQ(m_Connector->Requests(), QStringList { QLatin1String(c.Line) }) << c.Name;
        EXPECT_EQ(Status(), 0) << c.Name;
    }
    // Commands the module accepts add no message.
    EXPECT_TRUE(m_Harness->m_Messages.empty());
    // Only the factory reset leaves this flag set.
    EXPECT_EQ(SettingBool(Settings(), Settings::OnFactoryReset), true);

    // A refused time synchronization is reported over the main window.
    TModuleScript refusing;
    refusing.RefuseWrites = true;
    m_Connector->SetResponder(refusing);
    // SyncTime still returns nullopt. The refusal comes back later through the worker and shows up
    // as an information message.
    ASSERT_EQ(Props().SyncTime(QStringLiteral("YYYY.MM.DD. hh:mm:ss|2024.03.05. 13:30:05")), std::nullopt);
    Drain();
    ASSERT_EQ(m_Harness->m_Messages.size(), 1u);
    EXPECT_EQ(m_Harness->m_Messages[0], std::make_pair(mtInformation, Tr(Texts::SyncTimeFailedFailed)));
}
