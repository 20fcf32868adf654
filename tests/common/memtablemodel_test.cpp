/*
 * Tests TMemTableModel, a Qt item model laid over a TMemTable, with a fixture holding a hidden
 * RecKey, the integer LFQ, its float display labelled Period, a boolean ON and a calculated TEXT.
 * The two change handlers share m_InHandler so that LFQ and its display stay in a 1000 to 1 ratio
 * without calling each other back and forth. The tests check which fields become columns, the data
 * per role, and the item flags. They also check that setData edits and posts through the table,
 * and that the model follows inserts, pending edits, sorting, deletes, filters, bulk changes and
 * Close. QAbstractItemModelTester in fatal mode checks the model's consistency while this happens.
 */
#include "common/memtable.h"
#include "common/memtablemodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class MemTableModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hidden field gets no column, so the columns are LFQ 0, Period 1, ON 2 and TEXT 3.
        m_Table.AddField(QStringLiteral("RecKey"), ftInteger)->SetVisible(false);
        m_Raw = m_Table.AddField(QStringLiteral("LFQ"), ftInteger);
        m_Display = m_Table.AddField(QStringLiteral("LFQ.DISPLAY"), ftFloat);
        m_Display->SetDisplayLabel(QStringLiteral("Period"));
        m_On = m_Table.AddField(QStringLiteral("ON"), ftBoolean);
        // For a raw value of 1500 this yields "1500 ms".
        m_Table.AddCalcField(QStringLiteral("TEXT"), ftString,
            [this](const TMemTable&) { return QVariant(m_Raw->AsString() + QStringLiteral(" ms")); });
        // The raw value and its display in seconds keep each other in step.
        m_Raw->SetOnChange([this](TMemField& _sender) {
            // Trace for raw = 1500: this handler sets the flag and writes 1.5 to the display,
            // whose handler sees the flag and returns.
            if (m_InHandler)
                return;
            m_InHandler = true;
            m_Display->SetAsFloat(_sender.AsInteger() / 1000.0);
            m_InHandler = false;
        });
        m_Display->SetOnChange([this](TMemField& _sender) {
            if (m_InHandler)
                return;
            m_InHandler = true;
            m_Raw->SetAsInteger(qRound(_sender.AsFloat() * 1000));
            m_InHandler = false;
        });
        m_Table.Open();
    }

    // Only the raw value is assigned; the display follows through the handler.
    void AddRow(int _raw)
    {
        ASSERT_TRUE(m_Table.Append());
        ASSERT_TRUE(m_Raw->SetAsInteger(_raw));
        ASSERT_TRUE(m_Table.Post());
    }

    TMemTable m_Table { QStringLiteral("mdPeriods") };
    TMemField* m_Raw = nullptr;
    TMemField* m_Display = nullptr;
    TMemField* m_On = nullptr;
    bool m_InHandler = false;
};

} // namespace

TEST_F(MemTableModelTest, ShowsVisibleFieldsWithTheirRolesAndFlags)
{
    AddRow(1500);
    TMemTableModel model(&m_Table);
    ASSERT_EQ(model.columnCount(), 4) << "the hidden field is no column";
    ASSERT_EQ(model.rowCount(), 1);
    // A column header shows the field name unless a display label is set.
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("LFQ"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Period"));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 1500);
    EXPECT_EQ(model.data(model.index(0, 1)).toDouble(), 1.5);
    // A null boolean reads as Unchecked through CheckStateRole.
    EXPECT_EQ(model.data(model.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("1500 ms"));
    EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 2)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, 3)) & Qt::ItemIsEditable) << "calculated";
    // Making the field read-only clears the editable flag, and setData is refused.
    m_Raw->SetReadOnly(true);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(model.index(0, 0), 1));

    // Hiding a field after the model exists removes its column, so ON moves to column 1.
    m_Display->SetVisible(false);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("ON"));
}

TEST_F(MemTableModelTest, EditsGoThroughTheTableAndItsHandlers)
{
    AddRow(1000);
    AddRow(2000);
    TMemTableModel model(&m_Table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The model makes row 0 current, edits, assigns 2.5 and posts. The display handler turns this
    // into a raw value of 2500, and the calculated text follows.
    ASSERT_TRUE(model.setData(model.index(0, 1), 2.5));
    EXPECT_EQ(m_Table.State(), tsBrowse) << "posted";
    EXPECT_EQ(m_Table.RecNo(), 1) << "the table moved to the edited row";
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 2500) << "the handler ran";
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("2500 ms"));
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.last().at(0).value<QModelIndex>().row(), 0);

    ASSERT_TRUE(model.setData(model.index(1, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m_Table.RowValue(1, m_On->Index()).toBool());

    // "soon" is not an integer, so the assignment fails and the model cancels the edit, leaving
    // 2000.
    EXPECT_FALSE(model.setData(model.index(1, 0), QStringLiteral("soon")));
    EXPECT_EQ(m_Table.State(), tsBrowse) << "the failed edit was cancelled";
    EXPECT_EQ(model.data(model.index(1, 0), Qt::EditRole).toInt(), 2000);
}

TEST_F(MemTableModelTest, FollowsEveryKindOfTableChange)
{
    TMemTableModel model(&m_Table);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    for (int raw : { 3000, 1000, 2000 })
        AddRow(raw);
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(model.rowCount(), 3);

    // RecNo 2 is model row 1, raw 1000. The pending 7000 shows as 7.0 until Cancel restores 1.0.
    ASSERT_TRUE(m_Table.SetRecNo(2));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Raw->SetAsInteger(7000));
    EXPECT_EQ(model.data(model.index(1, 1)).toDouble(), 7.0) << "the pending edit shows";
    m_Table.Cancel();
    EXPECT_EQ(model.data(model.index(1, 1)).toDouble(), 1.0);

    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("LFQ")));
    EXPECT_EQ(model.data(model.index(0, 0), Qt::EditRole).toInt(), 1000);
    AddRow(1500);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::EditRole).toInt(), 1500);
    // The row with raw 1000 becomes 9000 and moves to the last of rows 1500, 2000, 3000, 9000.
    ASSERT_TRUE(m_Table.Locate(QStringLiteral("LFQ"), 1000));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Raw->SetAsInteger(9000));
    ASSERT_TRUE(m_Table.Post());
    EXPECT_EQ(model.data(model.index(3, 0), Qt::EditRole).toInt(), 9000) << "moved to its sorted place";

    ASSERT_TRUE(m_Table.Delete());
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_GE(removed.count(), 1);

    // Only 2000 and 3000 reach the limit, leaving 2 rows.
    m_Table.SetFilter([this](const TMemTable&) { return m_Raw->AsInteger() >= 2000; });
    m_Table.SetFiltered(true);
    EXPECT_EQ(model.rowCount(), 2);

    const int resets = reset.count();
    // The ten rows arrive as one model reset instead of ten inserts, and all pass the filter,
    // giving 12 rows.
    m_Table.DisableControls();
    for (int i = 0; i < 10; ++i)
        AddRow(4000 + i);
    m_Table.EnableControls();
    EXPECT_EQ(reset.count(), resets + 1);
    EXPECT_EQ(model.rowCount(), 12);

    m_Table.Close();
    EXPECT_EQ(model.rowCount(), 0);
}
