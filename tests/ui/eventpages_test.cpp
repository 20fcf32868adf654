// The three event pages: their actions, the event dialogs, the operation dialog with the relay editor
// and the Contact ID picker, and the offline configurator.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/cidlist/cidlist.h"
#include "model/events/evexcommand.h"
#include "model/tables/recordstatus.h"
#include "ui/aboutpage.h"
#include "ui/eventspage.h"
#include "ui/frmcidlistdlg.h"
#include "ui/frmeventdlg.h"
#include "ui/frmevexdlg.h"
#include "ui/frmrpeditordlg.h"
#include "ui/pagetables.h"
#include "ui/shemaspage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Acts on a modal dialog once it is on screen (its ShowModal does not return before it closes),
// and closes it with cancel if the steps left it open.
class TModalDriver
{
public:
    // Polls every 10 ms. A tick does nothing while the dialog is hidden or a message box is up, so
    // the steps run against the dialog itself. The driver must be constructed before the call that
    // opens the dialog, because that call blocks until the dialog closes.
    TModalDriver(QDialog* _dialog, std::function<void()> _steps)
    {
        m_Timer.setInterval(10);
        // The lambda captures this, so the driver must outlive the modal call it drives.
        QObject::connect(&m_Timer, &QTimer::timeout, [this, _dialog, _steps] {
            if (!_dialog->isVisible() || MessageOnScreen())
                return;
            // The timer stops before the steps run. Steps that open a nested modal dialog (as the
            // Contact ID picker test does) would otherwise have this handler fire again inside
            // them.
            m_Timer.stop();
            m_Opened = true;
            _steps();
            // Rejecting a dialog the steps left open lets the blocking call return, so a refused
            // Accept cannot hang the test.
            if (_dialog->isVisible())
                _dialog->reject();
        });
        m_Timer.start();
    }
    // False means the dialog never appeared, so the steps never ran and their expectations were
    // never checked.
    bool Opened() const { return m_Opened; }

private:
    QTimer m_Timer;
    bool m_Opened = false;
};

void TypeInto(QLineEdit* _editor, const QString& _text)
{
    // Focus moves first, as a user's typing would. setText does not emit editingFinished, so it is
    // emitted by hand to fire the editor's leave-the-field handling.
    _editor->setFocus();
    _editor->setText(_text);
    Q_EMIT _editor->editingFinished();
}

class EventPages : public testing::Test, public TWindowFixture
{
protected:
    // Every test starts with the own inputs filled and the Contact ID list loaded from the build
    // directory. The picker test relies on that list having more than 300 entries.
    EventPages()
    {
        Tables().Inputs().FillInputs(TInputs::OwnInputCount);
        Tables().CidList().Load(QStringLiteral(VERIDAN_BIN_DIR "/veridan-remoter.ccl"));
    }

    TPageTables& Tables() { return Window->PageTables(); }
    TEventsPage* Page(TPage _page) { return Window->EventsPage(_page); }
    // The upper grid of each page shows the event table and the lower grid shows the operation
    // table of the focused event.
    TMemTable& Events(TPage _page) { return Page(_page)->Events().EventTable().Table(); }
    TMemTable& Evex(TPage _page) { return Page(_page)->Events().OperationTable().Table(); }

    // A written event (status 0) of input _input and type _type, focused.
    void AddEvent(TPage _page, const QString& _name, int _input, const QString& _type)
    {
        // Service events take the error type "GSMA" instead of an input number, so _input is
        // ignored for them. The final Locate finds the row by name, so names must be unique within
        // a page for later helpers to attach to the right event.
        TMemTable& events = Events(_page);
        ASSERT_TRUE(events.Append());
        events.SetFieldValue(QStringLiteral("NAME"), _name);
        if (_page == pgServiceEvents)
            events.SetFieldValue(QStringLiteral("ETYPE"), QStringLiteral("GSMA"));
        else
            events.SetFieldValue(QStringLiteral("INID"), _input);
        events.SetFieldValue(QStringLiteral("CTYPE"), _type);
        ASSERT_TRUE(events.Post());
        ASSERT_TRUE(events.Locate(QStringLiteral("NAME"), _name));
    }
    // A written operation of the focused event.
    void AddEvex(TPage _page, const QString& _name, int _type, const QString& _command)
    {
        // A transmission also sets HAS_TRANSMISSION on the event. The operation dialog reads this
        // flag to start new operations as relay controls and to refuse a second transmission.
        TMemTable& evex = Evex(_page);
        ASSERT_TRUE(evex.Append());
        evex.SetFieldValue(QStringLiteral("NAME"), _name);
        evex.SetFieldValue(QStringLiteral("TYPE"), _type);
        evex.SetFieldValue(QStringLiteral("CMD.DISPLAY"), _command);
        ASSERT_TRUE(evex.Post());
        if (_type == c_EvexTransmission) {
            TMemTable& events = Events(_page);
            ASSERT_TRUE(events.Edit());
            events.SetFieldValue(QStringLiteral("HAS_TRANSMISSION"), true);
            ASSERT_TRUE(events.Post());
        }
        ASSERT_TRUE(evex.Locate(QStringLiteral("NAME"), _name));
    }

