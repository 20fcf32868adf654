// The module's locks in the editors, and the pending-changes window.
#include "common/localizedtexts.h"
#include "model/properties/propertycatalogue.h"
#include "support/qtprinters.h"
#include "ui/channelspage.h"
#include "ui/frmpendingchangesdlg.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class PendingChanges : public testing::Test, public TWindowFixture
{
protected:
    // Marks the properties as holding a configuration and applies the channels page's rules before
    // the page is shown, so the editors start in the state the tests expect.
    void SetUp() override
    {
        DmMain->Properties().SetHoldsConfiguration(true);
        Window->ChannelsPage()->ApplyRules();
        Window->ShowPage(pgChannels);
    }
    // Editors are named by their property key, so a key finds its line edit on the channels page,
    // or gives nullptr if there is none.
    QLineEdit* Line(const QString& _key)
    {
        return Window->PageWidget(pgChannels)->findChild<QLineEdit*>(_key);
    }
    // The top-level rows of a tree as "name|column 1|column 2|...".
    static QStringList Rows(const QTreeWidget* _tree)
    {
        QStringList rows;
        for (int i = 0; i < _tree->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int column = 0; column < _tree->columnCount(); ++column)
                cells.append(_tree->topLevelItem(i)->text(column));
            // Empty cells keep their separators, so a row with an empty second column reads
            // "a||b".
            rows.append(cells.join(u'|'));
        }
        return rows;
    }

    TMessageCatcher m_Messages;
};

} // namespace

TEST_F(PendingChanges, ALockedPropertyCannotBeChangedInItsEditors)
{
    QLineEdit* name = Line(ReceiverKey(1, "NAME"));
    QLineEdit* period = Line(ReceiverKey(1, "LFQ.DISPLAY"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(period, nullptr);
    // A lock reply as the module would send it; after the refresh tick the locked values show,
    // with the stored 120000 appearing as "2" in the period's display editor.
    DmMain->Identity().GetLockSuccess(
        QStringLiteral("MARVIK:FCFG=000002IPC1:CFG.NAME=Fixed$IPC1:CFG.LFQ=120000$"));
    Window->RefreshTick();
    EXPECT_EQ(name->text(), QStringLiteral("Fixed"));
    EXPECT_EQ(period->text(), QStringLiteral("2"));
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(period->isEnabled());

    // Typing reaches no disabled editor, and the record refuses the change by the property's name.
    QTest::keyClicks(name, QStringLiteral("Other"));
    // The guard is asserted to pass before the stored value is read.
    ASSERT_TRUE(Window->Guard(QStringLiteral("test")));
    EXPECT_EQ(DmMain->Property(ReceiverKey(1, "NAME")), QStringLiteral("Fixed"));
    // SetPropertyValue returns nothing when it accepts a value, and a "key: reason" text when it
    // refuses one.
    const auto refusal
        = DmMain->Properties().SetPropertyValue(ReceiverKey(1, "NAME"), QStringLiteral("Other"));
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(*refusal, ReceiverKey(1, "NAME") + QStringLiteral(": ") + Tr(Texts::PropertyLocked));
    // The refused value never enters the write list.
    EXPECT_FALSE(DmMain->Properties().WriteTodo().Keys.contains(ReceiverKey(1, "NAME")));

    // The locks go with the connection.
    DmMain->LiftPropertyLocks();
    Window->RefreshTick();
    EXPECT_TRUE(name->isEnabled());
    EXPECT_TRUE(period->isEnabled());
    // Once unlocked, the display field carries the derived mark again.
    EXPECT_EQ(DmMain->PropertiesTable().FieldByName(ReceiverKey(1, "LFQ.DISPLAY"))->Tag(), c_MarkDerived);
}

TEST_F(PendingChanges, TheWindowListsAnEditBeforeItIsWritten)
{
    QAction* action = Window->ActPendingChanges();
    ASSERT_NE(action, nullptr);
    // The action is visible on the channels page, which is the page the fixture shows.
    EXPECT_TRUE(action->isVisible());
    Window->ShowPage(pgConnection);
    EXPECT_FALSE(action->isVisible()) << "only on the pages that write";
    Window->ShowPage(pgChannels);

    action->trigger();
    TfrmPendingChangesDlg* dialog = Window->PendingChangesDlg();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->PendingTree()->topLevelItemCount(), 0);
    EXPECT_EQ(dialog->PendingSummary()->text(), Tr(Texts::PendingChangesNone));

    // An entry still in its editor counts: the action stores it first.
    QLineEdit* name = Line(ReceiverKey(2, "NAME"));
    ASSERT_NE(name, nullptr);
    // Focus stays in the editor and editingFinished is never sent, so only the action's own commit
    // can store the entry.
    name->setFocus();
    name->setText(QStringLiteral("Centre"));
    action->trigger();
    // One pending row: the key, the change kind, an empty third column and the new value.
    EXPECT_EQ(Rows(dialog->PendingTree()),
        QStringList { ReceiverKey(2, "NAME") + QStringLiteral("|") + Tr(Texts::DiffChanged)
            + QStringLiteral("||Centre") });
    // One pending change and zero of the second count in the summary.
    EXPECT_EQ(dialog->PendingSummary()->text(), Tr(Texts::PendingChangesCount).arg(1).arg(0));
    EXPECT_TRUE(Rows(dialog->DefaultsTree()).contains(ReceiverKey(2, "NAME") + QStringLiteral("||Centre")));

    // Written (as the module confirmed it): nothing waits any more; the default listing stays.
    DmMain->SuccessWriteOperationStatusCallback();
    dialog->Refresh();
    EXPECT_EQ(dialog->PendingTree()->topLevelItemCount(), 0);
    EXPECT_TRUE(Rows(dialog->DefaultsTree()).contains(ReceiverKey(2, "NAME") + QStringLiteral("||Centre")));
    EXPECT_TRUE(m_Messages.Seen().empty());
}
