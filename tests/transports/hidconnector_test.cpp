// The USB connector against fake devices that answer as the module does.
#include "core/connectioncontext.h"
#include "core/slot.h"
#include "sim/fakehidcontrol.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"
#include "transports/usb/hidconnector.h"
#include "transports/usb/hidreport.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;
// Upper bound for every wait on the connector or on a channel.
constexpr int c_WaitMs = 5000;

// A worker's channel without the worker: the test reads its frames itself.
class TListeningSlot : public TSlot
{
public:
    TListeningSlot(uint16_t _index, TSplitMode _mode, const TConnectionContext* _context)
        : TSlot(_index, _mode, _context)
    { }
    // Opens up the protected BindChannel. It is called after the connector is set in the context,
    // and again after a re-plug.
    void Bind() { BindChannel(); }
    // The next frame within the wait; empty when none came.
    QString Next(int _waitMs = c_WaitMs)
    {
        // One deadline covers the whole call, so a wakeup without a frame does not restart the
        // waiting time.
        const auto deadline = TClock::now() + std::chrono::milliseconds(_waitMs);
        QString frame;
        // When the deadline passes or WaitForInput gives up, one last Read runs, so a frame that
        // arrives right at the deadline is still returned.
        while (!Channel()->Read(frame)) {
            if (TClock::now() >= deadline || !Channel()->WaitForInput(deadline))
                return Channel()->Read(frame) ? frame : QString();
        }
        return frame;
    }

protected:
    // Nothing runs this slot. Frames are pulled only through Next.
    void Execute() override { }
};

// Uses EXPECT because Google Test's ASSERT cannot be used in a function that returns a value. On a
// failed load the state is returned anyway.
TModuleState Scenario()
{
    TModuleState state;
    QString error;
    EXPECT_TRUE(state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
        << error.toStdString();
    return state;
}

class HIDConnectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The device is on the bus from the start. The connector is created only in Connect, so a
        // test can set faults or add devices first.
        m_Module = std::make_shared<TSimulatedModule>(Scenario());
        m_Device = std::make_shared<TFakeHIDDevice>(m_Module, QStringLiteral("/dev/fake-hidraw0"));
        m_Bus->Add(m_Device);
    }
    void TearDown() override
    {
        // The context gives up the connector before the fixture's own pointer is reset, the same
        // order SilentDeviceLetsTheConnectorGoPromptly uses.
        m_Context.SetConnector(nullptr);
        m_Connector.reset();
    }

    void Connect()
    {
        // A new connector is made for each Connect, over a fake control that scans the shared bus.
        m_Connector = TConnector::Make<THIDConnector>(std::make_unique<TFakeHIDControl>(m_Bus));
        m_Context.SetConnector(m_Connector);
        // Both channels are bound after the connector is in the context and before Open starts it.
        m_Data.Bind();
        m_Information.Bind();
        m_Connector->Open(TConnectorConfig());
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetIsConnected(); }, c_WaitMs));
    }
    QString Ask(const QString& _request)
    {
        // Adds CRLF to the request and returns the first frame from the data channel, or an empty
        // string on timeout.
        m_Data.Channel()->Write(_request + QStringLiteral("\r\n"));
        return m_Data.Next();
    }

    // Kept as a shared pointer, so a second fake device can be backed by the same module.
    std::shared_ptr<TSimulatedModule> m_Module;
    std::shared_ptr<TFakeHIDBus> m_Bus = std::make_shared<TFakeHIDBus>();
    std::shared_ptr<TFakeHIDDevice> m_Device;
    TFakeConnectionContext m_Context;
    // The slot indices 6 and 10 are the channel numbers that the tests pass to Write and to
    // Encode.
    TListeningSlot m_Data { 6, smData, &m_Context };
    TListeningSlot m_Information { 10, smInformation, &m_Context };
    std::shared_ptr<THIDConnector> m_Connector;
};

const QString c_UidRequest = QStringLiteral("PROP => ID:UID?");
const QString c_Uid = QStringLiteral("ID:UID=VD3A5C0017E2");

} // namespace