    // Catches each message box the code under test shows, answers it with the answer set by
    // SetAnswer, and keeps what was seen.
    TMessageCatcher m_Messages;
};

} // namespace

TEST_F(EventPages, ActionsFollowThePageTheRowsTheAccessLevelAndTheBusyWindow)
{
    Window->ShowPage(pgInputEvents);
    QAction* const eventActions[]
        = { Window->ActAppend(), Window->ActClone(), Window->ActModify(), Window->ActDelete() };
    QAction* const evexActions[] = { Window->ActAppendEvex(), Window->ActCloneEvex(), Window->ActModifyEvex(),
        Window->ActDeleteEvex() };
    // No events yet: only a new one.
    EXPECT_TRUE(Window->ActAppend()->isEnabled());
    // With no event, these actions are shown but disabled.
    for (QAction* action : { Window->ActModify(), Window->ActAppendEvex(), Window->ActModifyEvex() }) {
        EXPECT_TRUE(action->isVisible()) << action->objectName().toStdString();
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    }
    AddEvent(pgInputEvents, QStringLiteral("Door"), 1, QStringLiteral("1"));
    for (QAction* action : eventActions)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_TRUE(Window->ActAppendEvex()->isEnabled());
    // The operation actions follow the lower grid: an event without operations has none to edit.
    EXPECT_FALSE(Window->ActModifyEvex()->isEnabled());
    AddEvex(pgInputEvents, QStringLiteral("Siren"), c_EvexRelayControl, QStringLiteral("out,REL1,on"));
    for (QAction* action : evexActions)
        EXPECT_TRUE(action->isEnabled()) << action->objectName().toStdString();
    // Focusing the new event makes the lower grid follow it. It has no operations, so the modify
    // action goes off until "Door" is focused again.
    AddEvent(pgInputEvents, QStringLiteral("Window"), 2, QStringLiteral("1"));
    EXPECT_EQ(Page(pgInputEvents)->EvexGrid()->RowCount(), 0);
    EXPECT_FALSE(Window->ActModifyEvex()->isEnabled());
    ASSERT_TRUE(Events(pgInputEvents).Locate(QStringLiteral("NAME"), QStringLiteral("Door")));
    EXPECT_EQ(Page(pgInputEvents)->EvexGrid()->RowCount(), 1);
    EXPECT_TRUE(Window->ActModifyEvex()->isEnabled());

    // Without administrator rights nothing is edited.
    DmMain->Identity().SetAdminPrivileges(true, QString(), true, cmUDP);
    // Action states are re-read on a refresh tick, so each privilege change is followed by one
    // before checking.
    Window->RefreshTick();
    for (QAction* action : eventActions)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    for (QAction* action : evexActions)
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    DmMain->Identity().SetAdminPrivileges(false, QStringLiteral("ADMIN_PASSWORD_ACCEPTED"), true, cmUDP);
    Window->RefreshTick();
    EXPECT_TRUE(Window->ActModifyEvex()->isEnabled());

    // Busy while a dialog is up.
    bool enabledMeanwhile = true;
    // The steps record the action states while the dialog is up. Both are expected off, and the
    // modify action is expected back on after the dialog closes.
    TModalDriver driver(Page(pgInputEvents)->EvexDialog(),
        [&] { enabledMeanwhile = Window->ActModifyEvex()->isEnabled() || Window->ActAppend()->isEnabled(); });
    Window->ActModifyEvex()->trigger();
    EXPECT_TRUE(driver.Opened());
    EXPECT_FALSE(enabledMeanwhile);
    EXPECT_TRUE(Window->ActModifyEvex()->isEnabled());

    // The operation actions are hidden on the schemas page, and the configurator action appears
    // only on the connection page here.
    Window->ShowPage(pgSchemas);
    for (QAction* action : evexActions)
        EXPECT_FALSE(action->isVisible()) << action->objectName().toStdString();
    EXPECT_FALSE(Window->ActConfigurator()->isVisible());
    Window->ShowPage(pgConnection);
    EXPECT_TRUE(Window->ActConfigurator()->isVisible());
    EXPECT_TRUE(Window->ActConfigurator()->isEnabled());
}

