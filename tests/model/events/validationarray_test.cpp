/*
 * Checks TValidationArray as FillValidationArray builds it, one entry per outer id and event type,
 * and IsPairTaken, which tests the edited row's INID and CTYPE against it. A pair counts as taken
 * when another live event holds it; the edited row's own holding is set aside, but a second holder
 * is not. Setup loads five input events and deletes C locally before any case runs.
 */
#include "common/localizer.h"
#include "eventsfixture.h"
#include "model/events/dminevents.h"
#include "model/events/dmserviceevents.h"
#include "model/events/validationarray.h"
#include "model/tables/recordstatus.h"

namespace {

// Input events as read: A (1, new event), B (1, recovery), C (2, new event, deleted locally), D and E
// (3, new event: a clash the module holds).
class ValidationArrayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_FALSE(m_Module.EventTable().StoreSelectResult(SelectResult({
            { QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("1") },
            { QStringLiteral("1"), QStringLiteral("B"), QStringLiteral("B"), QStringLiteral("3") },
            { QStringLiteral("2"), QStringLiteral("C"), QStringLiteral("C"), QStringLiteral("1") },
            { QStringLiteral("3"), QStringLiteral("D"), QStringLiteral("D"), QStringLiteral("1") },
            { QStringLiteral("3"), QStringLiteral("E"), QStringLiteral("E"), QStringLiteral("1") },
        })));
        ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QStringLiteral("C")));
        // C is deleted only locally; its input 2 pair must still count as free.
        ASSERT_TRUE(m_Module.DeleteInEvent());
    }

    TMemTable& Events() { return m_Module.EventTable().Table(); }

    std::unique_ptr<TMemTable> m_Inputs = MakeInputTable(6);
    TdmInEvents m_Module { *m_Inputs };
};

TEST_F(ValidationArrayTest, OneLiveEventPerInputAndType)
{
    const struct
    {
        const char* Edited; // UID of the modified event; nullptr appends
        int Input;
        const char* Type;
        // Whether IsPairTaken must report the pair as held by another live event.
        bool Taken;
    } cases[] = {
        { nullptr, 1, "1", true },
        { nullptr, 1, "3", true },
        { nullptr, 2, "1", false }, // its holder was deleted
        { nullptr, 2, "3", false },
        { nullptr, 9, "1", false }, // no such input: no entry, nothing to check
        { "A", 1, "1", false }, // unchanged
        { "A", 1, "3", true },
        { "A", 4, "3", false },
        { "D", 3, "1", true }, // both holders of a clash are refused
        { "E", 3, "1", true },
        { "E", 2, "1", false },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2/%3")
                         .arg(item.Edited ? QString::fromLatin1(item.Edited) : QStringLiteral("new"))
                         .arg(item.Input)
                         .arg(QString::fromLatin1(item.Type))
                         .toStdString());
        // Filled anew in each case, after the previous case's edit was cancelled.
        TValidationArray pairs;
        m_Module.FillValidationArray(pairs);
        // Six inputs with two types each make 12 entries, input by input: entry 5 is the second
        // type of input 3.
        ASSERT_EQ(pairs.Records().size(), 12u);
        EXPECT_EQ(pairs.Records().at(5).OutherId, QStringLiteral("3"));
        EXPECT_EQ(pairs.Records().at(5).EventType, QStringLiteral("3"));
        if (item.Edited) {
            ASSERT_TRUE(Events().Locate(QStringLiteral("UID"), QString::fromLatin1(item.Edited)));
            ASSERT_TRUE(m_Module.ModifyInEvent());
        } else {
            ASSERT_TRUE(m_Module.AppendInEvents());
        }
        Events().SetFieldValue(QStringLiteral("INID"), item.Input);
        Events().SetFieldValue(QStringLiteral("CTYPE"), QString::fromLatin1(item.Type));
        EXPECT_EQ(m_Module.IsPairTaken(pairs), item.Taken);
        // Cancelling restores the rows so the next case starts from the loaded state.
        m_Module.CancelInEvent();
    }
}

TEST(ValidationArray, ServiceEventsPairErrorTypesWithTypes)
{
    TLocalizer::Instance().Reset();
    TdmServiceEvents module;
    ASSERT_FALSE(module.EventTable().StoreSelectResult(SelectResult({
        { QStringLiteral("GSMA"), QStringLiteral("Gsm"), QStringLiteral("S1"), QStringLiteral("1"),
            QString() },
    })));
    TValidationArray pairs;
    module.FillValidationArray(pairs);
    // Service events pair ETYPE with CTYPE; the 14 entries run from GSMA to E24D.
    ASSERT_EQ(pairs.Records().size(), 14u);
    EXPECT_EQ(pairs.Records().at(0).OutherId, QStringLiteral("GSMA"));
    EXPECT_EQ(pairs.Records().at(13).OutherId, QStringLiteral("E24D"));

    ASSERT_TRUE(module.AppendServiceEvents());
    TMemTable& events = module.EventTable().Table();
    events.SetFieldValue(QStringLiteral("ETYPE"), QStringLiteral("GSMA"));
    // GSMA with the new row's starting type is S1's pair; changing CTYPE to 3 frees it.
    EXPECT_TRUE(module.IsPairTaken(pairs));
    events.SetFieldValue(QStringLiteral("CTYPE"), QStringLiteral("3"));
    EXPECT_FALSE(module.IsPairTaken(pairs));
    module.CancelServiceEvent();
}

} // namespace
