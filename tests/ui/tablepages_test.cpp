// The schemas and inputs pages: the rules of the edit actions, the schema and input dialogs with
// their checks, and the grids following every edit.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/properties/propertycatalogue.h"
#include "model/tables/recordstatus.h"
#include "ui/fieldbinder.h"
#include "ui/frminputdlg.h"
#include "ui/frmshemadlg.h"
#include "ui/inputspage.h"
#include "ui/pagetables.h"
#include "ui/shemaspage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace {

// Types into a dialog's editor and leaves the entry as a user would by moving on (Return would
// also press the dialog's default button).
void TypeInto(QLineEdit* _editor, const QString& _text)
{
    // Focus is set first so the editor is the dialog's focus widget when its handlers run; setText
    // alone does not emit editingFinished, so the signal is emitted by hand.
    _editor->setFocus();
    _editor->setText(_text);
    Q_EMIT _editor->editingFinished();
}

// Acts on a modal dialog once it is on screen (its ShowModal does not return before it closes),
// and closes it with cancel if the steps left it open.
class TDialogDriver
{
public:
    // The driver must be built before the call that opens the dialog, because that call blocks in
    // the dialog's modal loop. The 10 ms timer fires inside that loop.
    TDialogDriver(QDialog* _dialog, std::function<void()> _steps)
    {
        m_Timer.setInterval(10);
        // The lambda captures this, so the driver must outlive the modal call it watches; each
        // test keeps it in a local that lasts past that call.
        QObject::connect(&m_Timer, &QTimer::timeout, [this, _dialog, _steps] {
            // Ticks pass while the dialog is not yet shown or while a message box is up, so the
            // steps never run under a message that the TMessageCatcher answers first.
            if (!_dialog->isVisible() || MessageOnScreen())
                return;
            // The timer stops before the steps so they run once only, even when a step opens a
            // nested modal loop (an OK that raises a warning) and timers keep firing inside it.
            m_Timer.stop();
            m_Opened = true;
            _steps();
            // Without this reject, a case that leaves the dialog open would keep the modal call,
            // and so the test, waiting for ever.
            if (_dialog->isVisible())
                _dialog->reject();
        });
        m_Timer.start();
    }
    // Stays false when the action refuses before showing the dialog; the schema-limit test relies
    // on this.
    bool Opened() const { return m_Opened; }

private:
    QTimer m_Timer;
    bool m_Opened = false;
};

// Each test gets a fresh data module and main window from TWindowFixture. m_Messages answers every
// message box that appears during a modal call.
class TablePages : public testing::Test, public TWindowFixture
{
protected:
    TShemas& Shemas() { return Window->PageTables().Shemas(); }
    TInputs& Inputs() { return Window->PageTables().Inputs(); }
    TShemasPage* ShemasPage() { return Window->ShemasPage(); }
    TfrmShemaDlg* ShemaDlg() { return Window->ShemasPage()->Dialog(); }
    TfrmInputDlg* InputDlg() { return Window->InputsPage()->Dialog(); }

    // Makes the schema of that name the current row; false when there is none.
    bool SelectShema(const QString& _name) { return Shemas().Table().Locate(QStringLiteral("NAME"), _name); }
    QString ShemaValue(const QString& _name, const QString& _field)
    {
        return SelectShema(_name) ? Shemas().Table().FieldValue(_field).toString() : QStringLiteral("<none>");
    }
    // Adds a schema as the dialog would.
    void AddShema(const QString& _name)
    {
        // A failed ASSERT here returns only from this helper; the calling test goes on.
        ASSERT_TRUE(Shemas().AppendShema());
        Shemas().Table().SetFieldValue(QStringLiteral("NAME"), _name);
        ASSERT_TRUE(Shemas().PostShema(ssNew));
    }
    // The text the schemas grid shows for the schema in column _column (0 name, 1..4 channels).
    QString GridText(TTableGrid* _grid, const QString& _name, int _column)
    {
        // Reads what the grid displays, not the table, so hidden (deleted) rows are not found. The
        // first row whose column 0 matches is used.
        for (int row = 0; row < _grid->RowCount(); ++row)
            if (_grid->CellText(row, 0) == _name)
                return _grid->CellText(row, _column);
        return QStringLiteral("<none>");
    }
    QString InputValue(const QString& _id, const QString& _field)
    {
        return Inputs().Table().Locate(QStringLiteral("ID"), _id)
            ? Inputs().Table().FieldValue(_field).toString()
            : QStringLiteral("<none>");
    }