// One refused dialog entry. State chooses between AppendEvent and CloneEvent on the input page. A
// nullptr Name or Type leaves that editor as the dialog filled it. Refusal is the warning
// expected.
struct TEventDlgCase
{
    const char* Title;
    TPage Page;
    TEditState State;
    const char* Name;
    // Input number, or for service events an index into the error type list; -1 leaves it.
    int Reference;
    const char* Type;
    const TLocalizedText* Refusal;
};

// The four events made first supply the names and input/type pairs the cases collide with. Each
// case expects exactly one warning and focus on the field at fault. The grid must keep its row
// count, and the table must return to browse, so the appended or cloned row is cancelled.
TEST_F(EventPages, TheEventDialogsRefuseInTheirOrderAndCancelTheRow)
{
    AddEvent(pgInputEvents, QStringLiteral("Door open"), 1, QStringLiteral("1"));
    AddEvent(pgInputEvents, QStringLiteral("Door closed"), 1, QStringLiteral("3"));
    AddEvent(pgTamperEvents, QStringLiteral("Lid"), 2, QStringLiteral("1"));
    AddEvent(pgServiceEvents, QStringLiteral("GSM A"), 0, QStringLiteral("1"));
    const TEventDlgCase cases[] = {
        { "empty name", pgInputEvents, esAppend, "", 2, "1", &Texts::NameIsRequired },
        { "name taken", pgInputEvents, esAppend, "Door closed", 2, "1", &Texts::NameIsNotUnique },
        // The pair is taken also by an event that is only local.
        { "pair taken", pgInputEvents, esAppend, "Door again", 1, "3", &Texts::InEventIsNotUnique },
        { "clone keeps its name", pgInputEvents, esClone, nullptr, -1, nullptr, &Texts::NameIsNotUnique },
        { "clone keeps its pair", pgInputEvents, esClone, "Copy", -1, nullptr, &Texts::InEventIsNotUnique },
        { "tamper pair", pgTamperEvents, esAppend, "Lid 2", 2, "1", &Texts::TamEventIsNotUnique },
        { "service pair", pgServiceEvents, esAppend, "GSM A 2", 0, "1", &Texts::ServiceEventIsNotUnique },
    };
    for (const TEventDlgCase& c : cases) {
        SCOPED_TRACE(c.Title);
        m_Messages.Clear();
        const int rowsBefore = Page(c.Page)->Grid()->RowCount();
        TfrmEventDlg* dialog = Page(c.Page)->Dialog();
        QWidget* focused = nullptr;
        TModalDriver driver(dialog, [&] {
            if (c.Name)
                TypeInto(dialog->NameEditor(), QLatin1String(c.Name));
            if (c.Reference >= 0) {
                QComboBox* reference = dialog->ReferenceEditor();
                // The service reference editor is chosen by position in its error type list. The
                // other pages find the input number in the item data.
                const int item = c.Page == pgServiceEvents ? c.Reference : reference->findData(c.Reference);
                ASSERT_GE(item, 0);
                reference->setCurrentIndex(item);
                // setCurrentIndex does not emit activated, so the signal is emitted by hand to run
                // the dialog's reaction to a user's choice.
                Q_EMIT reference->activated(item);
            }
            if (c.Type)
                Choose(dialog->TypeEditor(), QLatin1String(c.Type));
            EXPECT_FALSE(dialog->Accept());
            focused = dialog->focusWidget();
        });
        // Clone cases are all on the input page. Every other case opens the dialog through
        // AppendEvent.
        if (c.Page != pgInputEvents || c.State == esAppend)
            EXPECT_FALSE(Page(c.Page)->AppendEvent());
        else
            EXPECT_FALSE(Page(c.Page)->CloneEvent());
        EXPECT_TRUE(driver.Opened());
        ASSERT_EQ(m_Messages.Seen().size(), 1u);
        EXPECT_EQ(m_Messages.Seen().front().Type, mtWarning);
        EXPECT_EQ(m_Messages.Seen().front().Text, Tr(*c.Refusal));
        const bool nameRefused = c.Refusal == &Texts::NameIsRequired || c.Refusal == &Texts::NameIsNotUnique;
        EXPECT_EQ(
            focused, nameRefused ? static_cast<QWidget*>(dialog->NameEditor()) : dialog->ReferenceEditor());
        EXPECT_EQ(Page(c.Page)->Grid()->RowCount(), rowsBefore);
        EXPECT_EQ(Events(c.Page).State(), tsBrowse);
    }
}

