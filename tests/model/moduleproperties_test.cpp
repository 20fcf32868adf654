/*
 * Checks one module-properties record built by the PropertiesHarness fixture. The tests cover its
 * catalogue defaults, the marks on its fields, the mirror table, and the handlers that keep each
 * stored value and its display fields in step. Each test writes through Set or SetFromModule and
 * reads straight back with Value, so every assertion relies on the handlers having run inside
 * those calls. The conversions covered are life-signal period units, hexadecimal identifiers, the
 * enciphered SIM PIN, split account codes, resets on a protocol change, voltage and SMS-limit
 * displays, time-zone rules, and the caption and expansion notifications that the harness records.
 */
#include "propertiesfixture.h"

#include "common/pincipher.h"
#include "model/properties/propertycatalogue.h"

namespace {

// The body is empty because the record and the Set, Value and SetFromModule helpers all come from
// PropertiesHarness; gtest builds a fresh fixture for each test, so values set in one test never
// reach another.
class ModuleProperties : public ::testing::Test, public PropertiesHarness
{
};

// These are the keys of the first receiver's life-signal period: the stored milliseconds, the
// display number, the unit and the multiplier that goes with the unit.
const QString Lfq = QStringLiteral("IPC1:CFG.LFQ");
const QString LfqShown = QStringLiteral("IPC1:CFG.LFQ.DISPLAY");
const QString LfqUnit = QStringLiteral("IPC1:CFG.LFQ.ME");
const QString LfqRate = QStringLiteral("IPC1:CFG.LFQ.RATE");

} // namespace

TEST_F(ModuleProperties, NewRecordHasTheCatalogueDefaultsWithDisplaysInLine)
{
    // Each pair is a key and the value a new record holds, with QVariant() for a field expected to
    // be null. The displays sit next to their stored fields, for example 60000 with 1.0 and rate
    // 60000, and 11500 with 11.5.
    const std::pair<const char*, QVariant> expected[] = {
        { "IPC1:CFG.PORT", 3333 },
        { "IPC4:CFG.PROTO", "QOR" },
        { "IPC2:CFG.LFQ", 60000 },
        { "IPC2:CFG.LFQ.DISPLAY", 1.0 },
        { "IPC2:CFG.LFQ.ME", 3 },
        { "IPC2:CFG.LFQ.RATE", 60000 },
        { "IPC3:CFG.NP", "TCP" },
        { "IPC3:CFG.FORCE", 1 },
        { "IPC1:CFG.TT", "U" },
        { "IPC1:CFG.IF", 0 },
        { "IPC2:CFG.IF", 0 },
        { "IPC3:CFG.IF", 1 },
        { "IPC4:CFG.IF", 1 },
        { "IPC1:CFG.UC", "0000" },
        { "IPC1:CFG.UC.DISPLAY1", QVariant() },
        { "IPC1:CFG.UC.DISPLAY2", "0000" },
        { "IPC1:CFG.SID.HEX", "000" },
        { "IPC4:CFG.DID.HEX", "000" },
        { "IPC1:CFG.CS", 0 },
        { "IPC:CFG.DID", 0 },
        { "SYS:CONF.SMODE", "GSM" },
        { "TSTR:CFG.TP", 1 },
        { "TSTR:CFG.TS", "00:00" },
        { "SYS:DATE.TZI", 20 },
        { "ERR:CFG.P1L", 11500 },
        { "ERR:CFG.P1L.DISPLAY", 11.5 },
        { "ERR:CFG.P1H.DISPLAY", 12.2 },
        { "DEV:UCFG.LOCK", "0" },
        { "GSM:CONF.SLM", 0 },
        { "GSM:CONF.SLM.DISPLAY", QVariant() },
        { "GPRS:APN1.PIN", QVariant() },
        { "REM:IPR1.IP", QString::fromLatin1(c_DefaultRemoteServer) },
        { "REM:IPR1.PORT", "2020" },
        { "SVER:INFO.VMIN31", 0 },
    };
    // Streaming the key after each check names the failing entry; otherwise the loop reports only
    // its own line.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(Value(QLatin1String(key)), value) << key;
}