    // Members are built after the bases, so the catcher starts polling only once the window is up.
    TMessageCatcher m_Messages;
};

// One refusal case of the schema dialog: how the dialog is opened, what is typed into it, and the
// single warning and focus expected.
struct TShemaDlgCase
{
    const char* Title;
    // Picks the page action that opens the dialog: append, clone or modify.
    TEditState State;
    // The schema cloned or modified.
    const char* Source;
    // nullptr leaves the name editor untouched, which the clone and modify cases need to keep the
    // source's name.
    const char* Name;
    // Channels chosen for slots 1..4; nullptr leaves a slot as it is.
    std::array<const char*, 4> Channels;
    // The warning expected. Only the first failing check is reported, so this is a single text.
    const TLocalizedText* Refusal;
    // The editor that has the focus after the refusal: 0 the name, 1..4 a slot's channel.
    int Focus;
};

} // namespace

TEST_F(TablePages, TheSchemaDialogRefusesInItsOrderAndCancelsTheRow)
{
    // Worked example for "m1 m2 m1": slots 1 and 2 differ, slot 3 repeats m1, so the focus goes to
    // slot 3. In the "empty then m4 twice" case, the two empty slots do not count as a repeat, so
    // the second m4 in slot 4 is the one flagged.
    const TShemaDlgCase cases[] = {
        { "empty name", esAppend, nullptr, "", { "m1", nullptr, nullptr, nullptr }, &Texts::NameIsRequired,
            0 },
        { "name taken", esAppend, nullptr, "DEFAULT", { "m1", nullptr, nullptr, nullptr },
            &Texts::NameIsNotUnique, 0 },
        // The name is checked before the channels.
        { "taken and duplicate", esAppend, nullptr, "EMPTY", { "m1", "m1", nullptr, nullptr },
            &Texts::NameIsNotUnique, 0 },
        { "clone keeps its name", esClone, "1A1B", nullptr, { nullptr, nullptr, nullptr, nullptr },
            &Texts::NameIsNotUnique, 0 },
        { "m1 m2 m1", esAppend, nullptr, "NEW", { "m1", "m2", "m1", "" }, &Texts::ServerIsNotUnique, 3 },
        // An empty first slot is collected, but only a channel can repeat.
        { "empty then m4 twice", esAppend, nullptr, "NEW", { "", "m4", "", "m4" }, &Texts::ServerIsNotUnique,
            4 },
        { "modify into a duplicate", esModify, "DEFAULT", nullptr, { nullptr, "m1", nullptr, nullptr },
            &Texts::ServerIsNotUnique, 2 },
    };
    for (const TShemaDlgCase& c : cases) {
        SCOPED_TRACE(c.Title);
        m_Messages.Clear();
        // Kept so the check after the dialog can show that an appended or cloned row was dropped
        // again.
        const int liveBefore = Shemas().LiveCount();
        // Kept because the modify case changes DEFAULT's slot 2; after the cancel it must read as
        // before.
        const QString defaultBefore = ShemaValue(QStringLiteral("DEFAULT"), QStringLiteral("PR2"));
        // Clone and modify work on the current row, so the source is located before the action
        // runs.
        if (c.Source) {
            ASSERT_TRUE(SelectShema(QLatin1String(c.Source)));
        }
        QWidget* focused = nullptr;
        bool enabledName = false;
        // The focus and the name editor's state are read inside the steps, because the dialog is
        // rejected and closed before the action returns.
        TDialogDriver driver(ShemaDlg(), [&] {
            TfrmShemaDlg* dialog = ShemaDlg();
            enabledName = dialog->NameEditor()->isEnabled();
            // setText without editingFinished, so the name is first checked by Accept rather than
            // on leaving the editor.
            if (c.Name) {
                dialog->NameEditor()->setFocus();
                dialog->NameEditor()->setText(QLatin1String(c.Name));
            }
            for (int slot = 1; slot <= 4; ++slot)
                if (c.Channels.at(size_t(slot - 1)))
                    Choose(dialog->ChannelEditor(slot), QLatin1String(c.Channels.at(size_t(slot - 1))));
            // The warning raised inside Accept is answered by the catcher in its nested loop;
            // Accept then returns false with the dialog still open.
            EXPECT_FALSE(dialog->Accept());
            focused = dialog->focusWidget();
            EXPECT_TRUE(dialog->isVisible());
        });
        // Each action returns false because the driver rejects the dialog after the refused
        // Accept.
        if (c.State == esAppend)
            EXPECT_FALSE(ShemasPage()->AppendShema());
        else if (c.State == esClone)
            EXPECT_FALSE(ShemasPage()->CloneShema());
        else
            EXPECT_FALSE(ShemasPage()->ModifyShema());
        EXPECT_TRUE(driver.Opened());
        // Exactly one message: for "taken and duplicate" only the name is reported, which shows
        // that the channel check never ran.
        ASSERT_EQ(m_Messages.Seen().size(), 1u);
        EXPECT_EQ(m_Messages.Seen().front().Type, mtWarning);
        EXPECT_EQ(m_Messages.Seen().front().Text, Tr(*c.Refusal));
        TfrmShemaDlg* dialog = ShemaDlg();
        // The cast gives both branches of the conditional one pointer type.
        QWidget* expected
            = c.Focus == 0 ? static_cast<QWidget*>(dialog->NameEditor()) : dialog->ChannelEditor(c.Focus);
        EXPECT_EQ(focused, expected);
        // Only a new or copied schema gets its name here; the module knows the others by theirs.
        EXPECT_EQ(enabledName, c.State != esModify);
        // Closing the dialog dropped the row or the change.
        EXPECT_EQ(Shemas().LiveCount(), liveBefore);
        // Browse state means no insert or edit is left pending after the cancel.
        EXPECT_EQ(Shemas().Table().State(), tsBrowse);
        EXPECT_EQ(ShemaValue(QStringLiteral("DEFAULT"), QStringLiteral("PR2")), defaultBefore);
    }
}

