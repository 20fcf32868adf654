// The main window without a module: editors bound to the records, the check before actions, the
// editor rules, access levels, languages, closing.
#include "common/localizedtexts.h"
#include "engine/connectorfactory.h"
#include "model/properties/propertycatalogue.h"
#include "support/qtprinters.h"
#include "ui/channelspage.h"
#include "ui/connectionpage.h"
#include "ui/editmarks.h"
#include "ui/fieldbinder.h"
#include "ui/generalpage.h"
#include "ui/notbuiltpage.h"
#include "ui/settingspage.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Fixture for the window tests. gtest builds a fresh one for each test, so the window, the records
// and the message catcher start anew every time. The test bodies reach the window as Window and
// the data module as DmMain through TWindowFixture.
class MainWindow : public testing::Test, public TWindowFixture
{
protected:
    // Marks the properties as holding a configuration before both pages apply their rules, so the
    // rules run with the flag already set and the tests find the general and channel editors as a
    // read leaves them.
    void SetUp() override
    {
        // As after a read: the pages show their editors.
        DmMain->Properties().SetHoldsConfiguration(true);
        Window->GeneralPage()->ApplyRules();
        Window->ChannelsPage()->ApplyRules();
    }
    // Looks up an editor on a page by its object name, which the tests expect to equal the
    // property key. findChild gives null when no child of type T has that name, so callers that go
    // on using the pointer assert on it first.
    template<typename T> T* Editor(TPage _page, const QString& _key)
    {
        return Window->PageWidget(_page)->findChild<T*>(_key);
    }
    // The stored value of a property as text, which the tests compare with what an editor shows or
    // was given.
    QString Property(const QString& _key) { return DmMain->Property(_key); }

    // Collects the messages the window shows during one test. The tests count them with Seen(),
    // look for one with Saw(), and empty the list with Clear() before a step whose messages they
    // count.
    TMessageCatcher m_Messages;
};

} // namespace

// Tests both directions of the binding: a value set in the record reaches the line editor, and a
// value typed in the editor goes through the record's handlers into the stored property.
TEST_F(MainWindow, EditorsShowTheRecordAndStoreIntoIt)
{
    Window->ShowPage(pgChannels);
    auto* name = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"));
    // Asserted because the later steps dereference the editor.
    ASSERT_NE(name, nullptr);
    // "SIA IP" allows life-signal periods of hours.
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(1, "PROTO")), QStringLiteral("SIA IP"));
    // A value set in the record appears in its editor.
    ASSERT_FALSE(
        DmMain->Properties().SetPropertyValue(ReceiverKey(1, "NAME"), QStringLiteral("Central")).has_value());
    // The record's call must return an empty optional before the editor text is checked.
    EXPECT_EQ(name->text(), QStringLiteral("Central"));

    // A period typed in minutes is stored in milliseconds by the record's own handlers.
    auto* period = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "LFQ.DISPLAY"));
    // Enter types the value and commits it; 2 in the first unit is stored as 2 × 60,000 = 120,000
    // milliseconds.
    Enter(period, QStringLiteral("2"));
    EXPECT_EQ(Property(ReceiverKey(1, "LFQ")), QStringLiteral("120000"));
    // Changing the unit keeps the display and scales the value; the editors follow.
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(1, "LFQ.ME")), QStringLiteral("4"));
    // After the unit change the same displayed 2 is stored as 7,200,000, that is 3,600,000
    // milliseconds per unit.
    EXPECT_EQ(Property(ReceiverKey(1, "LFQ")), QStringLiteral("7200000"));
    EXPECT_EQ(period->text(), QStringLiteral("2"));
    // No step of the test may have raised a message.
    EXPECT_TRUE(m_Messages.Seen().empty());
}