TEST_F(ModuleProperties, TablesCarryTheMarksAndTheMirrorHoldsTheModuleValues)
{
    const TMemTable& props = m_Props.Properties();
    const TMemTable& mirror = m_Props.Mirror();
    // Both tables hold the single record that the harness built.
    EXPECT_EQ(props.RecordCount(), 1);
    EXPECT_EQ(mirror.RecordCount(), 1);
    EXPECT_EQ(mirror.FieldCount(), props.FieldCount() - 8) << "no account-code displays in the mirror";
    EXPECT_EQ(mirror.FieldIndex(QStringLiteral("IPC1:CFG.UC.DISPLAY1")), -1);
    int modules = 0;
    // Every field must be in the catalogue, with the catalogue's mark as its tag; only
    // module-marked fields are counted and compared with the mirror, so derived displays need not
    // appear there.
    for (int i = 0; i < props.FieldCount(); ++i) {
        const TMemField* field = props.Field(i);
        const TPropertyDeclaration* def = FindPropertyDeclaration(field->FieldName());
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(field->Tag(), def->Mark);
        if (field->Tag() != c_MarkModule)
            continue;
        ++modules;
        EXPECT_EQ(mirror.FieldValue(field->FieldName()), field->Value()) << field->FieldName().toStdString();
    }
    // The expression works out to 56 + 27 + 8 + 6 + 1 = 98 module fields, so adding a module field
    // to the catalogue changes this count.
    EXPECT_EQ(modules, 4 * 14 + 27 + 2 * 4 + 6 + 1);
    // This display is computed from the stored value, so it carries the derived mark and not the
    // module one.
    EXPECT_EQ(props.FieldByName(QStringLiteral("IPC1:CFG.LFQ.DISPLAY"))->Tag(), c_MarkDerived);
    // An identifier above FFF still shows in full.
    EXPECT_GE(props.FieldByName(QStringLiteral("IPC1:CFG.DID.HEX"))->Size(), 4);
}

TEST_F(ModuleProperties, LifeSignalPeriodUnitsAndRounding)
{
    // Typed displays are rounded, half to even, before they are multiplied; the display follows.
    const std::tuple<double, int, double> typed[]
        = { { 1.5, 120000, 2 }, { 2.5, 120000, 2 }, { 0.4, 0, 0 }, { 45, 2700000, 45 } };
    // Unit 3 is in force here, so one display step is 60000 ms. Both 1.5 and 2.5 round to 2 and
    // store 120000, 0.4 rounds to 0, and 45 × 60000 = 2700000.
    for (const auto& [display, stored, shown] : typed) {
        Set(LfqShown, display);
        EXPECT_EQ(Value(Lfq), stored) << display;
        EXPECT_EQ(Value(LfqShown), shown) << display;
    }

    // A unit change keeps the display and converts the value.
    Set(LfqShown, 1.0);
    // Moving from unit 3 to unit 4 keeps the display at 1.0 and rescales the value by the new
    // rate: 1 × 3600000.
    Set(LfqUnit, 4);
    EXPECT_EQ(Value(Lfq), 3600000);
    EXPECT_EQ(Value(LfqShown), 1.0);
    EXPECT_EQ(Value(LfqRate), 3600000);

    // A value set by code shows in the current unit, fractions included.
    Set(LfqUnit, 3);
    // 90000 / 60000 = 1.5, so no rounding happens on this path, unlike a typed display.
    Set(Lfq, 90000);
    EXPECT_EQ(Value(LfqShown), 1.5);

    // Values from the module choose their unit.
    const std::tuple<int, double, int, int> read[]
        = { { 7200000, 2, 4, 3600000 }, { 90000, 90, 2, 1000 }, { 1500, 1500, 1, 1 } };
    // In every row, shown × rate equals the milliseconds: 2 × 3600000, 90 × 1000 and 1500 × 1.
    // 90000 is not a whole number of 60000 or 3600000, and 1500 is not a whole number of 1000.
    for (const auto& [milliseconds, shown, unit, rate] : read) {
        SetFromModule(Lfq, milliseconds);
        EXPECT_EQ(Value(LfqShown), shown) << milliseconds;
        EXPECT_EQ(Value(LfqUnit), unit) << milliseconds;
        EXPECT_EQ(Value(LfqRate), rate) << milliseconds;
    }
    // While an operation runs, a unit change leaves the value alone.
    SetFromModule(LfqUnit, 3);
    // The 1500 read before survives the switch to unit 3, which a Set of the unit rescales as
    // shown above.
    EXPECT_EQ(Value(Lfq), 1500);
}