TEST_F(TablePages, ANewSchemaIsPostedAsNewAndTheGridShowsItsChannels)
{
    // Receiver 3 is named before the page is shown; the grid is expected to caption channel m3
    // with this name.
    DmMain->Properties().SetPropertyValue(ReceiverKey(3, QStringLiteral("NAME")), QStringLiteral("Central"));
    Window->ShowPage(pgSchemas);
    TDialogDriver driver(ShemaDlg(), [&] {
        TfrmShemaDlg* dialog = ShemaDlg();
        // For a new schema the dialog opens with the name editor focused.
        EXPECT_EQ(dialog->focusWidget(), dialog->NameEditor());
        TypeInto(dialog->NameEditor(), QStringLiteral("NIGHT"));
        // A channel without its flag is required; the flag's choice opens with the channel.
        EXPECT_FALSE(dialog->ChannelTypeEditor(2)->isEnabled());
        Choose(dialog->ChannelEditor(2), QStringLiteral("m3"));
        EXPECT_TRUE(dialog->ChannelTypeEditor(2)->isEnabled());
        // A chosen channel starts with type "1"; it is posted as "m3,1", and the grid shows it as
        // Required.
        EXPECT_EQ(dialog->ChannelTypeEditor(2)->currentData().toString(), QStringLiteral("1"));
        Choose(dialog->ChannelEditor(3), QStringLiteral("m4"));
        Choose(dialog->ChannelTypeEditor(3), QStringLiteral("0"));
        Choose(dialog->ChannelEditor(4), QStringLiteral("m1"));
        // Choosing m1 and then clearing the slot disables the type again and leaves PR4 empty, as
        // if the slot had never been set.
        Choose(dialog->ChannelEditor(4), QString());
        EXPECT_FALSE(dialog->ChannelTypeEditor(4)->isEnabled());
        // OK accepts and closes the dialog, so the driver's reject is skipped.
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(ShemasPage()->AppendShema());
    EXPECT_TRUE(m_Messages.Seen().empty());
    // STATUS "1" is what a newly appended schema is expected to carry.
    EXPECT_EQ(ShemaValue(QStringLiteral("NIGHT"), QStringLiteral("STATUS")), QStringLiteral("1"));
    EXPECT_EQ(ShemaValue(QStringLiteral("NIGHT"), QStringLiteral("PR1")), QString());
    EXPECT_EQ(ShemaValue(QStringLiteral("NIGHT"), QStringLiteral("PR2")), QStringLiteral("m3,1"));
    EXPECT_EQ(ShemaValue(QStringLiteral("NIGHT"), QStringLiteral("PR3")), QStringLiteral("m4,0"));
    EXPECT_EQ(ShemaValue(QStringLiteral("NIGHT"), QStringLiteral("PR4")), QString());
    TTableGrid* grid = ShemasPage()->Grid();
    EXPECT_EQ(
        GridText(grid, QStringLiteral("NIGHT"), 2), QStringLiteral("Central (%1)").arg(Tr(Texts::Required)));
    // An untouched slot appears as the None text in brackets.
    EXPECT_EQ(GridText(grid, QStringLiteral("NIGHT"), 1), QStringLiteral("(%1)").arg(Tr(Texts::None)));
}

TEST_F(TablePages, ModifyingASchemaShowsInTheGridAtOnceAndMarksItModified)
{
    Window->ShowPage(pgSchemas);
    ASSERT_TRUE(SelectShema(QStringLiteral("1A1B")));
    TTableGrid* grid = ShemasPage()->Grid();
    // Column 3 shows slot 3, the slot this test changes.
    const QString before = GridText(grid, QStringLiteral("1A1B"), 3);
    TDialogDriver driver(ShemaDlg(), [&] {
        TfrmShemaDlg* dialog = ShemaDlg();
        // In modify mode the name is disabled, so the focus starts on the first channel.
        EXPECT_FALSE(dialog->NameEditor()->isEnabled());
        EXPECT_EQ(dialog->focusWidget(), dialog->ChannelEditor(1));
        Choose(dialog->ChannelEditor(3), QStringLiteral("m2"));
        Choose(dialog->ChannelTypeEditor(3), QStringLiteral("0"));
        dialog->OkButton()->click();
    });
    // Through the window's action, as a double click on the row runs it.
    Q_EMIT grid->doubleClicked(grid->model()->index(grid->CurrentGridRow(), 0));
    EXPECT_TRUE(driver.Opened());
    EXPECT_EQ(ShemaValue(QStringLiteral("1A1B"), QStringLiteral("PR3")), QStringLiteral("m2,0"));
    // STATUS "2" marks the schema as modified.
    EXPECT_EQ(ShemaValue(QStringLiteral("1A1B"), QStringLiteral("STATUS")), QStringLiteral("2"));
    EXPECT_NE(GridText(grid, QStringLiteral("1A1B"), 3), before);
    // Channel m2 with type "0" is shown as receiver 2's caption followed by Reserved.
    EXPECT_EQ(GridText(grid, QStringLiteral("1A1B"), 3),
        QStringLiteral("%1 (%2)").arg(Shemas().ReceiverCaption(2), Tr(Texts::Reserved)));

    // A receiver named afterwards names its channel in every schema once the page is entered.
    Window->ShowPage(pgChannels);
    // The receiver is renamed while another page is shown; the schemas grid is checked again only
    // after re-entering its page.
    DmMain->Properties().SetPropertyValue(ReceiverKey(2, QStringLiteral("NAME")), QStringLiteral("Backup"));
    Window->ShowPage(pgSchemas);
    EXPECT_EQ(
        GridText(grid, QStringLiteral("1A1B"), 3), QStringLiteral("Backup (%1)").arg(Tr(Texts::Reserved)));
}

TEST_F(TablePages, TheEleventhSchemaIsRefusedUntilOneIsDeleted)
{
    // Worked example: the fresh module has four schemas (DEFAULT, EMPTY, 1A1B, 2A2B). The loop
    // therefore adds S4 to S9, and that is why S4 exists further down.
    for (int n = Shemas().LiveCount(); n < TShemas::MaxShemaCount; ++n)
        AddShema(QStringLiteral("S%1").arg(n));
    ASSERT_EQ(Shemas().LiveCount(), 10);
    // Append and clone are both refused at the limit, with the same warning.
    for (const auto& edit : { std::function<bool()>([this] { return ShemasPage()->AppendShema(); }),
             std::function<bool()>([this] { return ShemasPage()->CloneShema(); }) }) {
        m_Messages.Clear();
        // Empty steps: the driver only shows that no dialog ever opened.
        TDialogDriver driver(ShemaDlg(), [] {});
        EXPECT_FALSE(edit());
        EXPECT_FALSE(driver.Opened());
        EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(Texts::ShemaMaxCount)));
        // TotalRecordCount counts every row, deleted ones included; an unchanged total shows that
        // no row was appended and then dropped.
        EXPECT_EQ(Shemas().Table().TotalRecordCount(), 10);
    }

    // A schema the module has stays in the table as deleted until the next write; it no longer
    // counts.
    Shemas().ResetOperationStatus();
    ASSERT_TRUE(SelectShema(QStringLiteral("S4")));
    // Confirms the delete question.
    m_Messages.SetAnswer(mrYes);
    EXPECT_TRUE(ShemasPage()->DeleteShema());
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::DeleteShemaQuestion)));
    EXPECT_EQ(Shemas().LiveCount(), 9);
    // The test expects the deleted S4 to stay in the table (10 rows) while the live count falls to
    // 9.
    EXPECT_EQ(Shemas().Table().TotalRecordCount(), 10);
    // The deleted row is no longer shown in the grid.
    EXPECT_EQ(GridText(ShemasPage()->Grid(), QStringLiteral("S4"), 0), QStringLiteral("<none>"));
    TDialogDriver driver(ShemaDlg(), [this] {
        TypeInto(ShemaDlg()->NameEditor(), QStringLiteral("S10"));
        ShemaDlg()->OkButton()->click();
    });
    // With only 9 live schemas, appending is allowed again despite the 10 rows.
    EXPECT_TRUE(ShemasPage()->AppendShema());
    EXPECT_EQ(Shemas().LiveCount(), 10);
}