// Under "QOR" a period above the bound is not refused. The stored value is clamped and an
// information, not an error, is shown, so no validation error holds actions back.
TEST_F(MainWindow, ALifeSignalOutOfBoundsIsStoredAtTheBoundWithAnInformation)
{
    Window->ShowPage(pgChannels);
    auto* period = Editor<QLineEdit>(pgChannels, ReceiverKey(2, "LFQ.DISPLAY"));
    // 45 is stored as 1,800,000 ms, which is 30 × 60,000, and the editor is rewritten to 30.
    Enter(period, QStringLiteral("45"));
    EXPECT_EQ(Property(ReceiverKey(2, "LFQ")), QStringLiteral("1800000"));
    EXPECT_EQ(period->text(), QStringLiteral("30"));
    EXPECT_TRUE(m_Messages.Saw(mtInformation, Tr(Texts::LifeSignValidationError)));
    // An information leaves the window without a validation error.
    EXPECT_FALSE(Window->HasValidationError());

    // "SIA IP" allows a day; going back to "QOR" brings the period into its bounds again.
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(2, "PROTO")), QStringLiteral("SIA IP"));
    // 20 in the second unit gives 20 × 3,600,000 = 72,000,000 ms, which is accepted under "SIA
    // IP".
    Enter(period, QStringLiteral("20"));
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(2, "LFQ.ME")), QStringLiteral("4"));
    EXPECT_EQ(Property(ReceiverKey(2, "LFQ")), QStringLiteral("72000000"));
    // Cleared so that the count below covers only the protocol change.
    m_Messages.Clear();
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(2, "PROTO")), QStringLiteral("QOR"));
    // Switching back clamps the stored value to the same 1,800,000 ms bound as before, and exactly
    // one message reports it.
    EXPECT_EQ(Property(ReceiverKey(2, "LFQ")), QStringLiteral("1800000"));
    EXPECT_EQ(m_Messages.Seen().size(), 1u);
}

// A refused entry stays in its editor and leaves the stored value unchanged. Both Guard and page
// changes fail until a valid entry or Escape clears it.
TEST_F(MainWindow, ARefusedEntryStaysAndHoldsEveryActionBack)
{
    Window->ShowPage(pgChannels);
    auto* groupCode = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "SID.HEX"));
    ASSERT_NE(groupCode, nullptr);
    DmMain->Properties().SetPropertyValue(QStringLiteral("SVER:INFO.VMIN31"), QStringLiteral("1"));
    // The text is set without being committed, so Guard is the step that stores it.
    groupCode->setFocus();
    groupCode->setText(QStringLiteral("XYZ"));
    // The action's check stores the entry first; the record refuses it.
    EXPECT_FALSE(Window->Guard(QStringLiteral("test")));
    ASSERT_EQ(m_Messages.Seen().size(), 1u);
    EXPECT_EQ(m_Messages.Seen().front().Type, mtError);
    EXPECT_TRUE(Window->HasValidationError());
    // The refused text is left for correcting while the record keeps its previous "0".
    EXPECT_EQ(groupCode->text(), QStringLiteral("XYZ"));
    EXPECT_EQ(Property(ReceiverKey(1, "SID")), QStringLiteral("0"));
    // Not even the page can be left.
    Window->ShowPage(pgAbout);
    EXPECT_EQ(Window->CurrentPage(), pgChannels);

    groupCode->setFocus();
    // "1A0" is read as hexadecimal: 1 × 256 + 10 × 16 + 0 = 416, the value checked below.
    groupCode->setText(QStringLiteral("1A0"));
    EXPECT_TRUE(Window->Guard(QStringLiteral("test")));
    EXPECT_EQ(Property(ReceiverKey(1, "SID")), QStringLiteral("416"));

    // Escape gives the stored value back and lifts the refusal.
    Window->activateWindow();
    // The window is made active and the test waits for it, so the focus set next and the Escape
    // key click reach the editor as they would in use.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    groupCode->setFocus();
    groupCode->setText(QStringLiteral("??"));
    EXPECT_FALSE(Window->Guard(QStringLiteral("test")));
    QTest::keyClick(groupCode, Qt::Key_Escape);
    // Escape restores the last stored text, "1A0", and the following Guard succeeds again.
    EXPECT_EQ(groupCode->text(), QStringLiteral("1A0"));
    EXPECT_TRUE(Window->Guard(QStringLiteral("test")));
}

