/*
 * Tests the module status list: the rows that TModuleStatus builds, how a positional status answer
 * fills them, how a single STATE frame updates one row, and how stored values become display
 * texts. The answers are built by Answer and Values from StatusAnswerKeys, so their order follows
 * the key list and not hand-written strings. The last test checks the QR symbol made from an
 * identifier string, including its quiet zone and finder pattern.
 */
#include "common/localizedtexts.h"
#include "model/status/modulestatus.h"
#include "model/status/tidqrcode.h"
#include "support/qtprinters.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A positional answer: the echo, then the values in the answer's order.
QString Answer(const QStringList& _values)
{
    // Each value is wrapped in angle brackets after the echo, so the values "1" and "0" give
    // "REM:STS1=<1><0>".
    QString text = QStringLiteral("REM:STS1=");
    for (const QString& value : _values)
        text += u'<' + value + u'>';
    return text;
}

// 44 values of a plain module; _overrides by key.
QStringList Values(int _count, const QMap<QString, QString>& _overrides = {})
{
    QStringList values;
    const QStringList& keys = StatusAnswerKeys();
    for (int i = 0; i < _count; ++i) {
        // Positions past the key list get keys such as "X45", which match no override and no rule
        // below, so they default to "0".
        const QString key = i < keys.size() ? keys.at(i) : QStringLiteral("X%1").arg(i);
        // Inputs and relays default to "1" and everything else to "0"; ValuesAreShownAsTexts shows
        // that "1" reads as Default for an input and as Active for a relay.
        QString value = key.startsWith(u"IN") || key.startsWith(u"RE") ? "1" : "0";
        if (key == u"TID")
            value = QStringLiteral("ABC123");
        if (key == u"VSU")
            value = QStringLiteral("13800");
        values.append(_overrides.value(key, value));
    }
    return values;
}

class ModuleStatusTest : public ::testing::Test
{
protected:
    // The list is built before every test, so Item lookups find their rows.
    void SetUp() override { m_Status.BuildModuleStatus2(true); }
    QString Text(const QString& _key) const
    {
        // A missing key yields a default TItem, so the helpers return an empty string and do not
        // fail.
        return m_Status.Item(_key).value_or(TModuleStatus::TItem {}).Text;
    }
    QString Value(const QString& _key) const
    {
        return m_Status.Item(_key).value_or(TModuleStatus::TItem {}).Value;
    }

    TModuleStatus m_Status;
};

TEST_F(ModuleStatusTest, TheListHasSixtyRowsInSevenGroups)
{
    const auto items = m_Status.Items();
    ASSERT_EQ(items.size(), 60);
    EXPECT_EQ(items.first().Key, QStringLiteral("FWV"));
    EXPECT_EQ(items.last().Key, QStringLiteral("S4S"));
    // IN7 is the first expansion row, with the caption XIN1.
    EXPECT_EQ(m_Status.Item("IN7")->Caption, QStringLiteral("XIN1"));
    EXPECT_TRUE(m_Status.Item("IN7")->Extension);
    EXPECT_EQ(m_Status.Item("S2S")->Caption, QStringLiteral("M2"));
    // Before any answer arrives, the cloud state shows the unsupported text in parentheses.
    EXPECT_EQ(Text("TAST"), u'(' + Tr(Texts::CloudNotSupported) + u')');
}

TEST_F(ModuleStatusTest, AnswersOfEveryLengthStoreWhatTheyHold)
{
    struct TCase
    {
        const char* Name;
        int Values;
        int Stored;
        QString Tast;
    };
    // The 45th value is the cloud state. Values past it are dropped, so 47 store 45, and a short
    // answer stores what it has. TID is expected only when at least 35 values are stored.
    const std::vector<TCase> cases = {
        { "no cloud state", 44, 44, u'(' + Tr(Texts::CloudNotSupported) + u')' },
        { "with the cloud state", 45, 45, Tr(Texts::Disconnected) },
        { "extra values ignored", 47, 45, Tr(Texts::Disconnected) },
        { "short: what is there", 20, 20, u'(' + Tr(Texts::CloudNotSupported) + u')' },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        // Resetting and rebuilding makes each case start from an empty list.
        m_Status.InitModuleStatus();
        m_Status.BuildModuleStatus2(true);
        EXPECT_EQ(m_Status.GetStatusSucces(Answer(Values(entry.Values))), entry.Stored);
        EXPECT_EQ(Text("TAST"), entry.Tast);
        EXPECT_EQ(m_Status.Value(QStringLiteral("RFP")), QStringLiteral("0"));
        EXPECT_EQ(m_Status.Value(QStringLiteral("TID")).isEmpty(), entry.Stored < 35);
    }
    m_Status.InitModuleStatus();
    // An empty answer stores nothing and leaves no raw values.
    EXPECT_EQ(m_Status.GetStatusSucces(QString()), 0);
    EXPECT_TRUE(m_Status.RawValues().isEmpty());
}