TEST_F(TablePages, BuiltInAndUsedSchemasAreNotDeletedAndOthersOnlyOnYes)
{
    AddShema(QStringLiteral("USED"));
    AddShema(QStringLiteral("FREE"));
    // Replaces the use check so that only USED is reported as in use.
    Shemas().IsUsed = [](const QString& _name) { return _name == QLatin1String("USED"); };
    // The four built-in schemas are refused with an error.
    for (const char* name : { "DEFAULT", "EMPTY", "1A1B", "2A2B" }) {
        m_Messages.Clear();
        ASSERT_TRUE(SelectShema(QLatin1String(name)));
        EXPECT_FALSE(ShemasPage()->DeleteShema());
        EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::DefaultShemaCanNotDelete))) << name;
    }
    m_Messages.Clear();
    ASSERT_TRUE(SelectShema(QStringLiteral("USED")));
    EXPECT_FALSE(ShemasPage()->DeleteShema());
    EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::UsedShemaCanNotDelete)));
    // A single message: a refused delete asks no confirmation question.
    EXPECT_EQ(m_Messages.Seen().size(), 1u);

    ASSERT_TRUE(SelectShema(QStringLiteral("FREE")));
    // Answering No keeps the row and makes the delete return false.
    m_Messages.SetAnswer(mrNo);
    EXPECT_FALSE(ShemasPage()->DeleteShema());
    EXPECT_NE(ShemaValue(QStringLiteral("FREE"), QStringLiteral("NAME")), QStringLiteral("<none>"));
    m_Messages.SetAnswer(mrYes);
    ASSERT_TRUE(SelectShema(QStringLiteral("FREE")));
    EXPECT_TRUE(ShemasPage()->DeleteShema());
    // It was never written, so nothing of it is left for the module.
    EXPECT_EQ(ShemaValue(QStringLiteral("FREE"), QStringLiteral("NAME")), QStringLiteral("<none>"));
    // Worked example: 4 built-ins plus USED are left, so the live count is 5.
    EXPECT_EQ(Shemas().LiveCount(), 5);
}

