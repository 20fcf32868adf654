// What connecting makes of the connection page's parameters, and the check of the central-server
// channels before a write.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyfields.h"
#include "support/qtprinters.h"
#include "ui/connectionparameters.h"
#include "ui/duplicatechannels.h"

#include <gtest/gtest.h>

TEST(ServerPasswordGroupCode, FirstTwoCharactersMakeTheGroup)
{
    // Each case pairs a server password with the three-character group code it should give. The
    // trailing comments show the arithmetic: the second character is weighted as (16 - digit) *
    // 16, and the first digit is added. For "12AB" that is (16 - 2) * 16 + 1 = 225 = 0xE1, written
    // as "0E1". A non-hexadecimal first or second character, the empty string and a one-character
    // password are all expected to give "000".
    const struct
    {
        const char* Password;
        const char* Code;
    } cases[] = {
        { "12AB-CDEF-0123-4567-89AB", "0E1" }, // (16 - 2) * 16 + 1
        { "A0XX-XXXX-XXXX-XXXX-XXXX", "10A" }, // (16 - 0) * 16 + 10
        { "ff00-0000-0000-0000-0000", "01F" }, // cleaned to upper case first
        { "G100-0000-0000-0000-0000", "000" }, // a letter after F
        { "1G00-0000-0000-0000-0000", "000" }, // the second character is not hexadecimal either
        { "100-0000-0000-0000-00000-0", "256" }, // 21 characters beginning with 100
        { "", "000" },
        { "7", "000" },
    };
    // The password is streamed into the failure message so a failing case names itself.
    for (const auto& item : cases)
        EXPECT_EQ(ServerPasswordGroupCode(QLatin1String(item.Password)), QLatin1String(item.Code))
            << item.Password;
}

// One parameter record holds values for every mode at once, so each mode's config is expected to
// pick up its own fields and ignore the others.
TEST(BuildConnectorConfig, EachModeGetsItsOwnParameters)
{
    TConnectionParameters parameters;
    parameters.QorAddress = QStringLiteral("central.example.org");
    parameters.QorPort = 3000;
    parameters.QorGroup = QStringLiteral("12AB-CDEF-0123-4567-89AB");
    parameters.QorIdentifier = QStringLiteral("a5f");
    parameters.OrbitonAddress = QStringLiteral("receiver.example.org");
    parameters.OrbitonPort = 4000;
    parameters.OrbitonIdentifier = QStringLiteral("00:1E:C0:4A:7B:21");
    parameters.MarvikApiAddress = QStringLiteral("cloud.example.org");
    parameters.MarvikApiPort = 2020;
    parameters.MarvikApiIdentifier = QStringLiteral("89:36:01:23:45:67");
    parameters.UdpAddress = QStringLiteral("192.0.2.7");
    parameters.UdpPort = 16789;

    // No random source is passed, and the shared-server flag is left at its default in this
    // record.
    const TConnectorConfig qor = BuildConnectorConfig(cmQOR, parameters, {});
    EXPECT_EQ(qor.ServerAddress, QStringLiteral("central.example.org"));
    EXPECT_EQ(qor.ServerPort, 3000u);
    // Own identifier is the group code shifted left by 12 bits with FFE in the low 12 bits: group
    // 0E1 gives 0x0E1FFE. The module identifier puts the upper-cased "a5f" there instead:
    // 0x0E1A5F.
    EXPECT_EQ(qor.OwnIdentifier, 0x0E1FFEu);
    EXPECT_EQ(qor.ModuleIdentifier, 0x0E1A5Fu);

    const TConnectorConfig orbiton = BuildConnectorConfig(cmOrbiton, parameters, {});
    EXPECT_EQ(orbiton.ServerAddress, QStringLiteral("receiver.example.org"));
    EXPECT_EQ(orbiton.ServerPort, 4000u);
    // Orbiton is expected to give a fixed partner identifier of "0000" and pass the MAC through as
    // written. Its group identifier stays empty even though QorGroup is filled in this record.
    EXPECT_EQ(orbiton.PartnerIdentifier, QStringLiteral("0000"));
    EXPECT_EQ(orbiton.ModuleMacAddress, QStringLiteral("00:1E:C0:4A:7B:21"));
    EXPECT_TRUE(orbiton.GroupIdentifier.isEmpty());

    const TConnectorConfig cloud = BuildConnectorConfig(cmMarvikApi, parameters, {});
    EXPECT_EQ(cloud.ServerAddress, QStringLiteral("cloud.example.org"));
    EXPECT_EQ(cloud.SimIdentifier, QStringLiteral("89:36:01:23:45:67"));

    // UDP is expected to take the module's own IP address and port and leave the server address
    // empty.
    const TConnectorConfig udp = BuildConnectorConfig(cmUDP, parameters, {});
    EXPECT_EQ(udp.ModuleIpAddress, QStringLiteral("192.0.2.7"));
    EXPECT_EQ(udp.ModulePort, 16789);
    EXPECT_TRUE(udp.ServerAddress.isEmpty());
}

