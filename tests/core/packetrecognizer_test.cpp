/*
 * Checks a packet recognizer that is fed one byte at a time. Feed drives it over a byte string and
 * keeps the count of hits and the last one. A golden packet built by BuildPacket must be found on
 * its final byte, behind noise. A packet with one changed byte, or with an overlong length even
 * when sealed with a matching CRC, must give no hit.
 */
#include "core/packetrecognizer.h"

#include <gtest/gtest.h>

namespace {

struct TFeedResult
{
    int Hits = 0;
    int HitAt = -1;
    uint16_t Index = 0;
    QByteArray Payload;
};

// Each byte gets a fresh index and payload, so a miss never carries over a previous hit's values.
// HitAt ends as the position of the last hit in _bytes.
TFeedResult Feed(TPacketRecognizer& _recognizer, const QByteArray& _bytes)
{
    TFeedResult result;
    for (int i = 0; i < _bytes.size(); ++i) {
        uint16_t index = 0;
        QByteArray payload;
        if (_recognizer.CheckIncomingData(uint8_t(_bytes.at(i)), index, payload)) {
            ++result.Hits;
            result.HitAt = i;
            result.Index = index;
            result.Payload = payload;
        }
    }
    return result;
}

TEST(PacketRecognizer, GoldenPacketIsRecognisedOnItsLastByte)
{
    // 55 AA, sequence 1, length 3, channel 6, "abc", zero fill, CRC low first.
    const QByteArray packet = TPacketRecognizer::BuildPacket(1, 6, "abc");
    ASSERT_EQ(packet.size(), 24);
    EXPECT_EQ(packet.left(9).toHex(), QByteArray("55aa01030600616263"));
    TPacketRecognizer recognizer;
    const TFeedResult result = Feed(recognizer, QByteArray("\x01\x02garbage") + packet);
    EXPECT_EQ(result.Hits, 1);
    // The prefix is 2 + 7 = 9 bytes, and the packet's last byte is at offset 23 of its 24.
    EXPECT_EQ(result.HitAt, 9 + 23);
    EXPECT_EQ(result.Index, 6);
    EXPECT_EQ(result.Payload, QByteArray("abc")); // without its zero fill
}

TEST(PacketRecognizer, RefusesBadCrcAndOverlongLength)
{
    QByteArray corrupted = TPacketRecognizer::BuildPacket(1, 10, "status");
    // Byte 8 lies in the payload, so the stored CRC no longer matches.
    corrupted[8] = 'X';
    TPacketRecognizer recognizer;
    EXPECT_EQ(Feed(recognizer, corrupted).Hits, 0);

    // Length 17 with a correct CRC is still no packet.
    QByteArray overlong = TPacketRecognizer::BuildPacket(1, 6, QByteArray(16, 'a'));
    overlong[3] = char(17);
    overlong.chop(2);
    // Re-seal with the CRC of the altered header.
    overlong = overlong.left(22);
    // The CRC runs over all 22 bytes, preamble included. Each byte goes into the high byte from a
    // zero start, then eight steps apply polynomial 0x1021, and the result is appended low byte
    // first.
    const QByteArray sealed = [&] {
        QByteArray p = overlong;
        uint16_t crc = 0;
        for (char c : p) {
            crc ^= uint16_t(uint8_t(c) << 8);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
        }
        p.append(char(crc & 0xFF));
        p.append(char(crc >> 8));
        return p;
    }();
    EXPECT_EQ(Feed(recognizer, sealed).Hits, 0);
}

} // namespace
