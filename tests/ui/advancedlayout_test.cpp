// The advanced settings page, and the layouts of the window's grids and navigation kept between runs.
#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "ui/advancedpage.h"
#include "ui/inputspage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

// Each test starts from a loaded configuration with the factory reset lock at 1; ApplyRules runs
// after both changes so the page's editors reflect them.
class AdvancedPage : public testing::Test, public TWindowFixture
{
protected:
    void SetUp() override
    {
        DmMain->Properties().SetPropertyValue(QStringLiteral("DEV:UCFG.LOCK"), QStringLiteral("1"));
        DmMain->Properties().SetHoldsConfiguration(true);
        Window->AdvancedPage()->ApplyRules();
    }
    void SetLevel(int _level)
    {
        // The connected levels come from the module's answer; offline the tool has every right.
        const QString reply = _level == 2 ? QStringLiteral("SUPER_ADMIN_PASSWORD_ACCEPTED")
            : _level == 1                 ? QStringLiteral("ADMIN_PASSWORD_ACCEPTED")
                                          : QString();
        // Level 0 passes an empty reply; RefreshTick lets the window take up the new level, and
        // the assertion stops the test if the level does not come out as asked.
        DmMain->Identity().SetAdminPrivileges(false, reply, true, cmUDP);
        Window->RefreshTick();
        ASSERT_EQ(DmMain->AccessLevel(), _level);
    }
};

} // namespace

TEST_F(AdvancedPage, TheFactoryResetLockIsBoundAndEditableOnlyWithSuper)
{
    Window->ShowPage(pgAdvanced);
    ASSERT_TRUE(Window->PageBuilt(pgAdvanced));
    EXPECT_EQ(Window->CurrentPage(), pgAdvanced);
    QComboBox* lock = Window->AdvancedPage()->FactoryResetLockEditor();
    ASSERT_NE(lock, nullptr);
    // The combo box is bound both ways: its data is the property value, choosing an item writes
    // the property, and changing the property moves the selection back.
    EXPECT_EQ(lock->currentData().toString(), QStringLiteral("1"));
    EXPECT_EQ(lock->currentText(), Tr(Texts::FactoryResetLocked));
    Choose(lock, QStringLiteral("0"));
    EXPECT_EQ(DmMain->Property(QStringLiteral("DEV:UCFG.LOCK")), QStringLiteral("0"));
    DmMain->Properties().SetPropertyValue(QStringLiteral("DEV:UCFG.LOCK"), QStringLiteral("1"));
    EXPECT_EQ(lock->currentData().toString(), QStringLiteral("1"));

    // Only level 2 may edit the lock; levels 0 and 1 leave the editor disabled.
    for (const auto& [level, editable] : { std::pair { 0, false }, { 1, false }, { 2, true } }) {
        SetLevel(level);
        EXPECT_EQ(lock->isEnabled(), editable) << level;
    }
    // A property the module locked is not editable, not even with super.
    DmMain->PropertiesTable().FieldByName(QStringLiteral("DEV:UCFG.LOCK"))->SetTag(c_MarkLocked);
    // ApplyRules runs again so the editor is re-evaluated with the lock tag.
    Window->AdvancedPage()->ApplyRules();
    EXPECT_FALSE(lock->isEnabled());
}

TEST_F(AdvancedPage, TheActionShowsThePageExceptOnTheWifiVariant)
{
    QAction* action = Window->ActAdvancedOptions();
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isVisible());
    EXPECT_FALSE(Window->Navigation()->item(pgAdvanced)->isHidden());
    action->trigger();
    EXPECT_EQ(Window->CurrentPage(), pgAdvanced);

    // The Wi-Fi variant has no advanced settings: the action and the navigation item go, and the
    // page shown leaves for the general settings.
    DmMain->Identity().SetWifiVersion();
    Window->RefreshTick();
    // Another page is shown first, so the trigger below must leave it there rather than reach the
    // hidden advanced page.
    Window->ShowPage(pgSettings);
    EXPECT_FALSE(action->isVisible());
    EXPECT_TRUE(Window->Navigation()->item(pgAdvanced)->isHidden());
    action->trigger();
    EXPECT_EQ(Window->CurrentPage(), pgSettings);

    // No RefreshTick here: the modem variant and a page change are enough for the action and the
    // item to reappear.
    DmMain->Identity().SetModemVersion();
    Window->ShowPage(pgConnection);
    EXPECT_TRUE(action->isVisible());
    EXPECT_FALSE(Window->Navigation()->item(pgAdvanced)->isHidden());
}