TEST_F(HIDConnectorTest, ReadsAPropertyThroughEveryKindOfReportSplit)
{
    Connect();
    EXPECT_EQ(Ask(c_UidRequest), c_Uid);
    EXPECT_EQ(m_Connector->DeviceInfo().SymLink, QStringLiteral("/dev/fake-hidraw0"));
    // Report sizes from one byte up to 60, the most a report may announce (61 is refused in
    // hidreport_test), so packets get split at every kind of place.
    for (int perReport : { 1, 7, 23, 25, 60 }) {
        TFakeHIDFaults faults;
        faults.BytesPerReport = perReport;
        m_Device->SetFaults(faults);
        EXPECT_EQ(Ask(QStringLiteral("PROP => Version:HW_Description?")),
            QStringLiteral("Version:HW_Description=Veridan IP_PRO*#3"))
            << perReport;
    }
    // Every report the tool sent has the module's layout, packets numbered on across writes.
    TPacketRecognizer recognizer;
    QList<int> sequences;
    for (const THIDBuffer& report : m_Device->ReceivedReports()) {
        // Each report the tool sent must start with 0x01.
        ASSERT_EQ(report[0], 0x01);
        for (const char byte : HIDReport::PacketBytes(report).value_or(QByteArray())) {
            uint16_t index = 0;
            QByteArray payload;
            // One recognizer runs over the whole stream, so packets that cross reports are still
            // completed. True means one packet ended.
            if (recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                sequences << index;
        }
    }
    // A packet carries at most 16 payload bytes. The 17-byte UID request takes 2 packets, and each
    // 33-byte Version request takes 3 (16+16+1). Five of those give 2 + 15 = 17.
    EXPECT_EQ(sequences.size(), 2 + 5 * 3);
}

TEST_F(HIDConnectorTest, BothChannelsInterleavedReachTheirOwnWorker)
{
    Connect();
    // Information frames end with ETX.
    m_Device->SendInformation("EV:1:INPUT_1\x03", true);
    EXPECT_EQ(Ask(c_UidRequest), c_Uid);
    // The information frame arrives without its ETX.
    EXPECT_EQ(m_Information.Next(), QStringLiteral("EV:1:INPUT_1"));
    // Neither channel saw the other's bytes.
    EXPECT_EQ(m_Data.Next(200), QString());
    EXPECT_EQ(m_Information.Next(200), QString());
}

TEST_F(HIDConnectorTest, ReportsTheModuleWouldNotSendAreDroppedNotTheLink)
{
    Connect();
    struct Case
    {
        const char* name;
        TFakeHIDFaults faults;
    };
    TFakeHIDFaults badMarker;
    badMarker.BadMarkerBeforeReply = true;
    TFakeHIDFaults oversized;
    oversized.OversizedBeforeReply = true;
    // Each decoy report is sent just before the real reply. The reply must still read as the true
    // UID.
    for (const Case& c : { Case { "bad first byte", badMarker }, Case { "n > 60", oversized } }) {
        m_Device->SetFaults(c.faults);
        // The decoy's packet would read "DECOY" if it were taken.
        EXPECT_EQ(Ask(c_UidRequest), c_Uid) << c.name;
        EXPECT_TRUE(m_Connector->GetIsConnected()) << c.name;
    }
    // A packet with a bad CRC is lost, the rest of the reply still arrives,
    // and the link stays up.
    TFakeHIDFaults corrupt;
    corrupt.CorruptNextReply = true;
    m_Device->SetFaults(corrupt);
    m_Data.Channel()->Write(c_UidRequest + QStringLiteral("\r\n"));
    // The corrupted first packet ("ID:UID=VD3A5C001") is lost. The second packet still yields the
    // frame "7E2".
    EXPECT_EQ(m_Data.Next(), QStringLiteral("7E2"));
    EXPECT_TRUE(m_Connector->GetIsConnected());
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
    // A later request on the same link still gets its own answer.
    EXPECT_TRUE(Ask(QStringLiteral("PROP => IPC1:CFG.LFQ?")).endsWith(QStringLiteral("IPC1:CFG.LFQ=60000")));
}

TEST_F(HIDConnectorTest, UnplugIsReportedOnceAndARePlugIsFoundAgain)
{
    Connect();
    std::atomic<int> notices { 0 };
    // The observer is called on the connector's thread, so the counter is atomic.
    m_Connector->SetStateObserver([&notices] { ++notices; });
    m_Device->Unplug();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Connector->GetIsConnected(); }, c_WaitMs));
    EXPECT_TRUE(m_Connector->LinkFailed());
    // The failure flag reads true once and then false, so a second query right after the first
    // sees it cleared.
    EXPECT_TRUE(m_Connector->GetConnectionFailed());
    EXPECT_FALSE(m_Connector->GetConnectionFailed());
    // The observer hears of the loss on the connector's thread, maybe just after the flag fell.
    EXPECT_TRUE(QTest::qWaitFor([&notices] { return notices.load() >= 1; }, c_WaitMs));
    // While the device is away the connector scans once a second, not more.
    const int scansBefore = m_Bus->ScanCount();
    QTest::qWait(1500);
    // At most two new scans in 1.5 s fits scanning once a second, with one scan of slack.
    EXPECT_LE(m_Bus->ScanCount() - scansBefore, 2);
    EXPECT_FALSE(m_Connector->GetIsConnected());

    m_Device->Plug();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetIsConnected(); }, c_WaitMs));
    // The data slot is bound again to the new link before asking.
    m_Data.Bind();
    EXPECT_EQ(Ask(c_UidRequest), c_Uid);
    // Cleared because the observer captures a local that is about to go out of scope.
    m_Connector->SetStateObserver(nullptr);
}