TEST_F(ModuleStatusTest, ValuesAreShownAsTexts)
{
    ASSERT_EQ(m_Status.GetStatusSucces(Answer(Values(45,
                  { { "TAM3", "1" }, { "IN4", "0" }, { "RE2", "0" }, { "S1S", "-1" }, { "S2S", "2" },
                      { "S3S", "7" }, { "SUTM", "42" }, { "RFP", "3" } }))),
        45);
    // TAM3=1 marks input 3 as tampered, which is stored as "2". An input at "0" reads as Active,
    // and so does a relay at "1".
    EXPECT_EQ(Value("IN3"), QStringLiteral("2"));
    EXPECT_EQ(Text("IN3"), Tr(Texts::Tamper));
    EXPECT_EQ(Text("IN4"), Tr(Texts::Active));
    EXPECT_EQ(Text("IN1"), Tr(Texts::Default));
    EXPECT_EQ(Text("RE1"), Tr(Texts::Active));
    EXPECT_EQ(Text("RE2"), Tr(Texts::Default));
    // An S1S of -1 shares the text of state 0, and 7 has no text at all.
    EXPECT_EQ(Text("S1S"), Tr(Texts::ServerState0));
    EXPECT_EQ(Text("S2S"), Tr(Texts::ServerState2));
    EXPECT_EQ(Text("S3S"), QString());
    EXPECT_EQ(Text("SUTM"), QStringLiteral("42 ") + Tr(Texts::Second));
    // Without a measured strength, the parentheses stay empty.
    EXPECT_EQ(Text("RFP"), Tr(Texts::RssiValue3) + QStringLiteral(" ()"));
    EXPECT_EQ(Text("VSU"), QLocale::system().toString(13.8, 'f', 2) + QStringLiteral(" V"));
    EXPECT_EQ(Text("TID"), QStringLiteral("ABC123"));
}

TEST_F(ModuleStatusTest, ExpansionBitFieldsSetTheTwentyFourRows)
{
    // INX1 = 5 sets bits 0 and 2, so IN7 and IN9 become "1". TAMX1 = 2 sets bit 1, so IN8 becomes
    // "2".
    ASSERT_EQ(m_Status.GetStatusSucces(Answer(Values(44, { { "INX1", "5" }, { "TAMX1", "2" } }))), 44);
    EXPECT_EQ(Value("IN7"), QStringLiteral("1"));
    EXPECT_EQ(Value("IN8"), QStringLiteral("2"));
    EXPECT_EQ(Value("IN9"), QStringLiteral("1"));
    for (int i = 10; i <= 30; ++i)
        EXPECT_EQ(Value(QStringLiteral("IN%1").arg(i)), QStringLiteral("0")) << i;
    // The top bit of 24 counts as well (the fields are unsigned).
    ASSERT_TRUE(m_Status.ReceiveModuleStatusInformation("STATE", "{TAMX1=8388608}", 1));
    // 8388608 = 2^23 is the 24th bit, and IN7 + 23 = IN30. The new TAMX1 no longer has bit 1 set,
    // so IN8 goes back to "0".
    EXPECT_EQ(Value("IN30"), QStringLiteral("2"));
    EXPECT_EQ(Value("IN8"), QStringLiteral("0"));
}

TEST_F(ModuleStatusTest, StatusFramesUpdateSingleRows)
{
    struct TCase
    {
        QString Information;
        int Level;
        bool Taken;
        QString Key;
        QString Value;
    };
    // Key case is ignored, so re1 reaches RE1. Level 0, a missing brace or a second '=' is refused
    // and leaves the row empty.
    const std::vector<TCase> cases = {
        { "{re1=0}", 1, true, "RE1", "0" },
        { "{IN2=0}", 2, true, "IN2", "0" },
        { "{TAM2=1}", 1, true, "IN2", "2" },
        { "{RE3=1}", 0, false, "RE3", "" },
        { "RE3=1}", 1, false, "RE3", "" },
        { "{RE3=1=2}", 1, false, "RE3", "" },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Information.toStdString());
        EXPECT_EQ(
            m_Status.ReceiveModuleStatusInformation("STATE", entry.Information, entry.Level), entry.Taken);
        EXPECT_EQ(Value(entry.Key), entry.Value);
    }
    // The refused frames left alone the value that the first frame set.
    EXPECT_EQ(m_Status.Value("RE1"), QStringLiteral("0"));
    // The measured strength goes with the class.
    ASSERT_TRUE(m_Status.ReceiveModuleStatusInformation("STATE", "{RFP=2}", 1));
    ASSERT_TRUE(m_Status.ReceiveModuleStatusInformation("STATE", "{MRSSI=-71}", 1));
    EXPECT_EQ(Text("RFP"), Tr(Texts::RssiValue2) + QStringLiteral(" (-71)"));
}

TEST(TidQrCode, TheIdentifierBecomesASymbolWithItsQuietZone)
{
    const TQrMatrix matrix = TidQrCode(QStringLiteral("ABC123"));
    // Version 1 (21 modules) fits the identifier with its byte-order mark, plus 4 on each side.
    ASSERT_EQ(matrix.Size, 29);
    for (int i = 0; i < matrix.Size; ++i) {
        EXPECT_FALSE(matrix.At(i, 0));
        EXPECT_FALSE(matrix.At(0, i));
        // Rows and columns 0 to 3 lie in the quiet zone, so every module there is light.
        EXPECT_FALSE(matrix.At(i, 3));
    }
    // The finder pattern's corner and its light ring.
    EXPECT_TRUE(matrix.At(4, 4));
    EXPECT_TRUE(matrix.At(10, 4));
    EXPECT_FALSE(matrix.At(5, 5));
    EXPECT_TRUE(matrix.At(6, 6));
    // Empty text gives no symbol, and 30 characters need more than version 1.
    EXPECT_TRUE(TidQrCode(QString()).IsEmpty());
    EXPECT_GT(TidQrCode(QString(30, u'Z')).Size, 29);
}

} // namespace
