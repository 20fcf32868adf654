/*
 * Tests TNameRegister against a filtered TMemTable. InitNames collects the names of rows that are
 * not deleted, IsNameUnique says whether a name may go to a given row, and EditedRecId reports
 * which row an open edit belongs to.
 */
#include "common/memtable.h"
#include "model/tables/nameregister.h"
#include "model/tables/recordstatus.h"

#include <gtest/gtest.h>

namespace {

// The fixture owns the table and the register; the table hides every row whose STATUS is ssDeleted
// or higher.
class NameRegisterTest : public ::testing::Test
{
protected:
    NameRegisterTest()
        : m_Table(QStringLiteral("mdNames"))
    {
        m_Table.AddField(QStringLiteral("STATUS"), ftInteger);
        m_Table.AddField(QStringLiteral("NAME"), ftString, 20);
        // The deleted rows stay in the table, hidden, as in every mirrored table.
        m_Table.SetFilter([](const TMemTable& _table) {
            return _table.FieldValue(QStringLiteral("STATUS")).toInt() < ssDeleted;
        });
        m_Table.Open();
        m_Table.SetFiltered(true);
    }

    qint64 Add(int _status, const QString& _name)
    {
        m_Table.Append();
        m_Table.SetFieldValue(QStringLiteral("STATUS"), _status);
        m_Table.SetFieldValue(QStringLiteral("NAME"), _name);
        m_Table.Post();
        // TotalRecordCount counts hidden rows too, so the id of the new row is found even when its
        // status filters it out.
        return m_Table.StoredRecId(m_Table.TotalRecordCount() - 1);
    }

    TMemTable m_Table;
    TNameRegister m_Names;
};

} // namespace

TEST_F(NameRegisterTest, ANameIsUniqueUnlessAnotherLiveRowHoldsIt)
{
    const qint64 door = Add(ssNone, QStringLiteral("Door"));
    const qint64 firstHall = Add(ssModified, QStringLiteral("Hall"));
    const qint64 secondHall = Add(ssNew, QStringLiteral("Hall"));
    const qint64 gone = Add(ssDeleted, QStringLiteral("Gone"));
    m_Names.InitNames(m_Table, QStringLiteral("NAME"));
    // The count is 2, Door and Hall: the duplicate Hall counts once, and the deleted row is left
    // out.
    EXPECT_EQ(m_Names.Count(), 2);

    const struct
    {
        const char* Name;
        qint64 RecId;
        bool Unique;
    } cases[] = {
        { "Door", door, true }, // the row keeps its own name
        { "Door", secondHall, false },
        { "Door", 0, false }, // a row being inserted
        { "door", 0, true }, // names are compared exactly
        { "Window", 0, true },
        // Two rows share a name (as read from the module): the later one holds it, so editing the
        // earlier one keeps being refused.
        { "Hall", secondHall, true },
        { "Hall", firstHall, false },
        // A deleted row frees its name.
        { "Gone", 0, true },
        { "Gone", gone + 1000, true },
    };
    // Record id 0 stands for a row being inserted, which never owns a name.
    for (const auto& item : cases)
        EXPECT_EQ(m_Names.IsNameUnique(QString::fromLatin1(item.Name), item.RecId), item.Unique)
            << item.Name << " " << item.RecId;

    // After clearing, every name is free again.
    m_Names.ClearNames();
    EXPECT_TRUE(m_Names.IsNameUnique(QStringLiteral("Door"), 0));
}

TEST_F(NameRegisterTest, PostsAPendingEditAndKeepsTheCurrentRow)
{
    Add(ssNone, QStringLiteral("Door"));
    const qint64 hall = Add(ssNone, QStringLiteral("Hall"));
    m_Table.First();
    ASSERT_TRUE(m_Table.Edit());
    m_Table.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Porch"));
    const qint64 porch = m_Table.RecId();

    // InitNames posts the pending edit and stays on the row, so Porch is taken and Door is freed.
    m_Names.InitNames(m_Table, QStringLiteral("NAME"));
    EXPECT_EQ(m_Table.State(), tsBrowse);
    EXPECT_EQ(m_Table.RecId(), porch);
    EXPECT_FALSE(m_Names.IsNameUnique(QStringLiteral("Porch"), hall));
    EXPECT_TRUE(m_Names.IsNameUnique(QStringLiteral("Door"), hall));

    EXPECT_EQ(TNameRegister::EditedRecId(m_Table), porch);
    ASSERT_TRUE(m_Table.Append());
    // While a row is being appended there is no stored row yet, hence 0.
    EXPECT_EQ(TNameRegister::EditedRecId(m_Table), 0);
    m_Table.Cancel();
}