// A refused address produces one error naming the channel and the field's label. Focus returns to
// the field, and another field's pending edit is not discarded.
TEST_F(MainWindow, ARefusedEntryNamesItsFieldByLabelAndKeepsTheOtherEdits)
{
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Window->ShowPage(pgChannels);
    auto* name = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"));
    auto* address = Editor<QLineEdit>(pgChannels, ReceiverKey(2, "IP"));
    auto* addressLabel = Window->ChannelsPage()->LabelOf(ReceiverKey(2, "IP"));
    Enter(name, QStringLiteral("Edited"));
    // Both the editor and its label carry the edited mark.
    EXPECT_TRUE(HasEditMark(name, emEdited));
    EXPECT_TRUE(HasEditMark(Window->ChannelsPage()->LabelOf(ReceiverKey(1, "NAME")), emEdited));
    EXPECT_FALSE(HasEditMark(address, emEdited));

    // 300 is above 255 in the last part of the address, so the record refuses it.
    Enter(address, QStringLiteral("192.0.2.300"));
    ASSERT_EQ(m_Messages.Seen().size(), 1u);
    // The expected text is built from the same caption texts the window uses: the channel caption
    // with 2, the label's text, ": " and the address error.
    EXPECT_EQ(m_Messages.Seen().front().Text,
        Tr(Texts::ChannelFieldCaption).arg(Tr(Texts::ChannelCaption).arg(2), addressLabel->text())
            + QStringLiteral(": ") + Tr(Texts::InvalidIpAddress));
    // The focus goes back to the refused entry once the message is gone.
    EXPECT_TRUE(QTest::qWaitFor([this, address] { return Window->focusWidget() == address; }, 1000));
    EXPECT_TRUE(HasEditMark(address, emRefused));
    // The other edit stays, marked, for the next write.
    EXPECT_EQ(Property(ReceiverKey(1, "NAME")), QStringLiteral("Edited"));
    EXPECT_TRUE(HasEditMark(name, emEdited));
    // Only the name counts as edited; the refused address adds no key.
    EXPECT_EQ(DmMain->Properties().EditedKeys(), QStringList { ReceiverKey(1, "NAME") });

    Enter(address, QStringLiteral("192.0.2.30"));
    // Once a valid address is committed, the refused mark is replaced by the edited mark.
    EXPECT_FALSE(HasEditMark(address, emRefused));
    EXPECT_TRUE(HasEditMark(address, emEdited));
    // Typed back to the value it came with, a field has nothing left to write.
    Enter(name, QString());
    EXPECT_FALSE(HasEditMark(name, emEdited));
}

// Each editor filters keystrokes by the shape of its field. Typed one by one, unwanted characters
// are dropped and excess digits are refused, while range checks are left to the rules.
TEST_F(MainWindow, NumericEditorsTakeOnlyWhatTheFieldCanHold)
{
    struct TCase
    {
        TPage Page;
        QString Key;
        const char* Typed;
        const char* Kept;
    };
    // Tracing some rows: in "1x2-34" the x and minus are dropped and the 4 is refused as a fourth
    // digit. In "-65536a7" the sign and letter go and the 7 would be a sixth digit, while 65536
    // passes the filter although above 65535. In "1a0g2" the g is dropped, letters become upper
    // case and the 2 exceeds three characters.
    const TCase cases[] = {
        { pgGeneral, QStringLiteral("TSTR:CFG.TP"), "1x2-34", "123" }, // 1..168: three digits
        { pgChannels, ReceiverKey(1, "PORT"), "-65536a7", "65536" }, // 0..65535: no sign
        { pgChannels, ReceiverKey(1, "LFQ.DISPLAY"), "1,5h0", "1,50" },
        { pgGeneral, QStringLiteral("ERR:CFG.P1L.DISPLAY"), "12.34", "12.3" },
        { pgGeneral, QStringLiteral("GPRS:APN1.PIN.DISPLAY"), "12a345", "1234" },
        { pgGeneral, QStringLiteral("IPC:CFG.SID.HEX"), "1a0g2", "1A0" }, // hexadecimal, upper case
        { pgGeneral, QStringLiteral("IPC:CFG.SIAID"), "a1b2c3d", "A1B2C3" },
    };
    for (const TCase& c : cases) {
        Window->ShowPage(c.Page);
        auto* editor = Editor<QLineEdit>(c.Page, c.Key);
        ASSERT_NE(editor, nullptr) << c.Key.toStdString();
        editor->setFocus();
        editor->clear();
        // keyClicks sends the characters one at a time, so the filter judges each as it would a
        // user's key press.
        QTest::keyClicks(editor, QLatin1String(c.Typed));
        EXPECT_EQ(editor->text(), QLatin1String(c.Kept)) << c.Key.toStdString();
        // Escape undoes the uncommitted text, so each case leaves the stored value as it was.
        QTest::keyClick(editor, Qt::Key_Escape);
    }
    // Out of range but well formed, the entry reaches the rules, which name the field.
    auto* period = Editor<QLineEdit>(pgGeneral, QStringLiteral("TSTR:CFG.TP"));
    Window->ShowPage(pgGeneral);
    m_Messages.Clear();
    // 200 is well formed but above 168, so it reaches the rules instead of being filtered.
    Enter(period, QStringLiteral("200"));
    ASSERT_EQ(m_Messages.Seen().size(), 1u);
    // The message must begin with the field's label text followed by ": ".
    EXPECT_TRUE(m_Messages.Seen().front().Text.startsWith(
        Window->GeneralPage()->LabelOf(QStringLiteral("TSTR:CFG.TP"))->text() + QStringLiteral(": ")));
}