TEST_F(ModuleProperties, HexadecimalIdentifiers)
{
    // Identifiers show as upper-case hex padded to three digits: 10 gives "00A", 0 gives "000" and
    // 4095 gives "FFF", while 4096 needs a fourth digit, "1000".
    const std::tuple<const char*, int, const char*> numbers[] = { { "IPC1:CFG.DID", 4095, "FFF" },
        { "IPC2:CFG.DID", 4096, "1000" }, { "IPC3:CFG.SID", 10, "00A" }, { "IPC:CFG.SID", 0, "000" } };
    for (const auto& [key, value, hex] : numbers) {
        Set(QLatin1String(key), value);
        EXPECT_EQ(Value(QLatin1String(key) + QStringLiteral(".HEX")), QLatin1String(hex)) << key;
    }
    // Parsing runs the other way: 1A0 = 1×256 + 10×16 = 416.
    Set(QStringLiteral("IPC4:CFG.SID.HEX"), QStringLiteral("1A0"));
    EXPECT_EQ(Value(QStringLiteral("IPC4:CFG.SID")), 416);
    // An empty hex field stores 0; it does not leave the identifier null.
    Set(QStringLiteral("IPC:CFG.DID.HEX"), QString());
    EXPECT_EQ(Value(QStringLiteral("IPC:CFG.DID")), 0);
}

TEST_F(ModuleProperties, SimPinIsStoredEncipheredAndShownPlain)
{
    const QString stored = QStringLiteral("GPRS:APN2.PIN");
    const QString plain = QStringLiteral("GPRS:APN2.PIN.DISPLAY");
    // Typing the plain PIN fills the stored field with its cipher text. The checks rely only on a
    // length of 32, upper case and a round trip through PinCipherDecrypt, never on the exact
    // characters.
    Set(plain, QStringLiteral("1234"));
    const QString cipher = Value(stored).toString();
    EXPECT_EQ(cipher.size(), 32);
    EXPECT_EQ(cipher, cipher.toUpper());
    EXPECT_EQ(PinCipherDecrypt(cipher), QStringLiteral("1234"));

    // Clearing either side makes the other null, and writing the cipher back restores the plain
    // display.
    Set(plain, QString());
    EXPECT_EQ(Value(stored), QVariant());
    Set(stored, cipher);
    EXPECT_EQ(Value(plain), QStringLiteral("1234"));
    Set(stored, QString());
    EXPECT_EQ(Value(plain), QVariant());
}

TEST_F(ModuleProperties, AccountCodeSplitsAndJoins)
{
    // The protocol is set before the code is written. ProtocolChangeRules shows that a prefix
    // survives under this protocol and is dropped under the others.
    Set(QStringLiteral("IPC2:CFG.PROTO"), QStringLiteral("SIA IP"));
    const std::tuple<const char*, const char*, const char*> codes[]
        = { { "12ABCD", "12", "ABCD" }, { "ABC", "", "ABC" } };
    // The rest holds up to the last four characters and the prefix holds whatever comes before
    // them: "12ABCD" gives "12" and "ABCD", while "ABC" gives an empty prefix.
    for (const auto& [code, prefix, rest] : codes) {
        Set(QStringLiteral("IPC2:CFG.UC"), QLatin1String(code));
        EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC.DISPLAY1")).toString(), QLatin1String(prefix)) << code;
        EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC.DISPLAY2")).toString(), QLatin1String(rest)) << code;
    }
    // Writing either display joins them again, prefix first and rest second.
    Set(QStringLiteral("IPC2:CFG.UC.DISPLAY1"), QStringLiteral("34"));
    Set(QStringLiteral("IPC2:CFG.UC.DISPLAY2"), QStringLiteral("BEEF"));
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC")), QStringLiteral("34BEEF"));

    // The codes a file brings are split during its import, and nothing else while records are built.
    m_Props.SetInitPhase(true);
    // In the init phase alone the split is skipped, so DISPLAY2 keeps the "BEEF" set before.
    Set(QStringLiteral("IPC2:CFG.UC"), QStringLiteral("56CAFE"));
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC.DISPLAY2")), QStringLiteral("BEEF"));
    SetSetting(*m_Settings, Settings::Import, true);
    // With the import setting also on, the split runs again, and "78CAFE" yields the prefix "78".
    Set(QStringLiteral("IPC2:CFG.UC"), QStringLiteral("78CAFE"));
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC.DISPLAY1")), QStringLiteral("78"));
}

