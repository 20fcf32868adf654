/*
 * Tests the monitoring packet format, where a packet is "key=value#" items followed by a "CRC="
 * tag item. The check value covers only the keys' and values' characters and starts from a seed.
 * Build and BuildCrcTag encipher that value with the counter, session and random byte. CheckCrcTag
 * reads the counter and session back from a packet that has lost its "##" terminator. A splitter
 * cuts a byte stream at those terminators under a size limit, Items and Value parse items, and
 * ForLog hides values. Key settings are held as texts, checked only when Current is called, and
 * loaded from ini files key by key.
 */
#include "common/base64.h"
#include "support/qtprinters.h"
#include "transports/monitoring/orbitonkeys.h"
#include "transports/monitoring/orbitonpacket.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// QByteArray::fromHex skips characters that are not hexadecimal, so every text passed here is kept
// valid hex to get the intended bytes.
TOrbitonKeys Keys(uint16_t _seed, const char* _tagKey, const char* _tag)
{
    TOrbitonKeys keys;
    keys.Seed = _seed;
    keys.TagKey = QByteArray::fromHex(_tagKey);
    keys.Tag = QByteArray::fromHex(_tag);
    return keys;
}

// Shared by several tests. The tag key is 14 bytes and the tag 7 bytes, the same lengths as the
// defaults checked in SettingsAreCheckedWhenUsedAndNamed.
const TOrbitonKeys c_Keys = Keys(0xBEEF, "000102030405060708090A0B0C0D", "A1A2A3A4A5A6A7");

} // namespace

TEST(OrbitonPacket, TagsMatchGoldenBlocks)
{
    // Computed apart from this code: CRC over the keys' and values' bytes,
    // the plain block, then AES-128-ECB under (crc low, crc high, tag key).
    struct TCase
    {
        const char* Payload;
        uint16_t Counter;
        const char* Session;
        TOrbitonKeys Keys;
        uint8_t Random;
        uint16_t Crc;
        const char* Tag;
    };
    // Counters 1, 0x1234 and 65535 reach both ends of the 16-bit range. The third case has the
    // same tag key and tag as c_Keys but another seed, so only the check value differs.
    const TCase cases[] = {
        { "LFQ=60#", 1, "00000000", TOrbitonKeys(), 0, 58178, "52E60FA2CC6888E44AB3B108E8E2B67B" },
        { "REMLINK=00:11:22:33:44:55#", 0x1234, "0A1B2C3D", c_Keys, 0x7E, 34096,
            "9EC37ADDAF42D84684273EA02D22B00E" },
        { "STATUS=OK#", 65535, "DEADBEEF", Keys(0x1D0F, "000102030405060708090A0B0C0D", "A1A2A3A4A5A6A7"),
            254, 43638, "1A32D2DFCD7C400A47C8F758B6D5F2EC" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Payload);
        const QString payload = QString::fromLatin1(c.Payload);
        // The check value is compared first, so a failure shows whether the CRC step or the cipher
        // step is wrong.
        EXPECT_EQ(OrbitonPacket::CrcValue(payload, c.Keys.Seed), c.Crc);
        const QString tag = OrbitonPacket::BuildCrcTag(
            payload, c.Counter, QString::fromLatin1(c.Session), c.Keys, c.Random);
        EXPECT_EQ(tag, QString::fromLatin1(c.Tag));
        const QByteArray wire
            = OrbitonPacket::Build(payload, c.Counter, QString::fromLatin1(c.Session), c.Keys, c.Random);
        // The payload already ends in '#', so the tag item follows it directly, and "##" closes
        // the packet.
        EXPECT_EQ(wire, QByteArray(c.Payload) + "CRC=" + c.Tag + "##");
        // The receiver's view: the packet without its terminator.
        const auto checked = OrbitonPacket::CheckCrcTag(QString::fromLatin1(wire.chopped(2)), c.Keys);
        // ASSERT rather than EXPECT, because the lines below dereference the optional.
        ASSERT_TRUE(checked.has_value());
        EXPECT_EQ(checked->Counter, c.Counter);
        EXPECT_EQ(checked->Session, QString::fromLatin1(c.Session));
    }
}