// Which channel-3 editors are shown and enabled depends on the protocol, the life-signal switch
// and, once it is set, SVER:INFO.VMIN31.
TEST_F(MainWindow, ChannelEditorsFollowTheProtocolAndTheLifeSignal)
{
    Window->ShowPage(pgChannels);
    // shown asks for visibility relative to the window, so it does not depend on the window itself
    // being on screen. Both lambdas dereference the lookup without a null check.
    const auto shown = [this](const char* _name) {
        return Editor<QWidget>(pgChannels, ReceiverKey(3, QLatin1String(_name)))->isVisibleTo(Window.get());
    };
    const auto enabled = [this](const char* _name) {
        return Editor<QWidget>(pgChannels, ReceiverKey(3, QLatin1String(_name)))->isEnabled();
    };
    // The defaults: "QOR" with the life signal on.
    EXPECT_TRUE(shown("NP"));
    EXPECT_FALSE(shown("CRK"));
    EXPECT_FALSE(enabled("FORCE"));
    EXPECT_TRUE(enabled("LFQ.DISPLAY"));
    EXPECT_FALSE(shown("UC.DISPLAY2"));

    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(3, "PROTO")), QStringLiteral("SIA IP"));
    EXPECT_FALSE(shown("NP"));
    EXPECT_TRUE(shown("CRK"));
    EXPECT_TRUE(shown("TT"));
    EXPECT_TRUE(enabled("FORCE"));
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(3, "FORCE")), QStringLiteral("0"));
    // With the switch set to "0", the period editor and its unit are disabled.
    EXPECT_FALSE(enabled("LFQ.DISPLAY"));
    EXPECT_FALSE(enabled("LFQ.ME"));

    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(3, "PROTO")), QStringLiteral("ORBITON"));
    // Under "ORBITON" the whole details group of channel 3 is hidden.
    EXPECT_FALSE(Window->ChannelsPage()->DetailsGroup(3)->isVisibleTo(Window.get()));
    // Any protocol but "SIA IP" forces the life signal on.
    EXPECT_EQ(Property(ReceiverKey(3, "FORCE")), QStringLiteral("1"));

    DmMain->Properties().SetPropertyValue(QStringLiteral("SVER:INFO.VMIN31"), QStringLiteral("1"));
    // After the record change the UC.DISPLAY2 editor is shown. SID.HEX stays hidden under
    // "ORBITON" until the protocol returns to "QOR".
    EXPECT_TRUE(shown("UC.DISPLAY2"));
    EXPECT_FALSE(shown("SID.HEX"));
    Choose(Editor<QComboBox>(pgChannels, ReceiverKey(3, "PROTO")), QStringLiteral("QOR"));
    EXPECT_TRUE(shown("SID.HEX"));
}

