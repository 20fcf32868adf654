// The grids' filter row and CSV export: what is shown, filtered and sorted is what is saved.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "ui/filterheader.h"
#include "ui/tablegrid.h"

#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TableGrid : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Table.AddField(QStringLiteral("ID"), ftInteger);
        m_Table.AddField(QStringLiteral("NAME"), ftString, 40);
        m_Table.AddField(QStringLiteral("ZONE"), ftInteger);
        m_Table.AddField(QStringLiteral("HIDDEN"), ftString, 10);
        m_Table.Open();
        Add(1, QStringLiteral("Bejárati ajtó"), 3);
        Add(2, QStringLiteral("Garázs; hátsó"), 12);
        Add(3, QStringLiteral("AJTÓ \"B\""), 7);
        Add(4, QStringLiteral("Ablak"), 12);
        // The grid shows NAME, ZONE and ID in that order, so grid column 0 is NAME and column 2 is
        // ID; HIDDEN is in the table but not in the grid, and the exported file shows it never
        // reaches the CSV either.
        m_Grid = std::make_unique<TTableGrid>(m_Table,
            std::vector<TTableGrid::TColumn> {
                { QStringLiteral("NAME"), &Texts::LabelName },
                { QStringLiteral("ZONE"), &Texts::LabelZone, {},
                    [](const TMemTable& _table, int _row) {
                        // The shown zone is "Z" followed by the stored number, so zone 12 is shown
                        // as "Z12", and filters and the CSV see that text.
                        return QStringLiteral("Z%1").arg(
                            _table.RowValue(_row, _table.FieldIndex(QStringLiteral("ZONE"))).toInt());
                    } },
                { QStringLiteral("ID"), &Texts::LabelInputId },
            });
        m_Grid->resize(600, 300);
        m_Grid->show();
        // The editor checks need the grid laid out on screen, so the test waits for it to be
        // shown; the wait's result is dropped.
        static_cast<void>(QTest::qWaitForWindowExposed(m_Grid.get()));
    }

    void Add(int _id, const QString& _name, int _zone)
    {
        // A failed ASSERT in this helper returns only from Add, not from the calling test.
        ASSERT_TRUE(m_Table.Append());
        m_Table.SetFieldValue(QStringLiteral("ID"), _id);
        m_Table.SetFieldValue(QStringLiteral("NAME"), _name);
        m_Table.SetFieldValue(QStringLiteral("ZONE"), _zone);
        // Every row carries a value that no grid column shows.
        m_Table.SetFieldValue(QStringLiteral("HIDDEN"), QStringLiteral("secret"));
        ASSERT_TRUE(m_Table.Post());
    }

    // The first column of every row shown.
    QStringList Names() const
    {
        QStringList names;
        for (int row = 0; row < m_Grid->RowCount(); ++row)
            names << m_Grid->CellText(row, 0);
        return names;
    }

    // Each test gets a new table with rows 1 to 4, where rows 2 and 4 share zone 12.
    TMemTable m_Table { QStringLiteral("mdGridTest") };
    std::unique_ptr<TTableGrid> m_Grid;
};

} // namespace

TEST_F(TableGrid, FilterIsCaseInsensitiveContainsOnTheShownTextAndAllFiltersMustMatch)
{
    m_Grid->SetFilterText(0, QStringLiteral("ajtó"));
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("Bejárati ajtó"), QStringLiteral("AJTÓ \"B\"") }));
    // The zone column shows "Z" and the number: its filter sees that text, not the stored number.
    m_Grid->SetFilterText(1, QStringLiteral("z7"));
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("AJTÓ \"B\"") }));
    m_Grid->SetFilterText(0, QString());
    m_Grid->SetFilterText(1, QStringLiteral("Z12"));
    // Only zones 12 give "Z12", which keeps Garázs and Ablak in their insertion order, as no
    // column is sorted.
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("Garázs; hátsó"), QStringLiteral("Ablak") }));
    m_Grid->ClearFilters();
    EXPECT_EQ(m_Grid->RowCount(), 4);
}

TEST_F(TableGrid, FilterEditorsFollowTheColumnsAndTypingFilters)
{
    auto* header = m_Grid->FilterHeader();
    ASSERT_NE(header, nullptr);
    // One editor per shown column, laid out under its caption.
    for (int column = 0; column < 3; ++column) {
        QLineEdit* editor = header->Editor(header->logicalIndex(column));
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->isVisible());
        // Each editor is as wide as its column's section.
        EXPECT_EQ(editor->width(), header->sectionSize(header->logicalIndex(column)));
        // The editors sit below the caption area's bottom edge.
        EXPECT_GE(editor->y(), header->viewport()->geometry().bottom());
    }
    // The grid's first column is NAME though the table's field order puts ID first.
    QLineEdit* nameFilter = header->Editor(header->logicalIndex(0));
    // Typing one key at a time filters as the text changes; "GAR" matches only "Garázs; hátsó"
    // whatever the case.
    QTest::keyClicks(nameFilter, QStringLiteral("GAR"));
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("Garázs; hátsó") }));
    EXPECT_EQ(m_Grid->FilterText(0), QStringLiteral("GAR"));
}