TEST_F(EventPages, AnEventIsPostedAndItsModifyKeepsItsPair)
{
    Window->ShowPage(pgInputEvents);
    TfrmEventDlg* dialog = Page(pgInputEvents)->Dialog();
    TModalDriver append(dialog, [&] {
        TypeInto(dialog->NameEditor(), QStringLiteral("Hall"));
        const int item = dialog->ReferenceEditor()->findData(3);
        dialog->ReferenceEditor()->setCurrentIndex(item);
        Q_EMIT dialog->ReferenceEditor()->activated(item);
        Choose(dialog->TypeEditor(), QStringLiteral("3"));
        // Clicking OK, rather than calling Accept, closes the dialog, so AppendEvent returns true
        // and the row is posted with status ssNew.
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(Page(pgInputEvents)->AppendEvent());
    EXPECT_TRUE(m_Messages.Seen().empty());
    TMemTable& events = Events(pgInputEvents);
    ASSERT_TRUE(events.Locate(QStringLiteral("NAME"), QStringLiteral("Hall")));
    EXPECT_EQ(events.FieldValue(QStringLiteral("INID")).toInt(), 3);
    EXPECT_EQ(events.FieldValue(QStringLiteral("CTYPE")).toString(), QStringLiteral("3"));
    EXPECT_EQ(events.FieldValue(QStringLiteral("STATUS")).toInt(), int(ssNew));

    // A written event keeps its pair through a modify and is marked modified.
    AddEvent(pgInputEvents, QStringLiteral("Gate"), 4, QStringLiteral("1"));
    TModalDriver modify(dialog, [&] {
        // The modify dialog is expected to open with the event's stored input, 4, in the reference
        // editor.
        EXPECT_EQ(dialog->ReferenceEditor()->currentData().toInt(), 4);
        TypeInto(dialog->NameEditor(), QStringLiteral("Gate 2"));
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(Page(pgInputEvents)->ModifyEvent());
    EXPECT_TRUE(m_Messages.Seen().empty());
    ASSERT_TRUE(events.Locate(QStringLiteral("NAME"), QStringLiteral("Gate 2")));
    EXPECT_EQ(events.FieldValue(QStringLiteral("STATUS")).toInt(), int(ssModified));

    // The service dialog offers the recovery only for a type that recovers.
    TfrmEventDlg* service = Page(pgServiceEvents)->Dialog();
    // Picking TST is expected to disable the type editor and reset it to "1", undoing the "3"
    // chosen under GSMA. The driver then cancels, so no row is added.
    TModalDriver serviceDriver(service, [&] {
        Choose(service->ReferenceEditor(), QStringLiteral("GSMA"));
        EXPECT_TRUE(service->TypeEditor()->isEnabled());
        Choose(service->TypeEditor(), QStringLiteral("3"));
        Choose(service->ReferenceEditor(), QStringLiteral("TST"));
        EXPECT_FALSE(service->TypeEditor()->isEnabled());
        EXPECT_EQ(service->TypeEditor()->currentData().toString(), QStringLiteral("1"));
    });
    EXPECT_FALSE(Page(pgServiceEvents)->AppendEvent());
    EXPECT_TRUE(serviceDriver.Opened());
    EXPECT_EQ(Page(pgServiceEvents)->Grid()->RowCount(), 0);
}

struct TRoundTripCase
{
    TPage Page;
    int Type;
    const char* Command;
};

TEST_F(EventPages, AnOperationOpenedAndConfirmedUnchangedKeepsItsCommand)
{
    // Each case covers a different operation form: relay mono, two-sequence pulse, switch,
    // transmission with code, SMS with non-ASCII text, and a service transmission with partition
    // and zone.
    const TRoundTripCase cases[] = {
        { pgInputEvents, c_EvexRelayControl, "out,REL2,mono, 1500" },
        { pgInputEvents, c_EvexRelayControl, "out,REL1,pulse, 200 300 3 1000, 500 500 2 2000" },
        { pgInputEvents, c_EvexRelayControl, "out,REL6,switch" },
        { pgTamperEvents, c_EvexTransmission, "rep,DEFAULT,130" },
        { pgInputEvents, c_EvexSms, "SMS,1,+36301234567,Riasztás a kapunál" },
        { pgServiceEvents, c_EvexTransmission, "rep,DEFAULT,351,01,000" },
    };
    int number = 0;
    for (const TRoundTripCase& c : cases) {
        SCOPED_TRACE(c.Command);
        m_Messages.Clear();
        const QString name = QStringLiteral("Op %1").arg(++number);
        // Each case gets a fresh event whose input number is the case number, so input/type pairs
        // never collide between cases.
        AddEvent(c.Page, QStringLiteral("Event %1").arg(number), number, QStringLiteral("1"));
        AddEvex(c.Page, name, c.Type, QLatin1String(c.Command));
        TfrmEvexDlg* dialog = Page(c.Page)->EvexDialog();
        TModalDriver driver(dialog, [&] {
            EXPECT_EQ(dialog->NameEditor()->text(), name);
            EXPECT_FALSE(dialog->TypeEditor()->isEnabled());
            EXPECT_EQ(dialog->RelayGroup()->isVisibleTo(dialog), c.Type == c_EvexRelayControl);
            EXPECT_EQ(dialog->TransmissionGroup()->isVisibleTo(dialog), c.Type == c_EvexTransmission);
            EXPECT_EQ(dialog->SmsGroup()->isVisibleTo(dialog), c.Type == c_EvexSms);
            // Partition and zone belong to the transmissions of service events only.
            EXPECT_EQ(dialog->ZoneEditor()->isEnabled(), c.Page == pgServiceEvents);
            dialog->OkButton()->click();
        });
        // The operation is opened by modify and confirmed without changes. The command must come
        // back byte for byte, yet the status is still expected to become ssModified.
        EXPECT_TRUE(Page(c.Page)->ModifyEvex());
        EXPECT_TRUE(m_Messages.Seen().empty());
        TMemTable& evex = Evex(c.Page);
        ASSERT_TRUE(evex.Locate(QStringLiteral("NAME"), name));
        EXPECT_EQ(evex.FieldValue(QStringLiteral("CMD.DISPLAY")).toString(), QLatin1String(c.Command));
        EXPECT_EQ(evex.FieldValue(QStringLiteral("TYPE")).toInt(), c.Type);
        EXPECT_EQ(evex.FieldValue(QStringLiteral("STATUS")).toInt(), int(ssModified));
    }
}

TEST_F(EventPages, TheOperationDialogRefusesATooLongSmsAndASecondTransmission)
{
    AddEvent(pgInputEvents, QStringLiteral("Door"), 1, QStringLiteral("1"));
    AddEvex(pgInputEvents, QStringLiteral("Text"), c_EvexSms, QStringLiteral("SMS,0,+3612345,Short"));
    TfrmEvexDlg* dialog = Page(pgInputEvents)->EvexDialog();
    // 140 non-ASCII characters. The expected warning is taken from CheckEvexCommandLength on the
    // dialog's own built command, so the length limit is not written into the test.
    const QString longText = QString(140, QChar(0x00E9));
    QString expected;
    TModalDriver tooLong(dialog, [&] {
        TypeInto(dialog->MessageEditor(), longText);
        TEvexCommand command = dialog->Command();
        expected = CheckEvexCommandLength(BuildEvexCommand(command)).value_or(QString());
        EXPECT_FALSE(dialog->Accept());
        EXPECT_EQ(dialog->focusWidget(), dialog->MessageEditor());
    });
    EXPECT_FALSE(Page(pgInputEvents)->ModifyEvex());
    ASSERT_FALSE(expected.isEmpty());
    ASSERT_EQ(m_Messages.Seen().size(), 1u);
    EXPECT_EQ(m_Messages.Seen().front().Type, mtWarning);
    EXPECT_EQ(m_Messages.Seen().front().Text, expected);
    ASSERT_TRUE(Evex(pgInputEvents).Locate(QStringLiteral("NAME"), QStringLiteral("Text")));
    EXPECT_EQ(Evex(pgInputEvents).FieldValue(QStringLiteral("CMD.DISPLAY")).toString(),
        QStringLiteral("SMS,0,+3612345,Short"));
    // The refused edit leaves both the command and the status as AddEvex posted them.
    EXPECT_EQ(Evex(pgInputEvents).FieldValue(QStringLiteral("STATUS")).toInt(), int(ssNone));

    // The first transmission of the event is taken; a second is refused.
    m_Messages.Clear();
    TModalDriver first(dialog, [&] {
        // The event has no transmission yet, so a new operation starts as a transmission with the
        // warning hidden.
        EXPECT_EQ(dialog->TypeEditor()->currentData().toInt(), c_EvexTransmission);
        EXPECT_FALSE(dialog->WarningLabel()->isVisibleTo(dialog));
        TypeInto(dialog->NameEditor(), QStringLiteral("Report"));
        Choose(dialog->ShemaEditor(), QStringLiteral("1A1B"));
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(Page(pgInputEvents)->AppendEvex());
    EXPECT_TRUE(m_Messages.Seen().empty());
    ASSERT_TRUE(Evex(pgInputEvents).Locate(QStringLiteral("NAME"), QStringLiteral("Report")));
    // An input event reports code 110 and no partition or zone unless told otherwise.
    EXPECT_EQ(Evex(pgInputEvents).FieldValue(QStringLiteral("CMD.DISPLAY")).toString(),
        QStringLiteral("rep,1A1B,110"));
    EXPECT_EQ(
        Evex(pgInputEvents).FieldValue(QStringLiteral("SHEMA.DISPLAY")).toString(), QStringLiteral("1A1B"));
    EXPECT_TRUE(Events(pgInputEvents).FieldValue(QStringLiteral("HAS_TRANSMISSION")).toBool());

    TModalDriver second(dialog, [&] {
        // With a transmission in place a new operation starts as a relay control.
        EXPECT_EQ(dialog->TypeEditor()->currentData().toInt(), c_EvexRelayControl);
        TypeInto(dialog->NameEditor(), QStringLiteral("Again"));
        Choose(dialog->TypeEditor(), QString::number(c_EvexTransmission));
        EXPECT_TRUE(dialog->WarningLabel()->isVisibleTo(dialog));
        EXPECT_FALSE(dialog->Accept());
        EXPECT_EQ(dialog->focusWidget(), dialog->TypeEditor());
    });
    EXPECT_FALSE(Page(pgInputEvents)->AppendEvex());
    EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(Texts::DuplicateWarning)));
    // The two rows are the SMS and the first transmission; the refused second one was not added.
    EXPECT_EQ(Page(pgInputEvents)->EvexGrid()->RowCount(), 2);
}

TEST_F(EventPages, ASchemaNamedByAnOperationOfAnotherEventIsNotDeleted)
{
    TShemas& shemas = Tables().Shemas();
    ASSERT_TRUE(shemas.AppendShema());
    shemas.Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("NIGHT"));
    ASSERT_TRUE(shemas.PostShema(ssNew));
    AddEvent(pgTamperEvents, QStringLiteral("Lid"), 3, QStringLiteral("1"));
    AddEvex(pgTamperEvents, QStringLiteral("Report"), c_EvexTransmission, QStringLiteral("rep,NIGHT,370"));
    // Adding "Other" moves focus away from "Lid". The schema's user is then an operation of an
    // event other than the focused one, and deletion must still be refused.
    AddEvent(pgTamperEvents, QStringLiteral("Other"), 4, QStringLiteral("1"));

    Window->ShowPage(pgSchemas);
    ASSERT_TRUE(shemas.Table().Locate(QStringLiteral("NAME"), QStringLiteral("NIGHT")));
    EXPECT_FALSE(Window->ShemasPage()->DeleteShema());
    EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::UsedShemaCanNotDelete)));
    EXPECT_TRUE(shemas.Table().Locate(QStringLiteral("NAME"), QStringLiteral("NIGHT")));
}