// Rights come from the identity's admin state, applied on RefreshTick, and from per-property
// locks, applied by the page's rules.
TEST_F(MainWindow, AccessLevelAndLocksDecideWhatMayBeEdited)
{
    Window->ShowPage(pgChannels);
    auto* name = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "NAME"));
    auto* protocol = Editor<QComboBox>(pgChannels, ReceiverKey(1, "PROTO"));
    auto* accountCode = Editor<QLineEdit>(pgChannels, ReceiverKey(1, "UC.DISPLAY2"));
    // Without a connection the tool has every right.
    EXPECT_FALSE(name->isReadOnly());
    EXPECT_TRUE(protocol->isEnabled());

    DmMain->Identity().SetAdminPrivileges(false, QStringLiteral("ADMIN_PASSWORD_ACCEPTED"), true, cmUDP);
    // An identity change reaches the editors only after RefreshTick, which the test calls after
    // each change.
    Window->RefreshTick();
    EXPECT_FALSE(name->isReadOnly());
    // With these arguments the name stays writable while the account-code editor becomes
    // read-only.
    EXPECT_TRUE(accountCode->isReadOnly());
    // The status bar names a level only for a connected module.
    EXPECT_FALSE(Window->StatusText().contains(Tr(Texts::StatusAccess).arg(QString())))
        << Window->StatusText().toStdString();

    DmMain->Identity().SetAdminPrivileges(true, QString(), true, cmUDP);
    Window->RefreshTick();
    // With these arguments the name becomes read-only and the protocol list is disabled.
    EXPECT_TRUE(name->isReadOnly());
    EXPECT_FALSE(protocol->isEnabled());

    // A property the module locked cannot be edited at any level.
    DmMain->Identity().SetAdminPrivileges(false, QString(), false, cmUDP);
    Window->RefreshTick();
    // Tagging the table field with c_MarkLocked disables the editor only once ApplyRules runs
    // again. LiftPropertyLocks is likewise followed by ApplyRules.
    DmMain->PropertiesTable().FieldByName(ReceiverKey(1, "NAME"))->SetTag(c_MarkLocked);
    Window->ChannelsPage()->ApplyRules();
    EXPECT_FALSE(name->isEnabled());
    DmMain->LiftPropertyLocks();
    Window->ChannelsPage()->ApplyRules();
    EXPECT_TRUE(name->isEnabled());
}

// The general page's groups and the values it accepts for the test-report period change once
// SVER:INFO.VMIN31 is set.
TEST_F(MainWindow, GeneralPageGroupsFollowTheModuleKind)
{
    TGeneralSettingsPage* page = Window->GeneralPage();
    Window->ShowPage(pgGeneral);
    EXPECT_TRUE(page->IdentifierGroup()->isVisibleTo(Window.get()));
    EXPECT_FALSE(page->CloudGroup()->isVisibleTo(Window.get()));
    EXPECT_TRUE(page->UserCodeEmptyLabel()->isVisibleTo(Window.get()));
    page->UserCodeEditor()->setFocus();
    // Set without commit; the Guard below stores the code, after which the empty-code label hides.
    page->UserCodeEditor()->setText(QStringLiteral("12AB"));
    ASSERT_TRUE(Window->Guard(QStringLiteral("test")));
    EXPECT_FALSE(page->UserCodeEmptyLabel()->isVisibleTo(Window.get()));

    // A test-report period of two days is too long for a module with per-channel codes.
    auto* period = Editor<QLineEdit>(pgGeneral, QStringLiteral("TSTR:CFG.TP"));
    period->setFocus();
    period->setText(QStringLiteral("48"));
    // Before the record change, 48 is accepted and stored.
    EXPECT_TRUE(Window->Guard(QStringLiteral("test")));
    EXPECT_EQ(Property(QStringLiteral("TSTR:CFG.TP")), QStringLiteral("48"));
    DmMain->Properties().SetPropertyValue(QStringLiteral("SVER:INFO.VMIN31"), QStringLiteral("1"));
    EXPECT_FALSE(page->IdentifierGroup()->isVisibleTo(Window.get()));
    EXPECT_TRUE(page->CloudGroup()->isVisibleTo(Window.get()));
    period->setFocus();
    period->setText(QStringLiteral("47"));
    // After the record change, 47 is refused and the stored value stays 48.
    EXPECT_FALSE(Window->Guard(QStringLiteral("test")));
    EXPECT_EQ(Property(QStringLiteral("TSTR:CFG.TP")), QStringLiteral("48"));
}

