/*
 * Tests TChannel, which takes chunks from a connector tagged with a channel index, keeps only
 * those for its own index, cuts them into frames by its split mode and hands them out through
 * Read, oldest first. Write drops whatever input is pending and then passes the request to the
 * connector. The buffer holds at most c_BufferCapacity bytes and keeps the newest ones.
 * WaitForInput blocks until input arrives or Wake is called, and concurrent producers, clearers
 * and a reader must never merge two replies into one frame.
 */
#include "core/channel.h"
#include "support/scriptedconnector.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Calls Read until it returns false, so the list is in arrival order and the channel is left with
// no finished frame.
QStringList ReadAll(TChannel& _channel)
{
    QStringList frames;
    QString frame;
    while (_channel.Read(frame))
        frames.append(frame);
    return frames;
}

TEST(Channel, KeepsOnlyItsOwnIndexAndReadsOldestFirst)
{
    TChannel channel(6, smData, nullptr);
    // Index 10 is not this channel's 6, so the chunk must be ignored; if it got through, "other"
    // would come first in the result.
    channel.GetDataFromConnector(10, "other\r\nOK\r\n");
    channel.GetDataFromConnector(6, "abc\r\nOK\r\ndef\r\nOK\r\n");
    EXPECT_EQ(ReadAll(channel), (QStringList { "abc", "def" }));
}

TEST(Channel, WriteDiscardsWhatArrivedBeforeAndReachesTheConnector)
{
    auto connector = TConnector::Make<TScriptedConnector>();
    TChannel channel(6, smData, connector);
    // "partial" has no terminator yet and stays pending; Write must drop it along with the
    // finished "late" frame.
    channel.GetDataFromConnector(6, "late\r\nOK\r\npartial");
    channel.Write(QStringLiteral("PROP => ID:UID?\r\n"));
    EXPECT_TRUE(ReadAll(channel).isEmpty());
    EXPECT_EQ(connector->Requests(), QStringList { "PROP => ID:UID?\r\n" });
}

TEST(Channel, OverflowKeepsTheNewestBytes)
{
    TChannel channel(6, smData, nullptr);
    // Fills the buffer to four bytes short of capacity, so the next 8-byte chunk overflows it by
    // four; old x bytes are dropped and the frame with the new tail must still come out whole.
    channel.GetDataFromConnector(6, QByteArray(TChannel::c_BufferCapacity - 4, 'x'));
    channel.GetDataFromConnector(6, "ab\r\nOK\r\n");
    const QStringList frames = ReadAll(channel);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_TRUE(frames.at(0).endsWith(QStringLiteral("xab")));
    EXPECT_LE(frames.at(0).size(), TChannel::c_BufferCapacity);
}

TEST(Channel, EndlessStreamWithoutTerminatorStaysBounded)
{
    TChannel channel(10, smInformation, nullptr);
    // Forty 4096-byte chunks with no ETX in information mode: no Read may succeed, and the buffer
    // must stay within its capacity.
    for (int i = 0; i < 40; ++i) {
        channel.GetDataFromConnector(10, QByteArray(4096, 'y'));
        QString frame;
        EXPECT_FALSE(channel.Read(frame));
    }
    // A frame that follows is still cut cleanly.
    channel.GetDataFromConnector(10, "\x03ok\x03");
    const QStringList frames = ReadAll(channel);
    ASSERT_FALSE(frames.isEmpty());
    // Only the last frame is checked, because the kept tail of y bytes before the first ETX may
    // come out as a frame of its own.
    EXPECT_EQ(frames.last(), QStringLiteral("ok"));
}

TEST(Channel, WaitWakesOnArrivalAndOnWake)
{
    TChannel channel(6, smData, nullptr);
    // With a 30 second deadline, both waits below can end early only through arrival or Wake.
    const auto far = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel.GetDataFromConnector(6, "x\r\nOK\r\n");
    });
    EXPECT_TRUE(channel.WaitForInput(far));
    writer.join();
    QString frame;
    EXPECT_TRUE(channel.Read(frame));

    std::thread waker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        channel.Wake();
    });
    // No input comes this time, so only Wake can end the wait, and it must return false.
    EXPECT_FALSE(channel.WaitForInput(far));
    waker.join();
}

TEST(Channel, ConcurrentWritersReaderAndClearStaySound)
{
    TChannel channel(6, smData, nullptr);
    std::atomic<bool> stop { false };
    std::thread producer([&] {
        while (!stop.load())
            channel.GetDataFromConnector(6, "k=v\r\nOK\r\n");
    });
    std::thread clearer([&] {
        while (!stop.load())
            channel.ClearOutBuffer();
    });
    for (int i = 0; i < 2000; ++i) {
        QString frame;
        // Clearing may cut a reply, never mix two into one.
        if (channel.Read(frame)) {
            // A frame containing "OK" would mean the terminator of one reply ended up inside
            // another.
            EXPECT_FALSE(frame.contains(QStringLiteral("OK")));
        }
    }
    stop.store(true);
    producer.join();
    clearer.join();
    // After Terminate, Read is expected to return false, whatever the producer left pending.
    channel.Terminate();
    QString frame;
    EXPECT_FALSE(channel.Read(frame));
}

} // namespace
