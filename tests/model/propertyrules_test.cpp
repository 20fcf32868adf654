/*
 * Tests the rules that check property values: width, type, masks, choice lists, ranges, command
 * characters, link keys and the life-signal period bounds per protocol. It then checks how
 * SetPropertyValue applies them and runs the field handlers. Refusals are texts starting with the
 * key and ": ". A period outside its bound is replaced by the bound while a message is still
 * returned. A locked field is refused before any rule runs.
 */
#include "propertiesfixture.h"

#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertyconversions.h"
#include "model/properties/propertyrules.h"

TEST(PropertyRules, LifeSignalBoundsFollowTheProtocol)
{
    struct TCase
    {
        double Display;
        int Rate;
        const char* Protocol;
        bool Accepted;
        double BoundDisplay;
        int BoundUnit;
    };
    // The period is Display × Rate ms. Trace: 20 × 1000 = 20 s is below the 30-second bound for
    // both protocols, giving 30 seconds. 2 × 3600000 is above the QOR limit, giving 30 minutes,
    // but within SIA IP's limit. 25 hours is above SIA IP's limit, giving 24 hours.
    const TCase cases[] = {
        { 45, 1000, "QOR", true, 0, 0 }, { 30, 1000, "ORBITON", true, 0, 0 },
        { 30, 60000, "QOR", true, 0, 0 }, { 20, 1000, "QOR", false, 30, tuSecond },
        { 20, 1000, "SIA IP", false, 30, tuSecond }, { 2, 3600000, "QOR", false, 30, tuMinute },
        { 2, 3600000, "SIA IP", true, 0, 0 }, { 24, 3600000, "SIA IP", true, 0, 0 },
        { 25, 3600000, "SIA IP", false, 24, tuHour },
        { 1e12, 3600000, "QOR", false, 30, tuMinute }, // a product beyond every integer is above
    };
    for (const TCase& c : cases) {
        const TLifeSignVerdict verdict = CheckLifeSignPeriod(c.Display, c.Rate, QLatin1String(c.Protocol));
        EXPECT_EQ(verdict.Accepted, c.Accepted) << c.Display << " x " << c.Rate << " " << c.Protocol;
        if (c.Accepted)
            continue;
        EXPECT_EQ(verdict.Display, c.BoundDisplay) << c.Display;
        EXPECT_EQ(verdict.Unit, c.BoundUnit) << c.Display;
        const bool siaIp = QLatin1String(c.Protocol) == QLatin1String("SIA IP");
        // SIA IP refusals carry their own message text.
        EXPECT_EQ(verdict.Message,
            Tr(siaIp ? Texts::LifeSignValidationErrorSiaIp : Texts::LifeSignValidationError));
    }
}

TEST(PropertyRules, LinkKeyIsShortTextOrThirtyTwoHexDigits)
{
    // Up to 16 characters of any text pass, 17 are refused. Exactly 32 hex digits pass, with
    // either case. A non-hex digit or 31 digits are refused.
    const std::pair<QString, bool> keys[] = {
        { QString(), true },
        { QStringLiteral("any key #16 char"), true },
        { QStringLiteral("seventeen chars.."), false },
        { QString(20, u'k'), false },
        { QStringLiteral("00112233445566778899aabbccddeeFF"), true },
        { QStringLiteral("00112233445566778899aabbccddeeFG"), false },
        { QStringLiteral("00112233445566778899aabbccddeeF"), false },
    };
    for (const auto& [key, valid] : keys) {
        EXPECT_EQ(IsValidLinkKey(key), valid) << key.toStdString();
        // The same verdicts must come through the CRK property's rule.
        EXPECT_EQ(CheckPropertyValue(QStringLiteral("IPC2:CFG.CRK"), key).has_value(), !valid)
            << key.toStdString();
    }
}