TEST_F(TablePages, EditActionsFollowThePageTheRowsAndTheAccessLevel)
{
    Window->ShowPage(pgSchemas);
    EXPECT_TRUE(Window->ActModify()->isVisible());
    EXPECT_TRUE(Window->ActDelete()->isEnabled());
    EXPECT_TRUE(Window->ActClone()->isEnabled());
    // A new row needs the inputs to be known.
    EXPECT_TRUE(Window->ActAppend()->isVisible());
    // Append stays disabled on the schemas page until the inputs are filled.
    EXPECT_FALSE(Window->ActAppend()->isEnabled());
    Inputs().FillInputs(TInputs::OwnInputCount);
    EXPECT_TRUE(Window->ActAppend()->isEnabled());

    Window->ShowPage(pgInputs);
    // Of the four edit actions, only Modify is visible on the inputs page.
    EXPECT_FALSE(Window->ActAppend()->isVisible());
    EXPECT_FALSE(Window->ActClone()->isVisible());
    EXPECT_FALSE(Window->ActDelete()->isVisible());
    EXPECT_TRUE(Window->ActModify()->isVisible());
    EXPECT_TRUE(Window->ActModify()->isEnabled());
    Inputs().InitInputs();
    // After InitInputs the test expects Modify to be disabled.
    EXPECT_FALSE(Window->ActModify()->isEnabled());

    Window->ShowPage(pgGeneral);
    EXPECT_FALSE(Window->ActModify()->isVisible());

    // A connection without administrator rights edits nothing.
    Window->ShowPage(pgSchemas);
    DmMain->Identity().SetAdminPrivileges(true, QString(), true, cmUDP);
    // RefreshTick is called after each identity change, before the actions' states are checked.
    Window->RefreshTick();
    EXPECT_TRUE(Window->ActModify()->isVisible());
    for (QAction* action : { Window->ActModify(), Window->ActClone(), Window->ActDelete() })
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // With the accepted-password answer, the edit actions are enabled again.
    DmMain->Identity().SetAdminPrivileges(false, QStringLiteral("ADMIN_PASSWORD_ACCEPTED"), true, cmUDP);
    Window->RefreshTick();
    EXPECT_TRUE(Window->ActModify()->isEnabled());

    // Busy while the dialog is up.
    Window->ShowPage(pgSchemas);
    // Starts true, so the check fails if the steps never ran.
    bool enabledMeanwhile = true;
    TDialogDriver driver(ShemaDlg(), [&] { enabledMeanwhile = Window->ActModify()->isEnabled(); });
    // Triggering opens the dialog in its modal loop; the steps read the action's state while the
    // dialog is up.
    Window->ActModify()->trigger();
    EXPECT_TRUE(driver.Opened());
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(Window->ActModify()->isEnabled());
}