TEST(OrbitonPacket, CheckValueCoversOnlyKeysAndValues)
{
    // "=" and "#" are not fed; the CRC item and pieces without "=" are skipped.
    const uint16_t bare = OrbitonPacket::CrcValue(QStringLiteral("LFQ=60#"), 0);
    // Moving the '=' leaves the same fed characters "LFQ60", so an equal value proves the
    // separator itself is not fed.
    EXPECT_EQ(OrbitonPacket::CrcValue(QStringLiteral("LF=Q60#"), 0), bare);
    EXPECT_EQ(OrbitonPacket::CrcValue(QStringLiteral("LFQ=60#junk#CRC=0011#"), 0), bare);
    EXPECT_EQ(
        OrbitonPacket::CrcValue(QStringLiteral("LFQ=60#CRC=52E60FA2CC6888E44AB3B108E8E2B67B"), 0), bare);
    EXPECT_NE(OrbitonPacket::CrcValue(QStringLiteral("LFQ=61#"), 0), bare);
    // The same items under another seed must give another value.
    EXPECT_NE(OrbitonPacket::CrcValue(QStringLiteral("LFQ=60#"), 1), bare);
}

TEST(OrbitonPacket, OnlyAWholeMatchingTagChecks)
{
    const QString good = QString::fromLatin1(
        OrbitonPacket::Build(QStringLiteral("STATUS=OK#"), 7, QStringLiteral("01020304"), c_Keys, 3)
            .chopped(2));
    ASSERT_TRUE(OrbitonPacket::CheckCrcTag(good, c_Keys));
    // The tag is everything after "CRC=" to the end of the chopped packet.
    const QString tag = good.mid(good.indexOf(QStringLiteral("CRC=")) + 4);
    // Each entry breaks the good packet in one way only, so a false result can come only from that
    // change.
    const QString bad[] = {
        QStringLiteral("STATUS=BUSY#CRC=") + tag, // items changed under the tag
        good.chopped(1), // tag cut short
        good + u'0', // tag too long or followed by more
        QStringLiteral("STATUS=OK#CRC=") + tag.left(31) + u'G', // not hexadecimal
        QStringLiteral("STATUS=OK#"), // no tag at all
        QStringLiteral("#CRC="), // a tag item with nothing in it
        QString(),
    };
    for (const QString& packet : bad) {
        SCOPED_TRACE(packet.toStdString());
        EXPECT_FALSE(OrbitonPacket::CheckCrcTag(packet, c_Keys));
    }
    // Other agreed values: the same packet no longer checks.
    EXPECT_FALSE(
        OrbitonPacket::CheckCrcTag(good, Keys(0xBEEF, "FF0102030405060708090A0B0C0D", "A1A2A3A4A5A6A7")));
    // The seed differs by one from c_Keys and nothing else changes.
    EXPECT_FALSE(
        OrbitonPacket::CheckCrcTag(good, Keys(0xBEEE, "000102030405060708090A0B0C0D", "A1A2A3A4A5A6A7")));
}

TEST(OrbitonPacket, SplitterCutsAtEveryTerminatorWhateverTheChunks)
{
    // Three 11-byte packets make 33 bytes, well under the limit of 64. Chunks of 4 and 10 bytes
    // split some "##" terminators across two Appends.
    const QByteArray stream = "A=1#CRC=X##B=2#CRC=Y##C=3#CRC=Z##";
    // One byte at a time, all at once, and pieces that cut a terminator in two.
    for (const qsizetype chunk : { qsizetype(1), qsizetype(4), qsizetype(10), stream.size() }) {
        SCOPED_TRACE(chunk);
        OrbitonPacket::TSplitter splitter(64);
        QStringList packets;
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            ASSERT_TRUE(splitter.Append(stream.mid(at, chunk)));
            // Draining after every Append takes each packet as soon as its terminator arrives.
            while (const auto packet = splitter.Next())
                packets.append(*packet);
        }
        EXPECT_EQ(packets, QStringList({ "A=1#CRC=X", "B=2#CRC=Y", "C=3#CRC=Z" }));
        // After the last terminator nothing may stay buffered, not even an empty remainder.
        EXPECT_EQ(splitter.Buffered(), 0);
    }
}

TEST(OrbitonPacket, SplitterRefusesAnEndlessPacket)
{
    OrbitonPacket::TSplitter splitter(16);
    // "A=1##" completes a packet, and the 16 bytes after it fill the limit exactly, which is still
    // accepted.
    EXPECT_TRUE(splitter.Append("A=1##0123456789abcdef"));
    // One byte past the limit makes Append fail. The whole buffer is then dropped, including the
    // finished "A=1" packet that Next had not yet returned.
    EXPECT_FALSE(splitter.Append("g"));
    EXPECT_EQ(splitter.Buffered(), 0);
    EXPECT_FALSE(splitter.Next());
}