TEST_F(ModuleProperties, ProtocolChangeRules)
{
    // Each case gives the network, the force flag and the account code expected after leaving "SIA
    // IP" for the named protocol.
    struct TCase
    {
        const char* Protocol;
        const char* Network;
        int Force;
        const char* AccountCode;
    };
    // Start of each case: network "UDP", life signal off, prefixed account "12ABCD".
    const TCase cases[] = {
        { "ORBITON", "UDP", 1, "ABCD" },
        { "QOR", "TCP", 1, "ABCD" },
        { "SIA IP", "UDP", 0, "12ABCD" },
    };
    // Each pass first resets the protocol, network, force flag and code, so no case depends on
    // what an earlier case left behind.
    for (const TCase& c : cases) {
        Set(QStringLiteral("IPC2:CFG.PROTO"), QStringLiteral("SIA IP"));
        Set(QStringLiteral("IPC2:CFG.NP"), QStringLiteral("UDP"));
        Set(QStringLiteral("IPC2:CFG.FORCE"), 0);
        Set(QStringLiteral("IPC2:CFG.UC"), QStringLiteral("12ABCD"));
        Set(QStringLiteral("IPC2:CFG.PROTO"), QLatin1String(c.Protocol));
        EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.NP")), QLatin1String(c.Network)) << c.Protocol;
        EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.FORCE")), c.Force) << c.Protocol;
        EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC")), QLatin1String(c.AccountCode)) << c.Protocol;
        // chopped(4) drops the last four characters, so the expected prefix is "" for "ABCD" and
        // "12" for "12ABCD".
        EXPECT_EQ(
            Value(QStringLiteral("IPC2:CFG.UC.DISPLAY1")).toString(), QLatin1String(c.AccountCode).chopped(4))
            << c.Protocol;
    }
}

TEST_F(ModuleProperties, VoltageAndSmsLimitDisplays)
{
    // The voltage displays scale by 1000: 12.2 gives 12200, and 13800 gives 13.8.
    Set(QStringLiteral("ERR:CFG.P1L.DISPLAY"), 12.2);
    EXPECT_EQ(Value(QStringLiteral("ERR:CFG.P1L")), 12200);
    Set(QStringLiteral("ERR:CFG.P1H"), 13800);
    EXPECT_EQ(Value(QStringLiteral("ERR:CFG.P1H.DISPLAY")), 13.8);

    const QString limit = QStringLiteral("GSM:CONF.SLMF");
    const QString shown = QStringLiteral("GSM:CONF.SLMF.DISPLAY");
    Set(limit, 25);
    EXPECT_EQ(Value(shown), 25);
    // Zero and null map onto each other in both directions, and any other limit shows as itself.
    Set(limit, 0);
    EXPECT_EQ(Value(shown), QVariant()) << "no limit shows empty";
    Set(shown, 7);
    EXPECT_EQ(Value(limit), 7);
    Set(shown, QVariant());
    EXPECT_EQ(Value(limit), 0);
}

TEST_F(ModuleProperties, CommonAccountCodeIsCopiedOnlyWhenImportedIntoANewerModule)
{
    // There are three stages. Without import nothing is copied. With import but SVER:INFO.VMIN31
    // still at 0, nothing is copied either. Only with both does the common code reach all four
    // receivers.
    Set(QStringLiteral("IPC:CFG.UC"), QStringLiteral("AAAA"));
    EXPECT_EQ(Value(QStringLiteral("IPC3:CFG.UC")), QStringLiteral("0000"));
    SetSetting(*m_Settings, Settings::Import, true);
    Set(QStringLiteral("IPC:CFG.UC"), QStringLiteral("BBBB"));
    EXPECT_EQ(Value(QStringLiteral("IPC3:CFG.UC")), QStringLiteral("0000"))
        << "module without per-receiver codes";
    Set(QStringLiteral("SVER:INFO.VMIN31"), 1);
    Set(QStringLiteral("IPC:CFG.UC"), QStringLiteral("CCCC"));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Value(ReceiverKey(n, QStringLiteral("UC"))), QStringLiteral("CCCC")) << n;
}