TEST_F(HIDConnectorTest, TheFirstOfTwoDevicesIsUsed)
{
    auto second = std::make_shared<TFakeHIDDevice>(m_Module, QStringLiteral("/dev/fake-hidraw1"));
    m_Bus->Add(second);
    Connect();
    EXPECT_EQ(Ask(c_UidRequest), c_Uid);
    EXPECT_EQ(m_Connector->DeviceInfo().SymLink, QStringLiteral("/dev/fake-hidraw0"));
    // The second device received nothing while the first one was serving.
    EXPECT_TRUE(second->ReceivedReports().isEmpty());
    // With the first one gone the other serves.
    m_Device->Unplug();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Connector->GetIsConnected(); }, c_WaitMs));
    // Reads and so clears the failure flag, as the previous test shows it does, before waiting for
    // the link to come back.
    m_Connector->GetConnectionFailed();
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->GetIsConnected(); }, c_WaitMs));
    EXPECT_EQ(m_Connector->DeviceInfo().SymLink, QStringLiteral("/dev/fake-hidraw1"));
}

TEST_F(HIDConnectorTest, ConcurrentWritesKeepTheirPacketsTogether)
{
    Connect();
    TFakeHIDFaults silent;
    silent.Silent = true;
    // A silent device sends no replies, so only the reports the tool sent are checked.
    m_Device->SetFaults(silent);
    // Long lines of four packets each, on two channels from four threads.
    std::vector<std::thread> writers;
    // Even-numbered threads write on channel 6 and odd-numbered ones on channel 10, 25 lines each.
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([this, t] {
            for (int i = 0; i < 25; ++i)
                m_Connector->Write(uint16_t(t % 2 ? 10 : 6),
                    QStringLiteral("PROP => W%1:%2=%3\r\n")
                        .arg(t)
                        .arg(i, 3, 10, QLatin1Char('0'))
                        .arg(QString(40, u'v'))
                        .toUtf8());
        });
    }
    for (std::thread& w : writers)
        w.join();
    // Four threads times 25 lines gives 100 requests.
    EXPECT_EQ(m_Device->RequestCount(), 100);
    // Sequence numbers run without a gap or repeat across all writes.
    QByteArray stream;
    for (const THIDBuffer& report : m_Device->ReceivedReports())
        stream += HIDReport::PacketBytes(report).value_or(QByteArray());
    int expected = 1;
    int packets = 0;
    // Packets are 24 bytes long and the sequence number sits at offset 2 of each, as the hidreport
    // tests show.
    for (qsizetype at = 0; at + 2 < stream.size(); at += 24) {
        EXPECT_EQ(uint8_t(stream[at + 2]), expected);
        // NextSequence wraps past 254 back to 1, so the expected number follows the same rule the
        // encoder uses.
        expected = HIDReport::NextSequence(uint8_t(expected));
        ++packets;
    }
    // 100 lines of four packets each.
    EXPECT_EQ(packets, 100 * 4);
}

TEST_F(HIDConnectorTest, SilentDeviceLetsTheConnectorGoPromptly)
{
    Connect();
    TFakeHIDFaults silent;
    silent.Silent = true;
    m_Device->SetFaults(silent);
    m_Data.Channel()->Write(c_UidRequest + QStringLiteral("\r\n"));
    const auto start = TClock::now();
    m_Context.SetConnector(nullptr);
    m_Connector.reset();
    // Destroying the connector with a request left unanswered must take less than the read bound
    // plus one second.
    EXPECT_LT(TClock::now() - start, std::chrono::milliseconds(THIDConnector::c_ReadBoundMs + 1000));
}

TEST_F(HIDConnectorTest, ADeviceThisUserMayNotOpenNamesTheRule)
{
    TFakeHIDFaults denied;
    denied.PermissionDenied = true;
    m_Device->SetFaults(denied);
    // The Connect helper is not used because this link never comes up.
    m_Connector = TConnector::Make<THIDConnector>(std::make_unique<TFakeHIDControl>(m_Bus));
    m_Connector->Open(TConnectorConfig());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Connector->GetLinkError().isEmpty(); }, c_WaitMs));
    EXPECT_FALSE(m_Connector->GetIsConnected());
    // The link error must name both the rules file and the device's path.
    EXPECT_TRUE(m_Connector->GetLinkError().contains(QStringLiteral("70-veridan-remoter.rules")));
    EXPECT_TRUE(m_Connector->GetLinkError().contains(QStringLiteral("/dev/fake-hidraw0")));
}

TEST_F(HIDConnectorTest, NoDeviceCostsOneScanASecond)
{
    m_Device->Unplug();
    m_Connector = TConnector::Make<THIDConnector>(std::make_unique<TFakeHIDControl>(m_Bus));
    m_Connector->Open(TConnectorConfig());
    // About 2.1 s must give 2 to 4 scans. The lower bound shows scanning goes on, and the upper
    // bound allows for the once-a-second pace plus slack.
    QTest::qWait(2100);
    EXPECT_FALSE(m_Connector->GetIsConnected());
    EXPECT_GE(m_Bus->ScanCount(), 2);
    EXPECT_LE(m_Bus->ScanCount(), 4);
    // No device present is not a link error.
    EXPECT_TRUE(m_Connector->GetLinkError().isEmpty());
}
