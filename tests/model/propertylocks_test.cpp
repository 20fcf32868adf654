/*
 * Tests how values fixed by the module lock properties. ApplyLocks writes each fixed value a
 * record field exists for and sets lock marks on that field and the fields derived from it. It
 * records the locked keys, and LiftLocks restores the earlier marks. While locked, a field is
 * passed over by stored reads, refused by SetPropertyValue and kept out of the write to-do even
 * after an import. InitModuleProperties reapplies the locks to the rebuilt record.
 */
#include "propertiesfixture.h"

#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "model/properties/propertycatalogue.h"

namespace {

class PropertyLocks : public ::testing::Test, public PropertiesHarness
{
protected:
    // Resets the localizer so that the Tr texts compared below come from the same state in every
    // test.
    void SetUp() override { TLocalizer::Instance().Reset(); }
    // Lock state lives in the field's tag. The field is dereferenced unchecked, so the key must
    // exist in the record.
    int Mark(const char* _key) { return m_Props.Properties().FieldByName(QLatin1String(_key))->Tag(); }
};

// Covers three cases: a module field, a key the record does not know, and a field that is itself
// derived.
const QMap<QString, QString> c_Fixed { { QStringLiteral("IPC1:CFG.LFQ"), QStringLiteral("120000") },
    { QStringLiteral("IPC2:CFG.PORT.HEX.NOT.A.FIELD"), QStringLiteral("1") },
    // A derived field named by the module: locked, and a derived field again afterwards.
    { QStringLiteral("IPC2:CFG.DID.HEX"), QStringLiteral("0AB") } };

} // namespace

TEST_F(PropertyLocks, LockingAddsTenAndLiftingTakesTheSameTenAway)
{
    m_Props.ApplyLocks(c_Fixed);
    // 120000 ms shows as 2.0 in unit 3. The unit and display fields take the derived lock mark,
    // while the rate field stays only derived.
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ")), 120000);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")), 2.0) << "the fixed period shows as 2 minutes";
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.ME")), 3);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkLocked);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.DISPLAY"), c_MarkLockedDerived);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.ME"), c_MarkLockedDerived);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.RATE"), c_MarkDerived);
    EXPECT_EQ(Mark("IPC2:CFG.DID.HEX"), c_MarkLockedDerived);
    // The unknown key is dropped from Locks, so Locks lists exactly what was locked.
    EXPECT_EQ(m_Props.Locks().keys(),
        (QStringList { QStringLiteral("IPC1:CFG.LFQ"), QStringLiteral("IPC2:CFG.DID.HEX") }))
        << "an item the record does not know locks nothing";

    // A second reply replaces the first; marks never climb past one lock.
    m_Props.ApplyLocks(c_Fixed);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkLocked);

    m_Props.LiftLocks();
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkModule);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ.DISPLAY"), c_MarkDerived);
    EXPECT_EQ(Mark("IPC2:CFG.DID.HEX"), c_MarkDerived) << "a derived field never becomes a written one";
    EXPECT_TRUE(m_Props.Locks().isEmpty());
    // After lifting, an edit of the derived field leaves that key out of the to-do's Keys.
    Set(QStringLiteral("IPC2:CFG.DID.HEX"), QStringLiteral("0AC"));
    EXPECT_FALSE(m_Props.WriteTodo().Keys.contains(QStringLiteral("IPC2:CFG.DID.HEX")));
}

TEST_F(PropertyLocks, LockedPropertiesAreNeitherReadNorWrittenNorEditedAndSurviveARecreation)
{
    m_Props.ApplyLocks(c_Fixed);
    // The fixed LFQ in the reply is ignored, while PORT from the same row is stored.
    ASSERT_TRUE(m_Props.StoreReadReply(QStringLiteral("<0><IPC1:CFG><{LFQ^60000~PORT^4000}>\r")));
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ")), 120000) << "a read passes a locked property by";
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.PORT")), 4000);

    for (const char* key : { "IPC1:CFG.LFQ", "IPC1:CFG.LFQ.DISPLAY", "IPC1:CFG.LFQ.ME" }) {
        SCOPED_TRACE(key);
        // The locked field and both fields derived from it are refused alike. Each refusal starts
        // with the key and carries the locked text.
        const auto refusal = m_Props.SetPropertyValue(QLatin1String(key), QStringLiteral("5"));
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->startsWith(QLatin1String(key))) << refusal->toStdString();
        EXPECT_TRUE(refusal->contains(Tr(Texts::PropertyLocked)));
    }
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ")), 120000);

    // Every module property goes after an import, but never a locked one.
    SetSetting(*m_Settings, Settings::Import, true);
    EXPECT_FALSE(m_Props.WriteTodo().Keys.contains(QStringLiteral("IPC1:CFG.LFQ")));
    EXPECT_TRUE(m_Props.WriteTodo().Keys.contains(QStringLiteral("IPC1:CFG.PORT")));
    SetSetting(*m_Settings, Settings::Import, false);

    // A read starts from a new record; the module's fixed values stay in it.
    m_Props.InitModuleProperties();
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ")), 120000);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")), 2.0);
    EXPECT_EQ(Mark("IPC1:CFG.LFQ"), c_MarkLocked);
    EXPECT_TRUE(m_Props.IsLocked(QStringLiteral("IPC1:CFG.LFQ.ME")));
    EXPECT_FALSE(m_Props.IsLocked(QStringLiteral("IPC1:CFG.PORT")));
}