TEST_F(TablePages, TheInputDialogChecksItsFieldsAndKeepsSensitivitiesInRange)
{
    // The inputs are filled and then their status reset, so the edited row starts at STATUS "0"
    // and can be seen turning "2".
    Inputs().FillInputs(TInputs::OwnInputCount);
    Inputs().ResetOperationStatus();
    Window->ShowPage(pgInputs);
    ASSERT_TRUE(Inputs().Table().Locate(QStringLiteral("ID"), QStringLiteral("IN2")));
    // Editor returns the dialog's widget for a field; a wrong cast yields nullptr.
    const auto line = [this](const char* _field) {
        return qobject_cast<QLineEdit*>(InputDlg()->Editor(QLatin1String(_field)));
    };
    const auto combo = [this](const char* _field) {
        return qobject_cast<QComboBox*>(InputDlg()->Editor(QLatin1String(_field)));
    };
    struct TSeen
    {
        QString Isen, IsenDisplay, IsenMe;
    };
    std::vector<TSeen> sensitivities;
    // Each snapshot keeps the raw ISEN value together with the displayed number and the unit
    // chosen, to show how they convert.
    const auto seeIsen = [&] {
        // The row is in edit: moving to it would post the edit.
        sensitivities.push_back({ Inputs().Table().FieldValue(QStringLiteral("ISEN")).toString(),
            line("ISEN.DISPLAY")->text(), combo("ISEN.ME")->currentData().toString() });
    };
    TDialogDriver driver(InputDlg(), [&] {
        EXPECT_EQ(line("XID")->text(), QStringLiteral("IN2"));
        // The input's ID is shown but cannot be edited.
        EXPECT_TRUE(line("XID")->isReadOnly());
        EXPECT_EQ(InputDlg()->focusWidget(), line("NAME"));
        // Codes of the wrong length are refused where they are typed.
        for (const auto& [field, text] : { std::pair { "PART", "1" }, std::pair { "ZONE", "12" } }) {
            m_Messages.Clear();
            TypeInto(line(field), QLatin1String(text));
            EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::InvalidIdentifier))) << field;
            // The binder keeps reporting a validation error until valid codes are typed.
            EXPECT_TRUE(InputDlg()->Binder().HasValidationError());
        }
        TypeInto(line("PART"), QStringLiteral("03"));
        TypeInto(line("ZONE"), QStringLiteral("112"));
        EXPECT_FALSE(InputDlg()->Binder().HasValidationError());

        // 90 seconds are fine; as 90 minutes they are above the bound and become 10 minutes.
        m_Messages.Clear();
        // Worked example: unit "2" with 90 stores 90000, so ISEN is kept in milliseconds.
        // Switching to unit "3" would give 90 minutes, above the bound, so ISEN becomes 600000 and
        // the display shows 10.
        Choose(combo("ISEN.ME"), QStringLiteral("2"));
        TypeInto(line("ISEN.DISPLAY"), QStringLiteral("90"));
        seeIsen();
        Choose(combo("ISEN.ME"), QStringLiteral("3"));
        seeIsen();
        // The clamp is reported as an information message, not an error.
        EXPECT_TRUE(m_Messages.Saw(mtInformation, Tr(Texts::TimePeriodValidationError1)));
        // 50 milliseconds become 100.
        Choose(combo("ISEN.ME"), QStringLiteral("1"));
        TypeInto(line("ISEN.DISPLAY"), QStringLiteral("50"));
        seeIsen();

        // An empty name is refused when the editor is left and by OK.
        m_Messages.Clear();
        line("NAME")->setFocus();
        line("NAME")->clear();
        // OK with an empty name raises the error and leaves the dialog open.
        InputDlg()->OkButton()->click();
        EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::NameIsRequired)));
        EXPECT_TRUE(InputDlg()->isVisible());
        TypeInto(line("NAME"), QStringLiteral("Door"));
        Choose(combo("POL"), QStringLiteral("NC"));
        // This second OK succeeds and closes the dialog.
        InputDlg()->OkButton()->click();
    });
    Window->ActModify()->trigger();
    ASSERT_TRUE(driver.Opened());
    // Exactly three snapshots: one per seeIsen call.
    ASSERT_EQ(sensitivities.size(), 3u);
    EXPECT_EQ(sensitivities[0].Isen, QStringLiteral("90000"));
    EXPECT_EQ(sensitivities[1].Isen, QStringLiteral("600000"));
    EXPECT_EQ(sensitivities[1].IsenDisplay, QStringLiteral("10"));
    EXPECT_EQ(sensitivities[1].IsenMe, QStringLiteral("3"));
    EXPECT_EQ(sensitivities[2].Isen, QStringLiteral("100"));
    EXPECT_EQ(sensitivities[2].IsenDisplay, QStringLiteral("100"));

    // The edited input is marked modified (STATUS "2").
    EXPECT_EQ(InputValue(QStringLiteral("IN2"), QStringLiteral("STATUS")), QStringLiteral("2"));
    EXPECT_EQ(InputValue(QStringLiteral("IN2"), QStringLiteral("NAME")), QStringLiteral("Door"));
    EXPECT_EQ(InputValue(QStringLiteral("IN2"), QStringLiteral("PART")), QStringLiteral("03"));
    EXPECT_EQ(InputValue(QStringLiteral("IN2"), QStringLiteral("ZONE")), QStringLiteral("112"));
    EXPECT_EQ(InputValue(QStringLiteral("IN2"), QStringLiteral("POL")), QStringLiteral("NC"));
    TTableGrid* grid = Window->InputsPage()->Grid();
    const int row = grid->CurrentGridRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(grid->CellText(row, 0), QStringLiteral("IN2"));
    EXPECT_EQ(grid->CellText(row, 1), QStringLiteral("Door"));
    // Column 6 shows the sensitivity (100) followed by the name of unit 1.
    EXPECT_EQ(grid->CellText(row, 6), QStringLiteral("100 ") + DmMain->Properties().GetMeName(1));
}