// Each of the four password editors starts with hidden echo. Each carries a QAction named after
// the editor plus ".Reveal" that toggles between password and normal echo.
TEST_F(MainWindow, PasswordsEchoHiddenUntilRevealed)
{
    // The list spans the connection page, a connection parameter, a general field and a channel
    // field.
    for (QLineEdit* editor : { Window->ConnectionPage()->PasswordEditor(),
             Window->ConnectionPage()->ParameterEditor(QStringLiteral("QOR_GROUP")),
             Editor<QLineEdit>(pgGeneral, QStringLiteral("GPRS:APN1.PW")),
             Editor<QLineEdit>(pgChannels, ReceiverKey(2, "CRK")) }) {
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->echoMode(), QLineEdit::Password) << editor->objectName().toStdString();
        auto* reveal = editor->findChild<QAction*>(editor->objectName() + QStringLiteral(".Reveal"));
        ASSERT_NE(reveal, nullptr);
        reveal->trigger();
        EXPECT_EQ(editor->echoMode(), QLineEdit::Normal);
        reveal->trigger();
        EXPECT_EQ(editor->echoMode(), QLineEdit::Password);
    }
    // The password field takes no character the command syntax uses.
    QLineEdit* password = Window->ConnectionPage()->PasswordEditor();
    password->clear();
    password->setFocus();
    QTest::keyClicks(password, QStringLiteral("ab=c|d'e"));
    // "=", "|" and "'" are dropped, leaving "abcde".
    EXPECT_EQ(password->text(), QStringLiteral("abcde"));
}

// Each connection mode shows only its own parameters. ShowParametersOf is called directly here,
// and UDP_ADDRESS reappears only after the UDP action is triggered again.
TEST_F(MainWindow, ConnectionModesShowTheirParameters)
{
    TConnectionPage* page = Window->ConnectionPage();
    const auto shown = [&](const char* _field) {
        return page->ParameterEditor(QLatin1String(_field))->isVisibleTo(Window.get());
    };
    // Every mode has its transport: the window starts in USB, which asks for no parameters.
    EXPECT_EQ(Window->ConnectionMode(), cmUSB);
    EXPECT_FALSE(shown("UDP_ADDRESS"));
    // All five mode actions are enabled.
    EXPECT_TRUE(Window->ActConnectionMode(cmUSB)->isEnabled());
    EXPECT_TRUE(Window->ActConnectionMode(cmUDP)->isEnabled());
    EXPECT_TRUE(Window->ActConnectionMode(cmMarvikApi)->isEnabled());
    EXPECT_TRUE(Window->ActConnectionMode(cmQOR)->isEnabled());
    EXPECT_TRUE(Window->ActConnectionMode(cmOrbiton)->isEnabled());
    Window->ActConnectionMode(cmUDP)->trigger();
    EXPECT_TRUE(shown("UDP_ADDRESS"));
    EXPECT_TRUE(page->ModulePortEditor()->isVisibleTo(Window.get()));
    EXPECT_FALSE(shown("QOR_GROUP"));
    // The other modes' parameters.
    page->ShowParametersOf(cmQOR, false);
    EXPECT_TRUE(shown("QOR_GROUP"));
    EXPECT_FALSE(shown("UDP_ADDRESS"));
    page->ShowParametersOf(cmMarvikApi, false);
    EXPECT_TRUE(shown("MARVIKAPI_IDENTIFIER"));
    EXPECT_FALSE(shown("MARVIKAPI_ADDRESS"));
    Window->ActConnectionMode(cmUDP)->trigger();
    EXPECT_TRUE(shown("UDP_ADDRESS"));

    // Typing a parameter by hand drops the registry module chosen for the mode.
    DmMain->SetSetting(QStringLiteral("UDP_MODULE"), QStringLiteral("VD3A5C0017E2"));
    // Committing the address stores it under UDP_ADDRESS and empties UDP_MODULE.
    Enter(page->ParameterEditor(QStringLiteral("UDP_ADDRESS")), QStringLiteral("192.0.2.1"));
    EXPECT_EQ(DmMain->Setting(QStringLiteral("UDP_ADDRESS")).toString(), QStringLiteral("192.0.2.1"));
    EXPECT_TRUE(DmMain->Setting(QStringLiteral("UDP_MODULE")).toString().isEmpty());
}

