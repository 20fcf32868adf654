// The report and packet layout of USB mode, byte for byte.
#include "core/packetrecognizer.h"
#include "transports/usb/hidreport.h"

#include <gtest/gtest.h>

namespace {

QByteArray Bytes(const THIDBuffer& _report)
{
    // Copies every byte of the report, so whole reports can be compared as hex.
    return QByteArray(reinterpret_cast<const char*>(_report.data()), int(_report.size()));
}

// The packets the recognizer finds in a stream of reports, as "channel:payload".
QStringList Recognized(const QList<THIDBuffer>& _reports)
{
    // A single recognizer is shared across all reports, so a packet split between reports is
    // finished when its last byte arrives.
    TPacketRecognizer recognizer;
    QStringList packets;
    for (const THIDBuffer& report : _reports) {
        // A refused report gives nullopt, and value_or turns it into nothing added.
        for (const char byte : HIDReport::PacketBytes(report).value_or(QByteArray())) {
            uint16_t index = 0;
            QByteArray payload;
            if (recognizer.CheckIncomingData(uint8_t(byte), index, payload))
                packets << QStringLiteral("%1:%2").arg(index).arg(QString::fromLatin1(payload));
        }
    }
    return packets;
}

} // namespace

TEST(HIDReport, ShortCommandIsOneReportGolden)
{
    uint8_t sequence = 1;
    // Encode advances the sequence counter it is given by reference, one step per packet.
    const QList<THIDBuffer> reports = HIDReport::Encode(6, "AT\r\n", sequence);
    ASSERT_EQ(reports.size(), 1);
    // The report is 4 header bytes, one 24-byte packet and 36 zero bytes, 64 in total.
    const QByteArray expected = QByteArray::fromHex("01180000"
                                                    "55aa0104060041540d0a0000000000000000000000002fa7")
        + QByteArray(36, '\0');
    EXPECT_EQ(Bytes(reports[0]).toHex(), expected.toHex());
    EXPECT_EQ(sequence, 2);
}

TEST(HIDReport, FortyBytesAreThreePacketsInTwoReports)
{
    // 40 bytes make packets of 16, 16 and 8 payload bytes, which is 72 packet bytes. That is more
    // than the 60 one report holds, so 60 go in the first report and 12 in the second.
    const QByteArray command = "PROP => Version:HW_Description?\r\n1234567";
    ASSERT_EQ(command.size(), 40);
    uint8_t sequence = 7;
    const QList<THIDBuffer> reports = HIDReport::Encode(6, command, sequence);
    ASSERT_EQ(reports.size(), 2);
    // Byte 1 of a report is its count of packet bytes.
    EXPECT_EQ(reports[0][1], 60);
    EXPECT_EQ(reports[1][1], 12);
    // The second report's packet area past its 12 bytes stays zero.
    EXPECT_EQ(Bytes(reports[1]).mid(4 + 12), QByteArray(48, '\0'));
    // Packet k starts at 4 + 24*k, and its sequence byte is 2 bytes further on. They are numbered
    // 7, 8 and 9, leaving the counter at 10.
    EXPECT_EQ(reports[0][4 + 2], 7);
    EXPECT_EQ(reports[0][4 + 24 + 2], 8);
    EXPECT_EQ(reports[0][4 + 48 + 2], 9);
    EXPECT_EQ(sequence, 10);
    EXPECT_EQ(Recognized(reports),
        (QStringList {
            "6:PROP => Version:", QStringLiteral("6:HW_Description?\r"), QStringLiteral("6:\n1234567") }));
}

TEST(HIDReport, SequenceWrapsPast254ToOneGolden)
{
    uint8_t sequence = 254;
    // 18 bytes take two packets. The sequence goes 254 and then 1, because the wrap skips 0 and
    // 255.
    const QList<THIDBuffer> reports = HIDReport::Encode(10, "IF" + QByteArray(16, 'x'), sequence);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0][4 + 2], 254);
    EXPECT_EQ(reports[0][4 + 24 + 2], 1);
    EXPECT_EQ(sequence, 2);
    EXPECT_EQ(HIDReport::NextSequence(253), 254);
    EXPECT_EQ(HIDReport::NextSequence(254), 1);
    // A counter that somehow holds 0 or 255 never sends it.
    for (uint8_t start : { uint8_t(0), uint8_t(255) }) {
        uint8_t s = start;
        EXPECT_EQ(HIDReport::Encode(6, "A", s)[0][4 + 2], 1) << int(start);
    }
    uint8_t single = 254;
    const QByteArray golden = QByteArray::fromHex("55aafe020a0049460000000000000000000000000000c1e3");
    // Only the 24 packet bytes after the 4-byte header are compared.
    EXPECT_EQ(Bytes(HIDReport::Encode(10, "IF", single)[0]).mid(4, 24).toHex(), golden.toHex());
}

TEST(HIDReport, ReceivedReportsTheToolTakesOrIgnores)
{
    struct Case
    {
        const char* name;
        uint8_t marker;
        uint8_t count;
        bool taken;
    };
    // Counts up to 60 are taken and anything above is refused. Only the marker 0x01 is accepted.
    const Case cases[] = {
        { "empty report", 0x01, 0, true },
        { "full report", 0x01, 60, true },
        { "more bytes announced than fit", 0x01, 61, false },
        { "the most a byte can announce", 0x01, 255, false },
        { "another first byte", 0x02, 24, false },
        { "report number in the payload", 0x00, 24, false },
    };
    for (const Case& c : cases) {
        THIDBuffer report {};
        report[0] = c.marker;
        report[1] = c.count;
        // Each payload byte is set to its own index, so the bytes taken can be checked against
        // mid(4, count).
        for (int i = 4; i < 64; ++i)
            report[i] = uint8_t(i);
        QString why;
        const std::optional<QByteArray> bytes = HIDReport::PacketBytes(report, &why);
        EXPECT_EQ(bytes.has_value(), c.taken) << c.name;
        if (bytes)
            EXPECT_EQ(*bytes, Bytes(report).mid(4, c.count)) << c.name;
        else
            EXPECT_FALSE(why.isEmpty()) << c.name;
    }
}

TEST(HIDReport, PacketSplitAcrossReportsIsRecognizedOnItsLastByte)
{
    uint8_t sequence = 1;
    QByteArray stream;
    // The 23 bytes are encoded as packets of 16 and 7 payload bytes, which is 48 bytes of packets.
    for (const THIDBuffer& report : HIDReport::Encode(6, "ID:UID=VD3A5C0017E2\r\nOK\r\n", sequence))
        stream += HIDReport::PacketBytes(report).value_or(QByteArray());
    // Seven bytes a report: every packet boundary falls inside a report.
    const QList<THIDBuffer> split = HIDReport::Pack(stream, 7);
    // Rounds up: 48 bytes give (48 + 6) / 7 = 7 reports.
    EXPECT_EQ(split.size(), (stream.size() + 6) / 7);
    EXPECT_EQ(Recognized(split), (QStringList { "6:ID:UID=VD3A5C001", QStringLiteral("6:7E2\r\nOK\r\n") }));
}
