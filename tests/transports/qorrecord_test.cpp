/*
 * Checks the QOR record format against fixed bytes, then the record reader and message assembler
 * fed with records made by the same builders. Byte-level tests compare handshake records, check
 * bytes, counter wrap, how message sizes map to record types and how text is split into 24-byte
 * packets. The reader test cuts one stream at several sizes, with leading bytes that are not
 * records. The assembler tests feed records from BuildMessage back into a TQorMessageAssembler set
 * for the module and tool identifiers. Lost, stray or foreign records must yield nothing without
 * spoiling the next whole message.
 */
#include "core/packetrecognizer.h"
#include "support/qtprinters.h"
#include "transports/central/qormessageassembler.h"
#include "transports/central/qorrecord.h"
#include "transports/central/qorrecordreader.h"

#include <gtest/gtest.h>

#include <vector>

using namespace QorRecord;

namespace {

QByteArray Hex(const char* _hex)
{
    // Spaces are removed first, so "01 02" becomes "0102" and then the bytes 0x01 0x02.
    return QByteArray::fromHex(QByteArray(_hex).replace(' ', ""));
}

QByteArray Bytes(int _count, int _first = 0)
{
    QByteArray data;
    for (int i = 0; i < _count; ++i)
        data.append(char((_first + i) & 0xFF));
    return data;
}

QList<QByteArray> Message(const QByteArray& _data, uint8_t _firstCounter = 7)
{
    uint8_t counter = _firstCounter;
    // The counter is captured by reference, so each record that takes a counter gets the next
    // value, starting at _firstCounter.
    return BuildMessage(_data, 0x123456, 0xABCDEF, [&counter] { return NextRecordCounter(counter); });
}

QByteArray Types(const QList<QByteArray>& _records)
{
    QByteArray types;
    for (const QByteArray& record : _records)
        types.append(char(Type(record)));
    return types.toHex(' ');
}

} // namespace

TEST(QorRecord, HandshakeRecordsAreTheGoldenBytes)
{
    // Differs from the value below only in the first byte, which is not summed, so both give the
    // check byte 0xFE.
    const QByteArray authValue = Hex("01 02 03 04 05");
    EXPECT_EQ(BuildAuthentication(0, 0x0AAFFE, 0x0AA123, authValue, 0xF0).toHex(' '),
        "5b 00 00 0a af fe 0a a1 23 01 02 03 04 05 fe 5d");
    EXPECT_EQ(BuildTestReport(1, 0x0AAFFE, { 1, 2, 3 }).toHex(' '),
        "5b 05 01 0a af fe 00 00 00 02 02 05 01 02 03 5d");
    const QByteArray challenge = BuildChallenge({ 0x11, 0x22, 0x33, 0x44, 0x55, 0x66 });
    EXPECT_EQ(BuildChallengeAnswer(3, 0x0AAFFE, challenge).toHex(' '),
        "5b 13 03 0a af fe 00 00 00 66 55 44 33 22 11 5d");
    EXPECT_EQ(BuildRefusal(true).toHex(' '), "5b 16 00 00 00 00 00 00 00 fe 00 00 00 00 00 5d");
    // From Bytes(16), 00 to 0f, the identifier 0a af fe replaces the first three and last three
    // bytes, keeping 03 to 0c.
    EXPECT_EQ(UserKey(Bytes(16), 0x0AAFFE).toHex(' '), "0a af fe 03 04 05 06 07 08 09 0a 0b 0c 0a af fe");
}

TEST(QorRecord, CheckByteTakesTheAbsoluteValueOfTheMaskedSum)
{
    const QByteArray authValue = Hex("ff 02 03 04 05"); // the first byte is not summed: 14
    // The expectations fit the sum 14 exclusive-or'd with the mask, read as signed 32 bits, with
    // the low byte of its absolute value kept: 14 ^ 0xF0 = 0xFE.
    EXPECT_EQ(CheckByte(authValue, 0x000000F0), 0xFE);
    EXPECT_EQ(CheckByte(authValue, 0xFFFFFFFF), 0x0F); // -15
    EXPECT_EQ(CheckByte(authValue, 0x80000000), 0xF2); // |0x8000000E| = 0x7FFFFFF2
}

TEST(QorRecord, CountersWrapAsTheServerExpects)
{
    uint8_t record = 0;
    std::vector<int> records;
    for (int i = 0; i < 258; ++i)
        records.push_back(NextRecordCounter(record));
    EXPECT_EQ(records[0], 0);
    EXPECT_EQ(records[255], 255);
    // The record counter runs 0 to 255, then wraps to 1 and skips 0.
    EXPECT_EQ(records[256], 1);
    EXPECT_EQ(records[257], 2);
    uint8_t packet = 1;
    std::vector<int> packets;
    for (int i = 0; i < 256; ++i)
        packets.push_back(NextPacketCounter(packet));
    EXPECT_EQ(packets[0], 1);
    EXPECT_EQ(packets[253], 254);
    // The packet counter runs 1 to 254, then wraps to 1, so 0 and 255 never appear.
    EXPECT_EQ(packets[254], 1);
}