// Ctrl+0 toggles between Hungarian and English, but only while MULTILANGUAGE is on.
TEST_F(MainWindow, LanguageSwitchRelabelsTheWindow)
{
    // qWait(50) lets the window handle the shortcut and relabel before the checks.
    const auto press = [this] {
        QTest::keySequence(Window.get(), QKeySequence(Qt::CTRL | Qt::Key_0));
        QTest::qWait(50);
    };
    DmMain->SetSetting(QStringLiteral("MULTILANGUAGE"), true);
    EXPECT_EQ(Window->ActConnect()->text(), QStringLiteral("Kapcsolódás"));
    press();
    EXPECT_EQ(Window->ActConnect()->text(), QStringLiteral("Connect"));
    // The navigation row index equals the page value, here pgChannels.
    EXPECT_EQ(Window->Navigation()->item(pgChannels)->text(), QStringLiteral("Notification channels"));
    // The value lists follow: the life-signal switch offers the English captions.
    auto* force = Editor<QComboBox>(pgChannels, ReceiverKey(1, "FORCE"));
    // findData looks up the item by its stored value "1", so the check holds whatever the caption
    // order.
    EXPECT_EQ(force->itemText(force->findData(QStringLiteral("1"))), QStringLiteral("Enabled"));
    press();
    EXPECT_EQ(Window->ActConnect()->text(), QStringLiteral("Kapcsolódás"));
    EXPECT_EQ(force->itemText(force->findData(QStringLiteral("1"))), QStringLiteral("Engedélyezve"));

    // Without the setting the keys do nothing.
    DmMain->SetSetting(QStringLiteral("MULTILANGUAGE"), false);
    press();
    // With the setting off, the shortcut leaves the window in Hungarian.
    EXPECT_EQ(Window->ActConnect()->text(), QStringLiteral("Kapcsolódás"));
}

// The LOG_DEBUG checkbox writes its state to the setting when clicked and follows the setting when
// it is changed from outside.
TEST_F(MainWindow, SettingsPageSwitchesAreBoundToTheSettings)
{
    Window->ShowPage(pgSettings);
    auto* logDebug = Editor<QCheckBox>(pgSettings, QStringLiteral("LOG_DEBUG"));
    ASSERT_NE(logDebug, nullptr);
    EXPECT_TRUE(DmMain->SettingBool(QStringLiteral("LOG_DEBUG")));
    EXPECT_TRUE(logDebug->isChecked());
    logDebug->click();
    EXPECT_FALSE(DmMain->SettingBool(QStringLiteral("LOG_DEBUG")));
    DmMain->SetSetting(QStringLiteral("LOG_DEBUG"), true);
    EXPECT_TRUE(logDebug->isChecked());
}

// There is one navigation row per page, each with an icon. A page carries a "NotBuilt" label
// exactly when PageBuilt reports it unbuilt, and the toolbar actions show per page.
TEST_F(MainWindow, EveryPageIsInTheNavigationAndTheMissingOnesSaySo)
{
    ASSERT_EQ(Window->Navigation()->count(), int(pgCount));
    for (int page = 0; page < pgCount; ++page) {
        EXPECT_FALSE(Window->Navigation()->item(page)->icon().isNull());
        // findChild returns a pointer, which converts to true when the label exists.
        const bool saysNotBuilt
            = Window->PageWidget(TPage(page))->findChild<QLabel*>(QStringLiteral("NotBuilt"));
        EXPECT_EQ(saysNotBuilt, !Window->PageBuilt(TPage(page))) << page;
    }
    Window->ShowPage(pgSettings);
    // ResetLayout shows on the settings page and Connect only on the connection page, where
    // Disconnect is disabled without a connection.
    EXPECT_TRUE(Window->ActResetLayout()->isVisible());
    EXPECT_FALSE(Window->ActConnect()->isVisible());
    Window->ShowPage(pgConnection);
    EXPECT_TRUE(Window->ActConnect()->isVisible());
    EXPECT_TRUE(Window->ActConnect()->isEnabled());
    EXPECT_FALSE(Window->ActDisconnect()->isEnabled());
    // Reading needs a connection.
    Window->ShowPage(pgGeneral);
    EXPECT_FALSE(Window->ActRead()->isVisible());
}