TEST_F(ModuleProperties, TimeZoneFillsTheDateRulesWhenTheZoneIsKnown)
{
    // This builds a one-row zone table with integer columns, in the order the row values below are
    // written.
    TMemTable zones(QStringLiteral("mdTimeZones"));
    const char* columns[] = { "ID", "STD_BIAS", "STD_MONTH", "STD_DAY_OF_WEEK", "STD_DAY", "STD_HOUR",
        "STD_MIN", "DLT_BIAS", "DLT_MONTH", "DLT_DAY_OF_WEEK", "DLT_DAY", "DLT_HOUR", "DLT_MIN" };
    for (const char* column : columns)
        zones.AddField(QLatin1String(column), ftInteger);
    zones.Open();
    zones.Append();
    // The values are in column order, and the expected strings below can be read against them:
    // months 3 and 10, day 5, week day 0 shown as 1, hours 2 and 3 shown as 120 and 180, and TZ 60
    // against the bias of -60.
    const int budapest[] = { 20, -60, 10, 0, 5, 3, 0, -60, 3, 0, 5, 2, 0 };
    for (int i = 0; i < 13; ++i)
        zones.WriteField(i, budapest[i]);
    zones.Post();
    m_Props.SetTimeZones(&zones);

    Set(QStringLiteral("SYS:DATE.TZI"), 20);
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.TZ")), 60);
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.DLEN")), 1);
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.DLSUM")), QStringLiteral("3;5;1;120;60"));
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.DLWIN")), QStringLiteral("10;5;1;180;-60"));
    // Zone 77 has no row, so the date fields keep what zone 20 put there.
    Set(QStringLiteral("SYS:DATE.TZI"), 77);
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.TZ")), 60) << "an unknown zone changes nothing";

    // A new record takes the rules of zone 20.
    m_Props.InitModuleProperties();
    EXPECT_EQ(Value(QStringLiteral("SYS:DATE.DLSUM")), QStringLiteral("3;5;1;120;60"));
    // The table is local to this test, so the pointer is cleared before the table goes out of
    // scope.
    m_Props.SetTimeZones(nullptr);
}

TEST_F(ModuleProperties, CaptionExpansionAndLockHandlers)
{
    // m_Captions gets one (receiver, caption) pair per notification. The name wins while it is
    // set, the address shows while the name is empty, and clearing both sends an empty caption.
    m_Captions.clear();
    Set(QStringLiteral("IPC3:CFG.IP"), QStringLiteral("10.0.0.1"));
    Set(QStringLiteral("IPC3:CFG.NAME"), QStringLiteral("Centre"));
    Set(QStringLiteral("IPC3:CFG.NAME"), QString());
    Set(QStringLiteral("IPC3:CFG.IP"), QString());
    const std::vector<std::pair<int, QString>> captions
        = { { 3, "10.0.0.1" }, { 3, "Centre" }, { 3, "10.0.0.1" }, { 3, QString() } };
    EXPECT_EQ(m_Captions, captions);

    // Each SEI:CFG.EN write records a pair, and only the second flag differs once the
    // ReadWriteOperationStatus setting is 6.
    m_Expansion.clear();
    Set(QStringLiteral("SEI:CFG.EN"), 1);
    SetSetting(*m_Settings, Settings::ReadWriteOperationStatus, 6);
    Set(QStringLiteral("SEI:CFG.EN"), 1);
    Set(QStringLiteral("SEI:CFG.EN"), 0);
    const std::vector<std::pair<bool, bool>> expansion
        = { { true, true }, { true, false }, { false, false } };
    EXPECT_EQ(m_Expansion, expansion);

    // Clearing the lock does not leave it empty; it goes back to "0".
    Set(QStringLiteral("DEV:UCFG.LOCK"), QStringLiteral("1"));
    Set(QStringLiteral("DEV:UCFG.LOCK"), QString());
    EXPECT_EQ(Value(QStringLiteral("DEV:UCFG.LOCK")), QStringLiteral("0"));
}
