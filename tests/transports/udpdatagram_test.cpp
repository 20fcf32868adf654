/*
 * Checks the byte layout of the UDP link's datagrams against fixed frames and round trips. Control
 * frames are built from 16-byte keys; data frames from a payload, the link key and noise bytes,
 * and ParseData reads them back with the same key. Noise makes data frames reproducible, and
 * DataAround lets a test write the plaintext header itself to hand ParseData lengths that
 * BuildData never produces.
 */
#include "common/aes.h"
#include "support/qtprinters.h"
#include "transports/udp/udpdatagram.h"
#include "transports/udp/udprandom.h"

#include <gtest/gtest.h>

namespace {

// Frames checked against the OpenSSL command line (aes-128-cbc, zero vector, no padding).
const QByteArray c_ToolKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray c_LinkKey = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");

// Fixed noise, two outer and two inner bytes, so a data frame's bytes are the same on every run.
UdpDatagram::TDataNoise Noise(uint8_t _outer0, uint8_t _outer1, uint8_t _inner0, uint8_t _inner1)
{
    UdpDatagram::TDataNoise noise;
    noise.Outer[0] = _outer0;
    noise.Outer[1] = _outer1;
    noise.Inner[0] = _inner0;
    noise.Inner[1] = _inner1;
    return noise;
}

// A data datagram around a plaintext the test writes by hand.
QByteArray DataAround(const QByteArray& _plaintext)
{
    // Enciphers the plaintext with the link key behind two fixed outer bytes, bypassing BuildData
    // so the length field can be wrong on purpose.
    return QByteArray::fromHex("0506") + AesEncryptCbc(_plaintext, c_LinkKey);
}

TEST(UdpDatagram, ControlFramesAreGolden)
{
    EXPECT_EQ(UdpDatagram::BuildAuthenticationRequest(c_ToolKey).toHex(), "0100" + c_ToolKey.toHex());
    // The reply has the request's header, but its 16 bytes are not the link key itself;
    // ParseAuthenticationReply recovers the link key from them with the tool key.
    const QByteArray reply = UdpDatagram::BuildAuthenticationReply(c_LinkKey, c_ToolKey);
    EXPECT_EQ(reply.toHex(), "01001ab729bb895c3bbacad01c3bdd830dc1");
    EXPECT_EQ(UdpDatagram::BuildDisconnectNotice(c_LinkKey).toHex(), "0200" + c_LinkKey.toHex());

    EXPECT_EQ(UdpDatagram::ParseAuthenticationRequest(UdpDatagram::BuildAuthenticationRequest(c_ToolKey)),
        c_ToolKey);
    EXPECT_EQ(UdpDatagram::ParseAuthenticationReply(reply, c_ToolKey), c_LinkKey);
    // Recognition checks both header bytes and the total length: a notice header is no
    // authentication, a changed second byte is no notice, one extra byte spoils the frame.
    EXPECT_TRUE(UdpDatagram::IsDisconnectNotice(QByteArray::fromHex("0200") + c_ToolKey));
    EXPECT_FALSE(UdpDatagram::IsAuthentication(QByteArray::fromHex("0200") + c_ToolKey));
    EXPECT_FALSE(UdpDatagram::IsDisconnectNotice(QByteArray::fromHex("0201") + c_ToolKey));
    EXPECT_FALSE(UdpDatagram::IsAuthentication(QByteArray::fromHex("0100") + c_ToolKey + "x"));
    // Keys of another size make nothing.
    EXPECT_TRUE(UdpDatagram::BuildAuthenticationRequest(c_ToolKey.left(15)).isEmpty());
    EXPECT_TRUE(UdpDatagram::BuildAuthenticationReply(c_LinkKey.left(15), c_ToolKey).isEmpty());
}

TEST(UdpDatagram, DataFramesAreGoldenAndRoundTrip)
{
    struct TCase
    {
        QByteArray Payload;
        UdpDatagram::TDataNoise Noise;
        QByteArray Hex;
    };
    const TCase cases[] = {
        // 4 + 17 bytes padded to two blocks.
        { "PROP => ID:UID?\r\n", Noise(0x05, 0xFE, 0x00, 0xFE),
            "05fecac36d7dba4b80190691ec04d691fe149329305faa954af70b1c9848a6512cde" },
        // 4 + 12 bytes fill one block exactly: no padding block.
        { "PROP => X?\r\n", Noise(0x80, 0x81, 0x07, 0x09), "80819d0adb6dfe78c06ad41d3f93238e1a66" },
    };
    for (const TCase& c : cases) {
        const QByteArray datagram = UdpDatagram::BuildData(c.Payload, c_LinkKey, c.Noise);
        EXPECT_EQ(datagram.toHex(), c.Hex) << c.Payload.constData();
        EXPECT_EQ(UdpDatagram::ParseData(datagram, c_LinkKey), c.Payload);
    }
    // The plaintext opens with the two inner noise bytes, then the payload length low byte first
    // (12), then the payload; the outer bytes are not in it.
    EXPECT_EQ(UdpDatagram::DataPlaintext("PROP => X?\r\n", Noise(0, 0, 7, 9)).toHex(),
        "07090c0050524f50203d3e20583f0d0a");
}

TEST(UdpDatagram, SizesFollowThePayload)
{
    const UdpDatagram::TDataNoise noise = UdpRandomDataNoise();
    // 4 + 200 = 204, padded to 208.
    EXPECT_EQ(UdpDatagram::BuildData(QByteArray(200, 'a'), c_LinkKey, noise).size(), 2 + 208);
    // An empty payload still takes one block: 4 header bytes padded to 16, plus two outer bytes.
    EXPECT_EQ(UdpDatagram::BuildData(QByteArray(), c_LinkKey, noise).size(), 2 + 16);
    const QByteArray largest(UdpDatagram::c_MaxPayloadSize, 'b');
    const QByteArray datagram = UdpDatagram::BuildData(largest, c_LinkKey, noise);
    // The largest payload pads to 65504 bytes, 4094 blocks, plus two outer bytes; one byte more
    // gives an empty result.
    EXPECT_EQ(datagram.size(), 65506);
    EXPECT_EQ(UdpDatagram::ParseData(datagram, c_LinkKey), largest);
    EXPECT_TRUE(UdpDatagram::BuildData(largest + 'c', c_LinkKey, noise).isEmpty());

    // Valid sizes are two outer bytes plus a non-zero number of whole 16-byte blocks: 18, 34 and
    // 210 qualify.
    for (const qsizetype size : { 0, 1, 16, 17, 19, 33 })
        EXPECT_FALSE(UdpDatagram::HasProtocolSize(size)) << size;
    for (const qsizetype size : { 18, 34, 210 })
        EXPECT_TRUE(UdpDatagram::HasProtocolSize(size)) << size;
}

TEST(UdpDatagram, AnnouncedLengthBeyondTheDataIsRejected)
{
    // One block: 4 header bytes leave room for at most 12 payload bytes.
    const QByteArray fits = QByteArray::fromHex("00000c00") + QByteArray(12, 'z');
    EXPECT_EQ(UdpDatagram::ParseData(DataAround(fits), c_LinkKey), QByteArray(12, 'z'));
    QByteArray tooLong = fits;
    tooLong[2] = 13;
    EXPECT_FALSE(UdpDatagram::ParseData(DataAround(tooLong), c_LinkKey));
    // The high byte counts too.
    tooLong[2] = 0;
    // Low byte 0 and high byte 1 announce 256 bytes, far past the 12 present.
    tooLong[3] = 1;
    EXPECT_FALSE(UdpDatagram::ParseData(DataAround(tooLong), c_LinkKey));
    // Wrong sizes never reach the cipher.
    EXPECT_FALSE(UdpDatagram::ParseData(DataAround(fits) + "x", c_LinkKey));
    EXPECT_FALSE(UdpDatagram::ParseData(QByteArray::fromHex("0506"), c_LinkKey));
}

TEST(UdpDatagram, RandomBytesStayInTheirRange)
{
    // With 254 as the upper bound, 0xFF must not appear in 4096 draws.
    const QByteArray key = UdpRandomBytes(4096, 0, 254);
    EXPECT_FALSE(key.contains(char(0xFF)));
    for (int i = 0; i < 200; ++i) {
        const UdpDatagram::TDataNoise noise = UdpRandomDataNoise();
        // Outer noise bytes are at least 5 and inner ones at most 254, over 200 draws.
        for (const uint8_t byte : noise.Outer)
            ASSERT_GE(byte, 5);
        for (const uint8_t byte : noise.Inner)
            ASSERT_LE(byte, 254);
    }
    // Fresh keys differ (a fixed or repeating source would not).
    EXPECT_NE(UdpRandomBytes(16, 0, 254), UdpRandomBytes(16, 0, 254));
}

} // namespace