TEST(PropertyRules, EveryCommandCharacterIsRefusedWithTheKeyNamed)
{
    // Covers CR and LF and the control codes 5, 6, 7 and 0, besides the printable command
    // characters.
    const QString refused = QStringLiteral("~<>=|&$%,^?\"'\r\n") + QChar(5) + QChar(6) + QChar(7) + QChar(0);
    for (const QChar ch : refused) {
        const auto error = CheckPropertyValue(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("ab") + ch);
        ASSERT_TRUE(error.has_value()) << int(ch.unicode());
        EXPECT_TRUE(error->startsWith(QStringLiteral("IPC1:CFG.NAME: "))) << error->toStdString();
        // The character sits third in "ab" + ch, so the refusal names position 3.
        EXPECT_TRUE(error->contains(QStringLiteral(" 3"))) << "the position: " << error->toStdString();
    }
    EXPECT_TRUE(
        CheckCommandCharacters(QStringLiteral("DateTime:NowStr"), QStringLiteral("2024.03.05. 13:30:05"))
        == std::nullopt);
    EXPECT_TRUE(
        CheckCommandCharacters(QStringLiteral("X"), QStringLiteral("a\rb"))->contains(QStringLiteral("CR")));
}

TEST(PropertyRules, WidthTypeMaskListAndRange)
{
    struct TCase
    {
        const char* Key;
        QString Value;
        bool Accepted;
    };
    // The cases show the bounds: 35 characters for NAME, ports 0 to 65535, dotted IPs of four
    // parts each at most 255, four-digit PINs, upper-case hex where a mask asks for it, SID.HEX up
    // to FFF, voltages with one decimal and a lower limit, and SLMF at most 60.
    const TCase cases[] = {
        { "IPC1:CFG.NAME", QString(35, u'n'), true },
        { "IPC1:CFG.NAME", QString(36, u'n'), false },
        { "IPC1:CFG.PORT", "65535", true },
        { "IPC1:CFG.PORT", "65536", false },
        { "IPC1:CFG.PORT", "80a", false },
        { "IPC1:CFG.PROTO", "SIA IP", true },
        { "IPC1:CFG.PROTO", "HTTP", false },
        { "IPC1:CFG.IP", "192.168.0.255", true },
        { "IPC1:CFG.IP", "192.168.0.256", false },
        { "IPC1:CFG.IP", "192.168.0", false },
        { "IPC1:CFG.IP", "a.b.c.d", false },
        { "GPRS:APN1.PIN.DISPLAY", "0123", true },
        { "GPRS:APN1.PIN.DISPLAY", "123", false },
        { "GPRS:APN1.PIN.DISPLAY", "12a4", false },
        { "IPC1:CFG.UC.DISPLAY1", "1F", true },
        { "IPC1:CFG.UC.DISPLAY1", "1f", false },
        { "IPC1:CFG.UC", "12ABCD", true },
        { "IPC1:CFG.UC", "2ABCD", false },
        { "IPC:CFG.UC", "ABCD", true },
        { "IPC3:CFG.SID.HEX", "FFF", true },
        { "IPC3:CFG.SID.HEX", "1000", false },
        { "IPC:CFG.SIAID", "0A1B2C", true },
        { "IPC:CFG.SIAID", "0A1B2C3", false },
        { "CALL:FWNR1.PN", "+36301234567", true },
        { "CALL:FWNR1.PN", "36 30", false },
        { "REM:IPR1.IP", "remote.example-1.com", true },
        { "REM:IPR1.IP", "remote_server", false },
        { "REM:IPR1.PORT", "2020", true },
        { "REM:IPR1.PORT", "20a0", false },
        { "TSTR:CFG.TP", "168", true },
        { "TSTR:CFG.TP", "0", false },
        { "ERR:CFG.P1L.DISPLAY", "12.2", true },
        { "ERR:CFG.P1L.DISPLAY", "12.25", false },
        { "ERR:CFG.P1L.DISPLAY", "9.9", false },
        { "GSM:CONF.SLMF.DISPLAY", "60", true },
        { "GSM:CONF.SLMF.DISPLAY", "61", false },
        { "GSM:CONF.SLM", "0", true },
        { "DEV:UCFG.LOCK", "2", false },
        { "GPRS:APN1.PIN", "00FF", true },
        { "GPRS:APN1.PIN", "00fz", false },
        // Empty leaves a property unset, whatever its rule.
        { "IPC1:CFG.IP", QString(), true },
        { "TSTR:CFG.TP", QString(), true },
        // Keys outside the record only have their characters checked.
        { "DateTime:NowStr", "2024.03.05. 13:30:05", true },
    };
    for (const TCase& c : cases) {
        const auto error = CheckPropertyValue(QLatin1String(c.Key), c.Value);
        EXPECT_EQ(!error.has_value(), c.Accepted) << c.Key << " = " << c.Value.toStdString();
        if (error) {
            EXPECT_TRUE(error->startsWith(QLatin1String(c.Key) + QStringLiteral(": ")))
                << error->toStdString();
        }
    }
}