TEST_F(EventPages, DeletingAnEventOrAnOperationAsksFirst)
{
    AddEvent(pgServiceEvents, QStringLiteral("Power"), 0, QStringLiteral("1"));
    AddEvex(pgServiceEvents, QStringLiteral("Relay"), c_EvexRelayControl, QStringLiteral("out,REL3,off"));
    // With No as the answer, both deletions are declined and the operation row stays.
    m_Messages.SetAnswer(mrNo);
    EXPECT_FALSE(Page(pgServiceEvents)->DeleteEvex());
    EXPECT_FALSE(Page(pgServiceEvents)->DeleteEvent());
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::DeleteEvexQuestion)));
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::DeleteServiceEventQuestion)));
    EXPECT_EQ(Page(pgServiceEvents)->EvexGrid()->RowCount(), 1);
    m_Messages.SetAnswer(mrYes);
    EXPECT_TRUE(Page(pgServiceEvents)->DeleteEvent());
    // The written event stays for the writer to delete, hidden; its operations go with it.
    EXPECT_EQ(Page(pgServiceEvents)->Grid()->RowCount(), 0);
    EXPECT_EQ(Page(pgServiceEvents)->EvexGrid()->RowCount(), 0);
}

struct TRpCase
{
    const char* Title;
    const char* Mode;
    const char* Current;
    std::function<void(TfrmRpEditorDlg*)> Steps;
    // The result; nullptr when OK is refused with Refusal.
    const char* Result;
    const TLocalizedText* Refusal;
};