TEST(QorRecord, OnePacketIsOneLongMessageOfThreeRecords)
{
    const QList<QByteArray> records = Message(Bytes(24));
    ASSERT_EQ(records.size(), 3);
    // The first record carries counter 07, sender 123456, addressee abcdef and length 0x18 = 24,
    // then four data bytes. The middle record carries 13 bytes, 04 to 10, and the last carries 7,
    // 11 to 17, zero-filled: 4 + 13 + 7 = 24.
    EXPECT_EQ(records[0].toHex(' '), "5b 6e 07 12 34 56 ab cd ef 01 18 00 01 02 03 5d");
    EXPECT_EQ(records[1].toHex(' '), "5b 7e 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10 5d");
    EXPECT_EQ(records[2].toHex(' '), "5b 3e 11 12 13 14 15 16 17 00 00 00 00 00 00 5d");
}

TEST(QorRecord, MessageSizesChooseTheRecords)
{
    struct TCase
    {
        int Size;
        const char* Types;
    };
    // One run of first, middle and last records holds at most 242 bytes, 4 + 18 × 13 + 4. So 243
    // leaves 1 byte for a short record, and 250 leaves 8, which as 4 + 4 takes a first and a last
    // record.
    const TCase cases[] = {
        { 5, "2e" },
        { 17, "6e 3e" }, // 13 bytes after the first four are not more than 13
        { 18, "6e 7e 3e" },
        { 240, "6e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 3e" },
        { 243, "6e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 3e 2e" },
        { 250, "6e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 7e 3e 6e 3e" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Types(Message(Bytes(c.Size))), c.Types) << c.Size;
    // Every short and first record counts; the others carry data instead.
    const QList<QByteArray> records = Message(Bytes(243), 255);
    EXPECT_EQ(uint8_t(records.first().at(2)), 255);
    // The first record takes 255 and the trailing short record 1, because the counter skips 0
    // after wrapping.
    EXPECT_EQ(uint8_t(records.last().at(2)), 1);
}

TEST(QorRecord, PacketsCarrySixteenBytesEach)
{
    uint8_t counter = 254;
    const QByteArray text = QByteArray(17, 'x');
    const QByteArray packets = BuildPackets(6, text, [&counter] { return NextPacketCounter(counter); });
    // 17 bytes at 16 per packet need two packets of 24 bytes.
    ASSERT_EQ(packets.size(), 48);
    TPacketRecognizer recognizer;
    QByteArray joined;
    for (const char byte : packets) {
        uint16_t index = 0;
        QByteArray payload;
        if (recognizer.CheckIncomingData(uint8_t(byte), index, payload)) {
            EXPECT_EQ(index, 6);
            joined += payload;
        }
    }
    EXPECT_EQ(joined, text);
    EXPECT_EQ(uint8_t(packets.at(2)), 254);
    // Byte 2 of each packet is its counter: 254, then 1 after the wrap.
    EXPECT_EQ(uint8_t(packets.at(26)), 1);
}

// The reader finds records however the stream is cut, and after garbage.
TEST(QorRecordReader, FindsRecordsInAnyCutOfTheStream)
{
    // The leading four bytes are not a record and must not show up among those found.
    QByteArray stream = Hex("7b 00 7d 55");
    QList<QByteArray> blocks;
    for (int i = 0; i < 3; ++i)
        blocks.append(Bytes(16, 0x20 + 16 * i));
    for (const QByteArray& block : blocks)
        stream += '{' + block + '}';
    // Pieces of 1, 5 and 18 bytes cut the 58-byte stream at different places; 100 delivers it in
    // one feed.
    for (int piece : { 1, 5, 18, 100 }) {
        TQorRecordReader reader;
        QList<QByteArray> found;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            const QByteArray chunk = stream.mid(at, piece);
            reader.Feed(chunk.constData(), chunk.size(), [&found](const QByteArray& _block) {
                // Only blocks that begin as our records count.
                if (uint8_t(_block.at(0)) % 16 != 0)
                    return false;
                found.append(_block);
                return true;
            });
        }
        EXPECT_EQ(found, blocks) << "piece " << piece;
    }
}