namespace {

class WindowLayout : public testing::Test, public TWindowFixture
{
protected:
    // Found by object name, the same name that appears in its layout file.
    TTableGrid* Grid() { return Window->InputsPage()->findChild<TTableGrid*>(QStringLiteral("InputsGrid")); }
    QStringList LayoutFiles()
    {
        return QDir(Window->LayoutFolder()).entryList({ QStringLiteral("*.ini") }, QDir::Files, QDir::Name);
    }
    // The window of the next run, over the same data module and user folder.
    void Reopen()
    {
        // The old window is closed before it is destroyed, as at the end of a run; the new one is
        // created, finished with DoAfterCreated and shown, as at start-up.
        Window->close();
        Window.reset();
        Window = std::make_unique<TfrmMain>(*DmMain);
        Window->DoAfterCreated();
        Window->show();
        static_cast<void>(QTest::qWaitForWindowExposed(Window.get()));
    }
    // The user's arrangement of the inputs grid: the last column first, a width of its own, sorted
    // by the second column downwards.
    void Arrange(TTableGrid* _grid)
    {
        QHeaderView* header = _grid->horizontalHeader();
        // Automatic widths go off first; the flag is part of the recorded arrangement and must
        // survive as well.
        _grid->SetAutoColumnWidth(false);
        // With logical columns 0, 1, 2, moving the last to the front gives 2, 0, 1, so place 1
        // then holds logical column 0, which takes width 177 and the descending sort.
        header->moveSection(header->count() - 1, 0);
        header->resizeSection(header->logicalIndex(1), 177);
        _grid->sortByColumn(header->logicalIndex(1), Qt::DescendingOrder);
    }
    // Compared as a whole by the defaulted equality: visual order as logical indexes, the width at
    // place 1, the sort indicator (section -1 is none) and the auto-width flag.
    struct TArrangement
    {
        std::vector<int> Order;
        int Width = 0;
        int SortSection = -1;
        Qt::SortOrder SortOrder = Qt::AscendingOrder;
        bool AutoWidth = true;
        bool operator==(const TArrangement&) const = default;
    };
    static TArrangement ArrangementOf(TTableGrid* _grid)
    {
        const QHeaderView* header = _grid->horizontalHeader();
        TArrangement arrangement;
        for (int place = 0; place < header->count(); ++place)
            arrangement.Order.push_back(header->logicalIndex(place));
        arrangement.Width = header->sectionSize(header->logicalIndex(1));
        arrangement.SortSection = header->sortIndicatorSection();
        arrangement.SortOrder = header->sortIndicatorOrder();
        arrangement.AutoWidth = _grid->AutoColumnWidth();
        return arrangement;
    }
};

} // namespace

TEST_F(WindowLayout, GridColumnsAndNavigationSurviveANewWindowAndResetRestoresTheDefaults)
{
    TTableGrid* grid = Grid();
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->horizontalHeader()->count(), 3);
    const TArrangement defaults = ArrangementOf(grid);
    Arrange(grid);
    const TArrangement arranged = ArrangementOf(grid);
    ASSERT_NE(arranged, defaults);
    EXPECT_EQ(arranged.Width, 177);
    Window->Splitter()->setSizes({ 333, 700 });
    // Read back rather than assumed to be 333, since QSplitter may fit the sizes to the space
    // available.
    const int navigationWidth = Window->Splitter()->sizes().constFirst();

    Reopen();
    // Files are named after the page and grid, or the window and its navigation.
    EXPECT_TRUE(LayoutFiles().contains(QStringLiteral("Inputs.InputsGrid.ini")))
        << LayoutFiles().join(u' ').toStdString();
    EXPECT_TRUE(LayoutFiles().contains(QStringLiteral("frmMain.Navigation.ini")));
    grid = Grid();
    EXPECT_EQ(ArrangementOf(grid), arranged);
    EXPECT_EQ(Window->Splitter()->sizes().constFirst(), navigationWidth);

    // The table closed and opened again (a new read) keeps the user's arrangement.
    grid->Table().Close();
    grid->Table().Open();
    EXPECT_EQ(ArrangementOf(grid), arranged);

    Window->ShowPage(pgSettings);
    // Reset brings back the default order, no sort indicator, automatic widths and 220 pixels of
    // navigation; the width at place 1 is left unchecked, as automatic widths decide it.
    ASSERT_TRUE(Window->ActResetLayout()->isEnabled());
    Window->ActResetLayout()->trigger();
    const TArrangement reset = ArrangementOf(grid);
    EXPECT_EQ(reset.Order, defaults.Order);
    EXPECT_EQ(reset.SortSection, -1);
    EXPECT_TRUE(reset.AutoWidth);
    EXPECT_EQ(Window->Splitter()->sizes().constFirst(), 220);
}

TEST_F(WindowLayout, WithoutSaveLayoutClosingRemovesTheSavedLayouts)
{
    Arrange(Grid());
    Reopen();
    ASSERT_FALSE(LayoutFiles().isEmpty());
    // With the setting off, the next close deletes the files and the folder itself, and the new
    // window's grid falls back to automatic widths.
    DmMain->SetSetting(QStringLiteral("SAVE_LAYOUT"), false);
    Reopen();
    EXPECT_TRUE(LayoutFiles().isEmpty()) << LayoutFiles().join(u' ').toStdString();
    EXPECT_FALSE(QDir(Window->LayoutFolder()).exists());
    EXPECT_TRUE(Grid()->AutoColumnWidth());
}

TEST_F(WindowLayout, ALayoutThatDoesNotFitTheGridLeavesItsDefaults)
{
    TTableGrid* grid = Grid();
    const TArrangement defaults = ArrangementOf(grid);
    QDir().mkpath(Window->LayoutFolder());
    // Both headers come with AutoWidth=0, yet every default must hold, auto width included: a
    // header that does not fit the grid discards the whole layout.
    for (const QByteArray& header : { QByteArray("garbage"), QByteArray() }) {
        QFile file(QDir(Window->LayoutFolder()).filePath(QStringLiteral("Inputs.InputsGrid.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Layout]\nAutoWidth=0\nHeader=" + header.toBase64() + "\n");
        file.close();
        Window.reset();
        Window = std::make_unique<TfrmMain>(*DmMain);
        Window->DoAfterCreated();
        EXPECT_EQ(ArrangementOf(Grid()), defaults);
    }
}