namespace {
class PropertyEditing : public ::testing::Test, public PropertiesHarness
{
};
} // namespace

TEST_F(PropertyEditing, SetPropertyValueAppliesRulesAndHandlers)
{
    // A refused value leaves the earlier "Main" in place.
    EXPECT_EQ(
        m_Props.SetPropertyValue(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Main")), std::nullopt);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("Main"));
    EXPECT_TRUE(m_Props.SetPropertyValue(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("a|b")).has_value());
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("Main"));
    // Another case finds the field and its rules alike.
    EXPECT_EQ(m_Props.SetPropertyValue(QStringLiteral("ipc1:cfg.port"), QStringLiteral("70000")),
        QStringLiteral("IPC1:CFG.PORT: ") + Tr(Texts::PropertyValueRange).arg(0).arg(65535));
    EXPECT_EQ(
        m_Props.SetPropertyValue(QStringLiteral("ipc1:cfg.port"), QStringLiteral("7000")), std::nullopt);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.PORT")), 7000);
    EXPECT_TRUE(m_Props.SetPropertyValue(QStringLiteral("NO:SUCH.KEY"), QStringLiteral("1"))
                    ->startsWith(QStringLiteral("NO:SUCH.KEY: ")));

    // A period below its bound becomes 30 seconds; the message names the period. Switching
    // 1 minute to seconds makes it 1 second, which is below.
    const QString message = QStringLiteral("IPC2:CFG.LFQ: ") + Tr(Texts::LifeSignValidationError);
    EXPECT_EQ(m_Props.SetPropertyValue(QStringLiteral("IPC2:CFG.LFQ.ME"), QStringLiteral("2")), message);
    EXPECT_EQ(
        m_Props.SetPropertyValue(QStringLiteral("IPC2:CFG.LFQ.DISPLAY"), QStringLiteral("20")), message);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ")), 30000);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ.DISPLAY")), 30.0);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ.ME")), 2);
    // 45 seconds is within the bound and is taken unchanged as 45000.
    EXPECT_EQ(
        m_Props.SetPropertyValue(QStringLiteral("IPC2:CFG.LFQ.DISPLAY"), QStringLiteral("45")), std::nullopt);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ")), 45000);
    // Two hours are above the bound of "QOR" and become 30 minutes.
    ASSERT_EQ(m_Props.SetPropertyValue(QStringLiteral("IPC2:CFG.LFQ"), QStringLiteral("7200000")).has_value(),
        true);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ")), 1800000);
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.LFQ.ME")), 3);

    // A locked property is not editable.
    m_Props.Properties().FieldByName(QStringLiteral("IPC1:CFG.PORT"))->SetTag(c_MarkLocked);
    EXPECT_TRUE(
        m_Props.SetPropertyValue(QStringLiteral("IPC1:CFG.PORT"), QStringLiteral("1000")).has_value());
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.PORT")), 7000);
}