namespace {

// A message record from the module (0x0AA123) to the tool (0x0AAFFE).
QByteArray Short(const QByteArray& _data, uint32_t _sender = 0x0AA123, uint32_t _addressee = 0x0AAFFE)
{
    // Only the first five bytes are taken, so BuildMessage yields a single short record.
    uint8_t counter = 0;
    return BuildMessage(_data.left(5), _sender, _addressee, [&counter] {
        return NextRecordCounter(counter);
    }).first();
}

QList<QByteArray> Long(const QByteArray& _data, uint32_t _sender = 0x0AA123)
{
    uint8_t counter = 0;
    return BuildMessage(_data, _sender, 0x0AAFFE, [&counter] { return NextRecordCounter(counter); });
}

class QorMessageAssemblerTest : public ::testing::Test
{
protected:
    // Module as sender and tool as addressee, matching the defaults of Short and Long.
    QorMessageAssemblerTest() { m_Assembler.SetIdentifiers(0x0AA123, 0x0AAFFE); }
    // Takes the records; the messages that came out whole.
    QList<QByteArray> Take(const QList<QByteArray>& _records)
    {
        QList<QByteArray> messages;
        for (const QByteArray& record : _records) {
            QByteArray message;
            // Keeps the last record's result so tests can read flags such as DroppedShort or Stray
            // afterwards.
            m_Last = m_Assembler.Take(record, message);
            if (m_Last.Message)
                messages.append(message);
        }
        return messages;
    }
    TQorMessageAssembler m_Assembler;
    TQorMessageAssembler::TResult m_Last;
};

} // namespace

TEST_F(QorMessageAssemblerTest, LostLastRecordDoesNotSwallowTheNextMessage)
{
    const QByteArray first = Bytes(48, 1);
    const QByteArray second = Bytes(24, 100);
    QList<QByteArray> records = Long(first);
    // 48 bytes take five records, 4 + 13 + 13 + 13 + 5; without the last, the first message is
    // still open when the second begins.
    records.removeLast();
    QList<QByteArray> all = records;
    all += Long(second);
    EXPECT_EQ(Take(all), QList<QByteArray> { second });
}

TEST_F(QorMessageAssemblerTest, OnlyWholeMessagesBetweenTheRightPeersCount)
{
    const QByteArray data = Bytes(24, 1);
    // A middle record lost: the message ends short and is dropped.
    QList<QByteArray> broken = Long(data);
    // Losing the middle record leaves 4 + 7 = 11 of the 24 announced bytes.
    broken.removeAt(1);
    EXPECT_TRUE(Take(broken).isEmpty());
    EXPECT_TRUE(m_Last.DroppedShort);
    // Another sender's long message, its middle and last records included.
    EXPECT_TRUE(Take(Long(data, 0x0BB000)).isEmpty());
    EXPECT_TRUE(Take({ Short("abc", 0x0AA123, 0x0AA000) }).isEmpty());
    // Middle records without their first.
    EXPECT_TRUE(Take(Long(data).mid(1)).isEmpty());
    EXPECT_TRUE(m_Last.Stray);
    // A whole message still arrives after every rejected one, so no earlier rejection left state
    // behind.
    EXPECT_EQ(Take(Long(data)), QList<QByteArray> { data });
}

TEST_F(QorMessageAssemblerTest, AnnouncedLengthIsBounded)
{
    QByteArray first = Long(Bytes(24)).first();
    for (const uint8_t length : { uint8_t(0), uint8_t(243), uint8_t(255) }) {
        // Byte 10 of a first record is the announced length, 0x18 in the golden record; 243
        // exceeds the 242-byte limit.
        first[10] = char(length);
        EXPECT_TRUE(Take({ first, Long(Bytes(24)).at(1), Long(Bytes(24)).at(2) }).isEmpty()) << int(length);
    }
}

TEST_F(QorMessageAssemblerTest, ShortMessageKeepsZeroBytesThePacketLacks)
{
    // A packet of 24 bytes cut as 242-byte pieces leaves the rest of a packet
    // to a short record: here 19 bytes of it came, 5 are due, zeros among them.
    const QByteArray head = Bytes(19, 1);
    // 19 bytes take first, middle and last records: 4 + 13 + 2.
    EXPECT_EQ(Take(Long(head)), QList<QByteArray> { head });
    const QByteArray tail = Hex("00 41 00 00 7f");
    // 19 + 5 = 24, so all five bytes, zeros included, are data.
    EXPECT_EQ(Take({ Short(tail) }), QList<QByteArray> { tail });
    // Only 2 bytes due: the zero fill beyond them is not data.
    EXPECT_EQ(Take(Long(Bytes(22, 1))), QList<QByteArray> { Bytes(22, 1) });
    EXPECT_EQ(Take({ Short(Hex("00 00")) }), QList<QByteArray> { Hex("00 00") });
}