TEST_F(TablePages, ClosingTheInputDialogDropsItsEdits)
{
    Inputs().FillInputs(TInputs::OwnInputCount);
    Inputs().ResetOperationStatus();
    Window->ShowPage(pgInputs);
    ASSERT_TRUE(Inputs().Table().Locate(QStringLiteral("ID"), QStringLiteral("IN5")));
    TDialogDriver driver(InputDlg(), [this] {
        TypeInto(
            qobject_cast<QLineEdit*>(InputDlg()->Editor(QStringLiteral("NAME"))), QStringLiteral("Window"));
        // Rejected by the steps themselves; the driver then finds the dialog closed.
        InputDlg()->reject();
    });
    // A cancelled dialog makes ModifyInput return false.
    EXPECT_FALSE(Window->InputsPage()->ModifyInput());
    // The name and status keep their values from before the dialog, so the typed "Window" was
    // dropped.
    EXPECT_EQ(InputValue(QStringLiteral("IN5"), QStringLiteral("NAME")), QStringLiteral("IN5"));
    EXPECT_EQ(InputValue(QStringLiteral("IN5"), QStringLiteral("STATUS")), QStringLiteral("0"));
}

TEST_F(TablePages, TheInputsGridSortsByTheInputNumber)
{
    // The full count gives 30 rows.
    Inputs().FillInputs(TInputs::AllInputCount);
    TTableGrid* grid = Window->InputsPage()->Grid();
    ASSERT_EQ(grid->RowCount(), 30);
    // logicalIndex maps the visible first column to the model's column in case the header was
    // rearranged.
    grid->sortByColumn(grid->horizontalHeader()->logicalIndex(0), Qt::DescendingOrder);
    // Worked example: sorting is by number, not by text. Text order would put XIN9 above XIN24;
    // here XIN24 leads, XIN1 sits at row 23, and the IN rows follow from row 24.
    EXPECT_EQ(grid->CellText(0, 0), QStringLiteral("XIN24"));
    EXPECT_EQ(grid->CellText(23, 0), QStringLiteral("XIN1"));
    EXPECT_EQ(grid->CellText(24, 0), QStringLiteral("IN6"));
    // The row selected in the grid is the table's current row.
    grid->selectRow(2);
    EXPECT_EQ(Inputs().Table().FieldValue(QStringLiteral("XID")).toString(), QStringLiteral("XIN22"));
}