// With QorMultiRemoter set, the own identifier becomes 0x11000 plus the random value. The values
// 1, 0x800 and 0xFFF give 0x11001, 0x11800 and 0x11FFF. The module identifier still follows the
// group: 0E1 followed by 001.
TEST(BuildConnectorConfig, SharedCentralServerGivesAnOwnIdentifierFrom11001To11FFF)
{
    TConnectionParameters parameters;
    parameters.QorGroup = QStringLiteral("12AB-CDEF-0123-4567-89AB");
    parameters.QorIdentifier = QStringLiteral("001");
    parameters.QorMultiRemoter = true;
    for (const int random : { 1, 0x800, 0xFFF }) {
        // The lambda captures the loop value, so every draw in one iteration returns that fixed
        // number.
        const TConnectorConfig config = BuildConnectorConfig(cmQOR, parameters, [random] { return random; });
        EXPECT_EQ(config.OwnIdentifier, 0x11000u + uint32_t(random));
        EXPECT_EQ(config.ModuleIdentifier, 0x0E1001u);
    }
}

// The result is a pointer to a text object and is compared by address, with nullptr meaning
// nothing is missing. USB needs no parameters. For QOR the address, password and identifier are
// reported in that order, each one as soon as the one before it is filled.
TEST(MissingConnectionParameter, TheFirstMissingOneOfTheModeIsNamed)
{
    TConnectionParameters parameters;
    EXPECT_EQ(MissingConnectionParameter(cmUSB, parameters), nullptr);
    EXPECT_EQ(MissingConnectionParameter(cmQOR, parameters), &Texts::MissingServerAddress);
    parameters.QorAddress = QStringLiteral("a");
    EXPECT_EQ(MissingConnectionParameter(cmQOR, parameters), &Texts::MissingQorServerPassword);
    parameters.QorGroup = QStringLiteral("b");
    EXPECT_EQ(MissingConnectionParameter(cmQOR, parameters), &Texts::MissingModuleIdentifier);
    parameters.QorIdentifier = QStringLiteral("c");
    EXPECT_EQ(MissingConnectionParameter(cmQOR, parameters), nullptr);
    // The QOR identifier filled above does not satisfy Orbiton: once Orbiton's own address is set,
    // it still reports a missing module identifier.
    EXPECT_EQ(MissingConnectionParameter(cmOrbiton, parameters), &Texts::MissingReceiverAddress);
    parameters.OrbitonAddress = QStringLiteral("d");
    EXPECT_EQ(MissingConnectionParameter(cmOrbiton, parameters), &Texts::MissingModuleIdentifier);
    // MarvikApi's address is set here, so the next missing item reported for it is the SIM
    // identifier. UDP still reports its module IP address missing.
    parameters.MarvikApiAddress = QStringLiteral("e");
    EXPECT_EQ(MissingConnectionParameter(cmMarvikApi, parameters), &Texts::MissingSimIdentifier);
    EXPECT_EQ(MissingConnectionParameter(cmUDP, parameters), &Texts::MissingModuleIpAddress);
}

// Expected rules are as follows. A QOR identifier is exactly three hexadecimal digits in either
// case. A MAC is six colon-separated pairs in mixed case. A server password must not be lower
// case, although the Z in "89AZ" is accepted. An IP address needs four octets of at most 255. A
// password is 4 to 8 characters.
TEST(ConnectionEntryRules, IdentifiersAddressesAndPasswords)
{
    EXPECT_TRUE(IsValidQorIdentifier(QStringLiteral("a5F")));
    EXPECT_FALSE(IsValidQorIdentifier(QStringLiteral("a5")));
    EXPECT_FALSE(IsValidQorIdentifier(QStringLiteral("a5G")));
    EXPECT_TRUE(IsValidMacIdentifier(QStringLiteral("00:1e:C0:4A:7B:21")));
    EXPECT_FALSE(IsValidMacIdentifier(QStringLiteral("00:1E:C0:4A:7B")));
    EXPECT_FALSE(IsValidMacIdentifier(QStringLiteral("00-1E-C0-4A-7B-21")));
    EXPECT_TRUE(IsValidServerPassword(QStringLiteral("12AB-CDEF-0123-4567-89AZ")));
    EXPECT_FALSE(IsValidServerPassword(QStringLiteral("12ab-CDEF-0123-4567-89AZ")));
    EXPECT_TRUE(IsValidModuleIpAddress(QStringLiteral("192.168.0.255")));
    EXPECT_FALSE(IsValidModuleIpAddress(QStringLiteral("192.168.0.256")));
    EXPECT_FALSE(IsValidModuleIpAddress(QStringLiteral("192.168.0")));
    EXPECT_TRUE(IsValidPassword(QStringLiteral("1234")));
    EXPECT_TRUE(IsValidPassword(QStringLiteral("ab?d#f!h")));
    EXPECT_FALSE(IsValidPassword(QStringLiteral("123")));
    EXPECT_FALSE(IsValidPassword(QStringLiteral("123456789")));
    // Each refused character is appended to "abc", so the password has a valid length of four and
    // only the character can cause the refusal.
    for (const QChar refused : QStringLiteral("~<>=|&$%\",^'"))
        EXPECT_FALSE(IsValidPassword(QStringLiteral("abc") + refused)) << QString(refused).toStdString();
    // The digest is expected to be 32 upper-case hexadecimal characters. An empty password gives
    // an empty digest, not a digest of empty input.
    EXPECT_EQ(PasswordDigest(QStringLiteral("1234")), QStringLiteral("817DBB620833CA83C7E023DD08E9D302"));
    EXPECT_TRUE(PasswordDigest(QString()).isEmpty());
}