TEST_F(EventPages, TheRelayEditorReadsBuildsAndBoundsItsTimes)
{
    // Selects the unit by its item data, then types the value. The cases show how the units read.
    // Unit 2 multiplies by 1000, so 2 becomes 2000. Unit 3 multiplies by 60000, so 60 becomes
    // 3600000. Unit 1 keeps the value as it is.
    const auto setTime = [](const TfrmRpEditorDlg::TTimeEditor& _editor, const QString& _value, int _unit) {
        _editor.Unit->setCurrentIndex(_editor.Unit->findData(_unit));
        TypeInto(_editor.Value, _value);
    };
    // A pulse sequence reads on, off, repeat, pause. In "bounds", the pause 61 in unit 3 is
    // clamped to 60, the on time 0 is raised to 5, and repeat 15 comes out as 10. A newly enabled
    // third sequence starts as "5 5 1 5".
    const TRpCase cases[] = {
        { "pulse unchanged", "pulse", "pulse, 200 300 3 1000, 500 500 2 2000",
            [](TfrmRpEditorDlg* _dialog) {
                EXPECT_EQ(_dialog->CountEditor()->currentData().toInt(), 2);
                EXPECT_EQ(_dialog->Sequence(0).Pause.Value->text(), QStringLiteral("1"));
                EXPECT_EQ(_dialog->Sequence(0).Pause.Unit->currentData().toInt(), 2);
                EXPECT_FALSE(_dialog->Sequence(2).Group->isEnabled());
            },
            "pulse, 200 300 3 1000, 500 500 2 2000", nullptr },
        { "mono in seconds", "mono", "mono, 1500",
            [&](TfrmRpEditorDlg* _dialog) {
                EXPECT_EQ(_dialog->Duration().Value->text(), QStringLiteral("1500"));
                setTime(_dialog->Duration(), QStringLiteral("2"), 2);
            },
            "mono, 2000", nullptr },
        { "bounds", "pulse", "pulse, 10 100 1 5",
            [&](TfrmRpEditorDlg* _dialog) {
                setTime(_dialog->Sequence(0).Pause, QStringLiteral("61"), 3);
                EXPECT_EQ(_dialog->Sequence(0).Pause.Value->text(), QStringLiteral("60"));
                setTime(_dialog->Sequence(0).On, QStringLiteral("0"), 1);
                EXPECT_EQ(_dialog->Sequence(0).On.Value->text(), QStringLiteral("5"));
                // A third sequence starts from the least it may be.
                Choose(_dialog->CountEditor(), QStringLiteral("3"));
                EXPECT_TRUE(_dialog->Sequence(2).Group->isEnabled());
                TypeInto(_dialog->Sequence(0).Repeat, QStringLiteral("15"));
            },
            "pulse, 5 100 10 3600000, 5 5 1 5, 5 5 1 5", nullptr },
        { "second sequence incomplete", "pulse", "pulse, 10 100 1 5, 20 20 1 20",
            [](TfrmRpEditorDlg* _dialog) { _dialog->Sequence(1).Off.Value->clear(); }, nullptr,
            &Texts::SecondSeqRequired },
    };
    // The relay editor belongs to the operation dialog and is driven directly through GetRpValue.
    // When OK is refused, result is expected to hold Current, not its starting text "unchanged".
    TfrmRpEditorDlg* editor = Page(pgInputEvents)->EvexDialog()->RpEditor();
    for (const TRpCase& c : cases) {
        SCOPED_TRACE(c.Title);
        m_Messages.Clear();
        QString result = QStringLiteral("unchanged");
        TModalDriver driver(editor, [&] {
            c.Steps(editor);
            if (c.Result)
                editor->OkButton()->click();
            else
                EXPECT_FALSE(editor->Accept());
        });
        const bool accepted
            = editor->GetRpValue(Window.get(), QLatin1String(c.Mode), result, QLatin1String(c.Current));
        EXPECT_TRUE(driver.Opened());
        if (c.Result) {
            EXPECT_TRUE(accepted);
            EXPECT_EQ(result, QLatin1String(c.Result));
            EXPECT_TRUE(m_Messages.Seen().empty());
        } else {
            EXPECT_FALSE(accepted);
            EXPECT_EQ(result, QLatin1String(c.Current));
            EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(*c.Refusal)));
        }
    }
}