TEST_F(TableGrid, FilterAndSortingCombineAndNewRowsAreFiltered)
{
    m_Grid->sortByColumn(m_Grid->FilterHeader()->logicalIndex(0), Qt::AscendingOrder);
    // "1" is in "Z12" but not in "Z3" or "Z7", so only the two zone 12 rows stay, sorted by name.
    m_Grid->SetFilterText(1, QStringLiteral("1"));
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("Ablak"), QStringLiteral("Garázs; hátsó") }));
    // Zone 1 shows as "Z1", which holds "1", so the new row is kept and sorts first; zone 3 of the
    // next row does not match.
    Add(5, QStringLiteral("Aa first"), 1);
    Add(6, QStringLiteral("Zz filtered out"), 3);
    EXPECT_EQ(Names(),
        QStringList(
            { QStringLiteral("Aa first"), QStringLiteral("Ablak"), QStringLiteral("Garázs; hátsó") }));
    // A row that stops matching after an edit leaves the grid.
    ASSERT_TRUE(m_Table.Locate(QStringLiteral("ID"), 4));
    ASSERT_TRUE(m_Table.Edit());
    // Ablak's zone 2 shows "Z2", which holds no "1", so Ablak is filtered out.
    m_Table.SetFieldValue(QStringLiteral("ZONE"), 2);
    ASSERT_TRUE(m_Table.Post());
    EXPECT_EQ(Names(), QStringList({ QStringLiteral("Aa first"), QStringLiteral("Garázs; hátsó") }));
}

TEST_F(TableGrid, CsvHasTheShownCaptionsAndTheRowsAsFilteredAndSorted)
{
    // Logical column 2 is ID, so rows run from ID 4 down to ID 1.
    m_Grid->sortByColumn(m_Grid->FilterHeader()->logicalIndex(2), Qt::DescendingOrder);
    m_Grid->SetFilterText(0, QStringLiteral("a"));
    m_Grid->SetFilterText(1, QStringLiteral("z"));
    // "a" is in all four names and "z" is in every zone text, so CsvRows gives the caption row
    // plus all four rows.
    const QList<QStringList> rows = m_Grid->CsvRows();
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(
        rows.at(0), QStringList({ Tr(Texts::LabelName), Tr(Texts::LabelZone), Tr(Texts::LabelInputId) }));
    EXPECT_EQ(
        rows.at(1), QStringList({ QStringLiteral("Ablak"), QStringLiteral("Z12"), QStringLiteral("4") }));
    EXPECT_EQ(rows.at(4),
        QStringList({ QStringLiteral("Bejárati ajtó"), QStringLiteral("Z3"), QStringLiteral("1") }));

    // A column the user hid is left out; a moved one is saved where it is shown.
    QHeaderView* header = m_Grid->FilterHeader();
    header->setSectionHidden(header->logicalIndex(2), true);
    // The zone section moves from shown position 1 to 0, so Zone comes before Name in the file.
    header->moveSection(1, 0);
    // The filter index is the column's place in the grid's column list, not its shown position,
    // since the NAME filter keeps the Garázs row; the "z" filter on zones still applies.
    m_Grid->SetFilterText(0, QStringLiteral("garázs"));
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("grid.csv"));
    QString error;
    ASSERT_TRUE(m_Grid->ExportCsv(file, &error)) << error.toStdString();
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The expected file starts with a byte order mark, separates fields with ';', ends lines with
    // CRLF and quotes the name because it holds ';'.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()),
        QStringLiteral("\uFEFF") + Tr(Texts::LabelZone) + u';' + Tr(Texts::LabelName)
            + QStringLiteral("\r\nZ12;\"Garázs; hátsó\"\r\n"));
}

TEST_F(TableGrid, ExportActionIsInThePopupMenu)
{
    ASSERT_NE(m_Grid->CsvExportAction(), nullptr);
    // With this policy the grid's own actions make up its popup menu.
    EXPECT_EQ(m_Grid->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_TRUE(m_Grid->actions().contains(m_Grid->CsvExportAction()));
    EXPECT_EQ(m_Grid->CsvExportAction()->text(), Tr(Texts::GridCsvExport));
}
