/*
 * Drives TInformationSlot by injecting raw bytes through a scripted connector on the slot's
 * channel, and collects what TInformationQueue emits through framesArrived. The fixture wires the
 * queue to the slot and starts the worker. It waits for the worker's channel before any test
 * injects, and tears down in reverse order. Each frame ends in '\x03' and is split at its first
 * colon into tag and information. The tag picks a kind regardless of case, and the queue batches
 * frames, dropping the oldest when full.
 */
#include "protocol/informationqueue.h"
#include "protocol/informationslot.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The information worker bound to a scripted module, its queue delivering on the test's thread.
class InformationSlotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Connector = TConnector::Make<TScriptedConnector>();
        m_Context.SetConnector(m_Connector);
        // The slot keeps pointers to the context and the queue; both are declared before m_Slot,
        // so they outlive it even without the explicit reset in TearDown.
        m_Slot = std::make_unique<TInformationSlot>(&m_Context, &m_Queue);
        QObject::connect(
            &m_Queue, &TInformationQueue::framesArrived, [this](const TInformationFrames& _frames) {
                ++m_Batches;
                m_Frames.append(_frames);
            });
        m_Slot->Start();
        // Bytes that come before the worker has bound its channel have nowhere to go.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Slot->Channel() != nullptr; }, 5000));
    }
    void TearDown() override
    {
        // The worker is stopped before it is destroyed, and only then is the connector taken out
        // of the context it may still be using.
        m_Slot->Stop();
        m_Slot.reset();
        m_Context.SetConnector(nullptr);
    }
    void Inject(const QByteArray& _bytes)
    {
        // Addresses the bytes to the slot's own channel index; the middle field is left empty.
        m_Connector->Inject({ _bytes, {}, TInformationSlot::c_ChannelIndex });
    }
    bool WaitFrames(int _count)
    {
        // qWaitFor keeps the event loop running, which is what lets queued framesArrived signals
        // reach the lambda; it is true once at least _count frames are in.
        return QTest::qWaitFor([&] { return m_Frames.size() >= _count; }, 10000);
    }

    TFakeConnectionContext m_Context;
    std::shared_ptr<TScriptedConnector> m_Connector;
    TInformationQueue m_Queue;
    std::unique_ptr<TInformationSlot> m_Slot;
    TInformationFrames m_Frames;
    int m_Batches = 0;
};

TEST_F(InformationSlotTest, FramesAreSplitIntoTagAndInformationAndSortedByTag)
{
    struct TCase
    {
        QByteArray Frame;
        QString Tag;
        QString Information;
        TInformationKind Kind;
    };
    const std::vector<TCase> cases = {
        { "STATE:{IN1=1}", "STATE", "{IN1=1}", ikStatus },
        { "state:{RE1=0}", "state", "{RE1=0}", ikStatus },
        { "DEBUG:(12)started", "DEBUG", "(12)started", ikDebug },
        { "Msg:hello", "Msg", "hello", ikDebug },
        { "GSMA:(17)AT+CSQ", "GSMA", "(17)AT+CSQ", ikDebug },
        { "gsmb:+CSQ: 21,0", "gsmb", "+CSQ: 21,0", ikDebug },
        { "DBEV:EVQM:12:ADD", "DBEV", "EVQM:12:ADD", ikEvent },
        { "USER:someone logged in", "USER", "someone logged in", ikLog },
        { "OTHER:x", "OTHER", "x", ikNone },
        { "no colon at all", "", "no colon at all", ikNone },
        { "DEBUG:", "DEBUG", "", ikDebug },
    };
    QByteArray bytes;
    // All frames go into one chunk, so the slot must split them at each '\x03' itself.
    for (const TCase& entry : cases)
        bytes += entry.Frame + '\x03';
    Inject(bytes);
    ASSERT_TRUE(WaitFrames(int(cases.size())));
    // WaitFrames only checks for at least this many frames, so this line rules out extra frames.
    ASSERT_EQ(m_Frames.size(), qsizetype(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Frame.constData());
        EXPECT_EQ(m_Frames[qsizetype(i)].Tag, cases[i].Tag);
        EXPECT_EQ(m_Frames[qsizetype(i)].Information, cases[i].Information);
        EXPECT_EQ(m_Frames[qsizetype(i)].Kind, cases[i].Kind);
        EXPECT_TRUE(m_Frames[qsizetype(i)].Arrived.isValid());
    }
}

TEST_F(InformationSlotTest, ABurstOfAThousandFramesArrivesWholeInOrderAndInBatches)
{
    QByteArray burst;
    for (int i = 0; i < 1000; ++i)
        burst += QStringLiteral("DEBUG:(%1)line").arg(i).toUtf8() + '\x03';
    // The transport hands the burst over in pieces that cut frames in two.
    for (qsizetype offset = 0; offset < burst.size(); offset += 997)
        Inject(burst.mid(offset, 997));
    ASSERT_TRUE(WaitFrames(1000));
    ASSERT_EQ(m_Frames.size(), 1000);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(m_Frames[i].Information, QStringLiteral("(%1)line").arg(i));
    // Fewer emissions than frames shows that the queue coalesces frames into batches.
    EXPECT_LT(m_Batches, 1000);
    EXPECT_EQ(m_Queue.DroppedCount(), 0u);
}

TEST(InformationQueue, AFullQueueDropsTheOldestAndDeliversTheRestAsOneBatch)
{
    // Capacity 10. The 25 pushes happen with no event loop running, so nothing is delivered in
    // between: frames 0 to 14 are dropped and 15 to 24 stay.
    TInformationQueue queue(10);
    TInformationFrames delivered;
    int batches = 0;
    QObject::connect(&queue, &TInformationQueue::framesArrived, [&](const TInformationFrames& _frames) {
        ++batches;
        delivered.append(_frames);
    });
    for (int i = 0; i < 25; ++i)
        queue.Push(SplitInformationFrame(QStringLiteral("DEBUG:%1").arg(i), QDateTime::currentDateTime()));
    EXPECT_EQ(queue.PendingCount(), 10u);
    EXPECT_EQ(queue.DroppedCount(), 15u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delivered.isEmpty(); }, 5000));
    // Gives a second emission time to happen, so that exactly one batch can be asserted.
    QTest::qWait(20);
    EXPECT_EQ(batches, 1);
    ASSERT_EQ(delivered.size(), 10);
    EXPECT_EQ(delivered.first().Information, QStringLiteral("15"));
    EXPECT_EQ(delivered.last().Information, QStringLiteral("24"));
}

} // namespace