TEST_F(EventPages, TheContactIdPickerFiltersAndGivesTheOperationItsCode)
{
    // The list must have loaded, since the filter is checked against the full row count.
    ASSERT_GT(Tables().CidList().Table().RecordCount(), 300);
    AddEvent(pgInputEvents, QStringLiteral("Door"), 1, QStringLiteral("1"));
    TfrmEvexDlg* dialog = Page(pgInputEvents)->EvexDialog();
    TfrmCidListDlg* picker = dialog->CidListDialog();
    const QString caption = Tr(Texts::Cid1602);
    TModalDriver evexDriver(dialog, [&] {
        TypeInto(dialog->NameEditor(), QStringLiteral("Report"));
        // The picker driver is built inside the outer steps, just before the button that opens the
        // picker blocks.
        TModalDriver pickerDriver(picker, [&] {
            EXPECT_TRUE(picker->FilterEditor()->text().isEmpty());
            const int all = picker->VisibleRowCount();
            // A slice of the caption, characters 3 to 10, is typed as the filter. It must hide
            // some rows and keep at least one.
            picker->FilterEditor()->setText(caption.mid(3, 8));
            EXPECT_LT(picker->VisibleRowCount(), all);
            EXPECT_GE(picker->VisibleRowCount(), 1);
            for (int row = 0; row < picker->Grid()->rowCount(); ++row)
                if (!picker->Grid()->isRowHidden(row) && picker->Grid()->item(row, 1)->text() == caption)
                    picker->Grid()->setCurrentCell(row, 0);
            picker->OkButton()->click();
        });
        dialog->CidButton()->click();
        EXPECT_TRUE(pickerDriver.Opened());
        // The picked entry is expected to fill the code editor with "602". The operation then
        // reports "rep,DEFAULT,602".
        EXPECT_EQ(dialog->CodeEditor()->text(), QStringLiteral("602"));
        dialog->OkButton()->click();
    });
    EXPECT_TRUE(Page(pgInputEvents)->AppendEvex());
    ASSERT_TRUE(Evex(pgInputEvents).Locate(QStringLiteral("NAME"), QStringLiteral("Report")));
    EXPECT_EQ(Evex(pgInputEvents).FieldValue(QStringLiteral("CMD.DISPLAY")).toString(),
        QStringLiteral("rep,DEFAULT,602"));
    // A code of the wrong length is refused when it is left.
    m_Messages.Clear();
    // Typing "12" fires the leave-the-field check, which shows an error. The driver then cancels,
    // so CloneEvex returns false.
    TModalDriver codeDriver(dialog, [&] {
        Choose(dialog->TypeEditor(), QString::number(c_EvexTransmission));
        TypeInto(dialog->CodeEditor(), QStringLiteral("12"));
    });
    EXPECT_FALSE(Page(pgInputEvents)->CloneEvex());
    EXPECT_TRUE(m_Messages.Saw(mtError, Tr(Texts::InvalidIdentifier)));
}