namespace {

// Closing with an existing user file.
void WriteUserFile(const QString& _file)
{
    // Writes a user ini with a UI language entry, a Main placement section and a Style section.
    // ASSERT_TRUE is allowed here because the function returns void.
    QFile file(_file);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[UI]\nLanguage=1038\n[Main]\nTop=10\nLeft=10\nHeight=700\nWidth=1000\nMaximized=0\n[Style]\nX=1\n");
}

} // namespace

// With SAVE_LAYOUT off, closing removes the Main and Style sections while UI/Language keeps 1038.
TEST(MainWindowClose, WithoutSaveLayoutOnlyTheLayoutSectionsGo)
{
    TWindowFixture fixture;
    const QString file = fixture.DmMain->Settings().UserIniFile();
    WriteUserFile(file);
    fixture.DmMain->SetSetting(QStringLiteral("SAVE_LAYOUT"), false);
    EXPECT_TRUE(fixture.Window->close());
    ASSERT_TRUE(QFile::exists(file));
    QSettings ini(file, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("UI/Language")).toInt(), 1038);
    EXPECT_FALSE(ini.contains(QStringLiteral("Main/Width")));
    EXPECT_FALSE(ini.contains(QStringLiteral("Style/X")));
}

// With SAVE_LAYOUT left as the fixture has it, closing writes the window's width and a zero
// Maximized value and keeps UI/Language.
TEST(MainWindowClose, WithSaveLayoutThePlacementIsWritten)
{
    TWindowFixture fixture;
    const QString file = fixture.DmMain->Settings().UserIniFile();
    WriteUserFile(file);
    fixture.Window->resize(1111, 777);
    EXPECT_TRUE(fixture.Window->close());
    QSettings ini(file, QSettings::IniFormat);
    // The width is compared with the one the window actually has, not with the 1111 requested.
    EXPECT_EQ(ini.value(QStringLiteral("Main/Width")).toInt(), fixture.Window->width());
    EXPECT_EQ(ini.value(QStringLiteral("Main/Maximized")).toInt(), 0);
    EXPECT_EQ(ini.value(QStringLiteral("UI/Language")).toInt(), 1038);
}

// The fixture is given an ini with a saved Connection/Mode. Known names start in that mode, while
// "cmNone" and unknown text start in USB. Triggering UDP writes "cmUDP" back to the file at once.
TEST(MainWindowStart, TheSavedModeIsTheStartModeUnlessUnknownAndTheChoiceIsKept)
{
    const struct
    {
        const char* Saved;
        TConnectionMode Expected;
    } cases[] = { { "cmOrbiton", cmOrbiton }, { "cmQOR", cmQOR }, { "cmMarvikApi", cmMarvikApi },
        { "cmNone", cmUSB }, { "nonsense", cmUSB } };
    for (const auto& c : cases) {
        // Each case builds its own fixture from the given ini text, so no state passes between
        // cases.
        TWindowFixture fixture(QByteArray("[Connection]\nMode=") + c.Saved + "\n");
        EXPECT_EQ(fixture.Window->ConnectionMode(), c.Expected) << c.Saved;
        // The action for the start mode is the checked one.
        EXPECT_TRUE(fixture.Window->ActConnectionMode(c.Expected)->isChecked()) << c.Saved;
        fixture.Window->ActConnectionMode(cmUDP)->trigger();
        QSettings ini(fixture.DmMain->Settings().UserIniFile(), QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("Connection/Mode")).toString(), QStringLiteral("cmUDP"))
            << c.Saved;
    }
}