TEST(OrbitonPacket, ItemsAndTheirLogForm)
{
    const QString packet = QStringLiteral("STATUS=OK#junk#REM=UFJPUA==#EMPTY=#CRC=0011");
    const QList<OrbitonPacket::TItem> items = OrbitonPacket::Items(packet);
    // Three items: "junk" has no '=', and the CRC item is left out.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(OrbitonPacket::Value(items, QStringLiteral("STATUS")), QStringLiteral("OK"));
    EXPECT_EQ(OrbitonPacket::Value(items, QStringLiteral("REM")), QStringLiteral("UFJPUA=="));
    // An empty value is present as an empty string, unlike the CRC key below, which yields no
    // value at all.
    EXPECT_EQ(OrbitonPacket::Value(items, QStringLiteral("EMPTY")), QString());
    EXPECT_FALSE(OrbitonPacket::Value(items, QStringLiteral("CRC")));
    // The module's data is logged in clear where it is read, never here.
    EXPECT_EQ(
        OrbitonPacket::ForLog(packet), QStringLiteral("STATUS=OK#junk#REM=(8 characters)#EMPTY=#CRC=0011"));
}

TEST(OrbitonKeys, SettingsAreCheckedWhenUsedAndNamed)
{
    // Reset restores the defaults: seed 0 and zero-filled byte arrays of 14 and 7 bytes.
    TOrbitonKeySettings::Reset();
    std::optional<TOrbitonKeys> keys = TOrbitonKeySettings::Current();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->Seed, 0);
    EXPECT_EQ(keys->TagKey, QByteArray(14, '\0'));
    EXPECT_EQ(keys->Tag, QByteArray(7, '\0'));

    // The seed text is read as hexadecimal in any letter case, so "BeEf" gives 0xBEEF.
    TOrbitonKeySettings::SetTexts(QStringLiteral("BeEf"), QStringLiteral("000102030405060708090A0B0C0D"),
        QStringLiteral("A1A2A3A4A5A6A7"));
    keys = TOrbitonKeySettings::Current();
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->Seed, 0xBEEF);
    EXPECT_EQ(keys->TagKey, c_Keys.TagKey);
    EXPECT_EQ(keys->Tag, c_Keys.Tag);

    // Rows: a 3-digit seed, a 19-digit tag key of odd length, and a tag holding 'Z'. The error
    // must name the bad setting under "[Monitoring]".
    const std::tuple<const char*, const char*, const char*, const char*> bad[] = {
        { "BEE", "", "", "Seed" },
        { "", "0001020304050607080", "", "TagKey" },
        { "", "", "A1A2A3A4A5A6AZ", "Tag" },
    };
    for (const auto& [seed, tagKey, tag, name] : bad) {
        TOrbitonKeySettings::SetTexts(
            QString::fromLatin1(seed), QString::fromLatin1(tagKey), QString::fromLatin1(tag));
        QString error;
        EXPECT_FALSE(TOrbitonKeySettings::Current(&error));
        EXPECT_TRUE(error.contains(QStringLiteral("[Monitoring] %1 ").arg(QLatin1String(name))))
            << error.toStdString();
        // The complaint names the setting, never its value.
        if (*tag) {
            // Only the row with a tag text can check that the text itself stays out of the
            // message.
            EXPECT_FALSE(error.contains(QLatin1String(tag)));
        }
    }
    // Reset so tests run later see the defaults again.
    TOrbitonKeySettings::Reset();
}

TEST(OrbitonKeys, LaterFilesOverrideKeyByKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&dir](const char* _name, const QByteArray& _text) {
        QFile file(dir.filePath(QLatin1String(_name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(_text);
        return file.fileName();
    };
    // The shared file sets Seed and Tag. The user file then overrides only Seed and adds an
    // unrelated [Security] section.
    const QString shared = write("shared.common", "[Monitoring]\nSeed=1234\nTag=01020304050607\n");
    const QString user = write("user.local", "[Monitoring]\nSeed=ABCD\n[Security]\nPin.Key=00\n");
    TOrbitonKeySettings::Reset();
    TOrbitonKeySettings::LoadFromIni(shared);
    TOrbitonKeySettings::LoadFromIni(user);
    // A file that does not exist leaves the values loaded so far in place.
    TOrbitonKeySettings::LoadFromIni(dir.filePath(QStringLiteral("missing.ini")));
    const std::optional<TOrbitonKeys> keys = TOrbitonKeySettings::Current();
    ASSERT_TRUE(keys);
    // Seed comes from the later file, Tag from the earlier one, and TagKey keeps its default.
    EXPECT_EQ(keys->Seed, 0xABCD);
    EXPECT_EQ(keys->Tag, QByteArray::fromHex("01020304050607"));
    EXPECT_EQ(keys->TagKey, QByteArray(14, '\0'));
    TOrbitonKeySettings::Reset();
}