TEST_F(EventPages, TheConfiguratorBuildsTheDefaultsOnlyOnYes)
{
    AddEvent(pgInputEvents, QStringLiteral("Kept until yes"), 1, QStringLiteral("1"));
    Window->ShowPage(pgConnection);
    // With No, the question is asked but the existing event stays.
    m_Messages.SetAnswer(mrNo);
    Window->ActConfigurator()->trigger();
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::ReConfigureQuestion)));
    EXPECT_EQ(Page(pgInputEvents)->Grid()->RowCount(), 1);

    // The about page's product button runs the same.
    m_Messages.SetAnswer(mrYes);
    auto* about = qobject_cast<TAboutPage*>(Window->PageWidget(pgAbout));
    ASSERT_NE(about, nullptr);
    Window->ShowPage(pgAbout);
    // With Yes, the rebuild gives the own inputs, two events per input on both the input and
    // tamper pages, and 13 service events. The earlier event is gone.
    about->ConfiguratorButton()->click();
    EXPECT_EQ(Tables().Inputs().Table().RecordCount(), TInputs::OwnInputCount);
    EXPECT_EQ(Page(pgInputEvents)->Grid()->RowCount(), 2 * TInputs::OwnInputCount);
    EXPECT_EQ(Page(pgTamperEvents)->Grid()->RowCount(), 2 * TInputs::OwnInputCount);
    EXPECT_EQ(Page(pgServiceEvents)->Grid()->RowCount(), 13);
    EXPECT_FALSE(Events(pgInputEvents).Locate(QStringLiteral("NAME"), QStringLiteral("Kept until yes")));
    // Every default event reports through the DEFAULT schema.
    Window->ShowPage(pgTamperEvents);
    // The focused tamper event is expected to have one operation, reporting 370 through the
    // DEFAULT schema.
    ASSERT_EQ(Page(pgTamperEvents)->EvexGrid()->RowCount(), 1);
    EXPECT_EQ(Evex(pgTamperEvents).FieldValue(QStringLiteral("CMD.DISPLAY")).toString(),
        QStringLiteral("rep,DEFAULT,370"));
}