namespace {

// A properties record at its defaults: four "QOR" channels without addresses, all on port 3333.
class DuplicateChannels : public testing::Test
{
protected:
    // Builds a single-record in-memory table: create the fields, open, append, fill every default,
    // then post. The tests then read that record through HasDuplicateCentralChannels.
    DuplicateChannels()
        : m_Properties(QStringLiteral("mdModuleProperties"))
    {
        CreatePropertyFields(m_Properties, false);
        m_Properties.Open();
        m_Properties.Append();
        for (const auto& [key, value] : PropertyDefaults())
            m_Properties.SetFieldValue(key, value);
        m_Properties.Post();
    }
    // Each change goes through its own Edit and Post, so the next check reads a posted record.
    void Set(const QString& _key, const QVariant& _value)
    {
        m_Properties.Edit();
        m_Properties.SetFieldValue(_key, _value);
        m_Properties.Post();
    }
    // Gives receivers _from through c_ReceiverCount the address 192.0.2.n. For example,
    // GiveAddresses(3) leaves receivers 1 and 2 without an address.
    void GiveAddresses(int _from)
    {
        for (int n = _from; n <= c_ReceiverCount; ++n)
            Set(ReceiverKey(n, QStringLiteral("IP")), QStringLiteral("192.0.2.%1").arg(n));
    }
    TMemTable m_Properties;
};

} // namespace

// After GiveAddresses(3), receivers 1 and 2 are still without an address on port 3333 and remain
// duplicates. Moving receiver 2 to port 3334 clears the duplicate.
TEST_F(DuplicateChannels, TwoQorChannelsWithoutAddressOnOnePortAreDuplicates)
{
    EXPECT_TRUE(HasDuplicateCentralChannels(m_Properties));
    GiveAddresses(3);
    EXPECT_TRUE(HasDuplicateCentralChannels(m_Properties));
    Set(ReceiverKey(2, QStringLiteral("PORT")), 3334);
    EXPECT_FALSE(HasDuplicateCentralChannels(m_Properties));
    // Another protocol takes a channel out of the comparison.
    Set(ReceiverKey(2, QStringLiteral("PORT")), 3333);
    // The port was restored on the previous line, so here the protocol is the only difference.
    Set(ReceiverKey(2, QStringLiteral("PROTO")), QStringLiteral("SIA IP"));
    EXPECT_FALSE(HasDuplicateCentralChannels(m_Properties));
}

TEST_F(DuplicateChannels, PerChannelCodesTellEqualPortsApart)
{
    GiveAddresses(3);
    // With SVER:INFO.VMIN31 set to 1, receivers 1 and 2 carry different SID.HEX codes (001 and
    // 002). That is expected to keep them apart even though their ports are equal.
    Set(QStringLiteral("SVER:INFO.VMIN31"), 1);
    Set(ReceiverKey(1, QStringLiteral("SID.HEX")), QStringLiteral("001"));
    Set(ReceiverKey(2, QStringLiteral("SID.HEX")), QStringLiteral("002"));
    EXPECT_FALSE(HasDuplicateCentralChannels(m_Properties));
    // Without per-channel codes the same channels are one.
    Set(QStringLiteral("SVER:INFO.VMIN31"), 0);
    EXPECT_TRUE(HasDuplicateCentralChannels(m_Properties));
    // A port and a code do not run into each other.
    Set(QStringLiteral("SVER:INFO.VMIN31"), 1);
    Set(ReceiverKey(1, QStringLiteral("PORT")), 3333);
    Set(ReceiverKey(1, QStringLiteral("SID.HEX")), QStringLiteral("1000"));
    Set(ReceiverKey(1, QStringLiteral("DID.HEX")), QStringLiteral("001"));
    // Joining port and code as plain text would make both channels read "33331000": 3333 followed
    // by 1000, and 33331 followed by 000. The expected false result shows the two are compared
    // separately.
    Set(ReceiverKey(2, QStringLiteral("PORT")), 33331);
    Set(ReceiverKey(2, QStringLiteral("SID.HEX")), QStringLiteral("000"));
    Set(ReceiverKey(2, QStringLiteral("DID.HEX")), QStringLiteral("001"));
    EXPECT_FALSE(HasDuplicateCentralChannels(m_Properties));
}