TEST_F(TablePages, GridsDialogsAndActionsFollowTheLanguage)
{
    Inputs().FillInputs(TInputs::OwnInputCount);
    Window->ShowPage(pgSchemas);
    // The setting is switched on before the first NextLanguage call.
    DmMain->SetSetting(QStringLiteral("MULTILANGUAGE"), true);
    Window->NextLanguage();
    TTableGrid* schemas = ShemasPage()->Grid();
    // Reads the header text of a visible column through its logical index.
    const auto heading = [](TTableGrid* _grid, int _column) {
        return _grid->model()
            ->headerData(_grid->horizontalHeader()->logicalIndex(_column), Qt::Horizontal)
            .toString();
    };
    EXPECT_EQ(Window->ActModify()->text(), QStringLiteral("Modify"));
    EXPECT_EQ(heading(schemas, 0), QStringLiteral("Name"));
    EXPECT_EQ(heading(schemas, 2), QStringLiteral("Channel 2"));
    EXPECT_EQ(GridText(schemas, QStringLiteral("EMPTY"), 1), QStringLiteral("(None)"));
    // DEFAULT's slot 1 shows the channel's caption M1 with the Required type.
    EXPECT_EQ(GridText(schemas, QStringLiteral("DEFAULT"), 1), QStringLiteral("M1 (Required)"));
    TTableGrid* inputs = Window->InputsPage()->Grid();
    EXPECT_EQ(heading(inputs, 7), QStringLiteral("Restore sensitivity"));
    // The inputs grid shows each sensitivity with its unit name, here 500 millisecond.
    EXPECT_EQ(inputs->CellText(0, 6), QStringLiteral("500 millisecond"));
    EXPECT_EQ(ShemaDlg()->windowTitle(), QStringLiteral("Notification schema"));
    EXPECT_EQ(InputDlg()->windowTitle(), QStringLiteral("Input"));
    // The next language changes the headings and captions at once, with no page change.
    Window->NextLanguage();
    EXPECT_EQ(heading(schemas, 0), QStringLiteral("Név"));
    EXPECT_EQ(GridText(schemas, QStringLiteral("EMPTY"), 1), QStringLiteral("(Nincs)"));
}
