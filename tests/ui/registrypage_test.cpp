// The module registry page: the module dialog's checks in their order, the grid following every edit,
// and deleting after the question.
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "files/moduleregistry.h"
#include "ui/frmmoduledlg.h"
#include "ui/registrypage.h"
#include "ui/tablegrid.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Types into an editor and leaves it (Return would press the dialog's default button).
void TypeInto(QLineEdit* _editor, const QString& _text)
{
    // Focus first, so the editor counts as the one being left.
    _editor->setFocus();
    _editor->setText(_text);
    // setText does not emit editingFinished, so it is emitted by hand to commit the entry the way
    // leaving the field would.
    Q_EMIT _editor->editingFinished();
}

// Acts on the modal dialog once it is on screen, and closes it with cancel if the steps left it open.
class TModuleDlgDriver
{
public:
    TModuleDlgDriver(QDialog* _dialog, std::function<void()> _steps)
    {
        // Polls every 10 ms, because the call that opens the modal dialog blocks until the dialog
        // closes.
        m_Timer.setInterval(10);
        QObject::connect(&m_Timer, &QTimer::timeout, [this, _dialog, _steps] {
            // Waits while the dialog is hidden or a message box covers it, so the steps run only
            // on the dialog itself.
            if (!_dialog->isVisible() || MessageOnScreen())
                return;
            // Stopping before the steps makes them run only once, even if they open nested event
            // loops.
            m_Timer.stop();
            m_Opened = true;
            _steps();
            // A refused Accept leaves the dialog open; rejecting it lets the blocked call return.
            if (_dialog->isVisible())
                _dialog->reject();
        });
        m_Timer.start();
    }
    bool Opened() const { return m_Opened; }

private:
    QTimer m_Timer;
    bool m_Opened = false;
};

class RegistryPage : public testing::Test, public TWindowFixture
{
protected:
    void SetUp() override
    {
        Add(QStringLiteral("Alpha"), QStringLiteral("0A1"), QStringLiteral("10.0.0.1"));
        Add(QStringLiteral("Beta"), QString(), QStringLiteral("10.0.0.2"));
        Window->ShowPage(pgRegistry);
    }
    TModuleRegistry& Registry() { return DmMain->Registry(); }
    TfrmModuleDlg* Dialog() { return Window->RegistryPage()->Dialog(); }
    void Add(const QString& _name, const QString& _qorIdentifier, const QString& _addressA)
    {
        // AppendModule opens a new row, the fields are set, and PostModuleManager2 stores it; both
        // steps are asserted.
        ASSERT_TRUE(Registry().AppendModule());
        TMemTable& table = Registry().Table();
        table.SetFieldValue(QStringLiteral("NAME"), _name);
        table.SetFieldValue(QStringLiteral("QOR_IDENTIFIER"), _qorIdentifier);
        table.SetFieldValue(QStringLiteral("DIRECT_IP_ADDRESS_A"), _addressA);
        ASSERT_TRUE(Registry().PostModuleManager2());
    }
    // Moves the table's cursor to the named row, which clone and modify then act on.
    bool Select(const QString& _name) { return Registry().Table().Locate(QStringLiteral("NAME"), _name); }

    TMessageCatcher m_Messages;
};

struct TModuleDlgCase
{
    const char* Title;
    TEditState State;
    const char* Source; // the row cloned or modified
    const char* Name; // typed into the name; nullptr leaves it
    const char* Field; // another editor typed into, with Value
    const char* Value;
    const TLocalizedText* Refusal; // nullptr: OK posts
};

} // namespace

TEST_F(RegistryPage, TheModuleDialogChecksInItsOrder)
{
    // Worked collisions: a clone of Alpha renamed Gamma still carries 0A1 and is refused on its
    // identifier. A clone of Beta renamed Gamma passes the identifier check, because Beta has
    // none, and is refused on 10.0.0.2. Alpha's B address set to Beta's A address is refused too.
    const TModuleDlgCase cases[] = {
        { "empty name", esAppend, nullptr, "", nullptr, nullptr, &Texts::NameIsRequired },
        { "name taken", esAppend, nullptr, "Beta", nullptr, nullptr, &Texts::NameIsNotUnique },
        { "clone keeps its name", esClone, "Beta", nullptr, nullptr, nullptr, &Texts::NameIsNotUnique },
        // The copy carries the source's identifier and address.
        { "clone carries the identifier", esClone, "Alpha", "Gamma", nullptr, nullptr,
            &Texts::IdentifierIsNotUnique },
        { "clone carries the address", esClone, "Beta", "Gamma", nullptr, nullptr,
            &Texts::IpAddressIsNotUnique },
        { "another row's address as B", esModify, "Alpha", nullptr, "DIRECT_IP_ADDRESS_B", "10.0.0.2",
            &Texts::IpAddressIsNotUnique },
        { "modify keeps its own keys", esModify, "Alpha", "Alpha 2", nullptr, nullptr, nullptr },
        { "a new module", esAppend, nullptr, "Delta", "ICCID", "89360000000000000012", nullptr },
    };
    for (const TModuleDlgCase& c : cases) {
        SCOPED_TRACE(c.Title);
        m_Messages.Clear();
        // Taken before the dialog opens, so each case can check whether it added a row.
        const int rowsBefore = Registry().Table().RecordCount();
        if (c.Source) {
            ASSERT_TRUE(Select(QLatin1String(c.Source)));
        }
        bool accepted = false;
        // Constructed before the page call so its timer is already running when the modal dialog
        // blocks.
        TModuleDlgDriver driver(Dialog(), [&] {
            if (c.Name)
                TypeInto(Dialog()->Editor(QStringLiteral("NAME")), QLatin1String(c.Name));
            // The direct-IP addresses come from connecting; the editors are still there to hold them.
            if (c.Field)
                TypeInto(Dialog()->Editor(QLatin1String(c.Field)), QLatin1String(c.Value));
            accepted = Dialog()->Accept();
        });
        TRegistryPage* page = Window->RegistryPage();
        const bool changed = c.State == esAppend ? page->AppendModule(false)
            : c.State == esClone                 ? page->CloneModule(false)
                                                 : page->ModifyModule(false);
        EXPECT_TRUE(driver.Opened());
        // Accepted or refused, the table ends back in browse state.
        EXPECT_EQ(Registry().Table().State(), tsBrowse);
        if (c.Refusal) {
            EXPECT_FALSE(accepted);
            EXPECT_FALSE(changed);
            EXPECT_TRUE(m_Messages.Saw(mtWarning, Tr(*c.Refusal)));
            EXPECT_EQ(Registry().Table().RecordCount(), rowsBefore);
        } else {
            EXPECT_TRUE(accepted);
            EXPECT_TRUE(changed);
            EXPECT_TRUE(m_Messages.Seen().empty());
            // Only an append adds a row; a clone that passes is not among these cases.
            EXPECT_EQ(Registry().Table().RecordCount(), rowsBefore + (c.State == esAppend ? 1 : 0));
        }
    }
    EXPECT_TRUE(Registry().FindByName(QStringLiteral("Alpha 2")));
    EXPECT_TRUE(Registry().FindByName(QStringLiteral("Delta")));
    // Three rows after all cases: Alpha renamed to Alpha 2, Beta, and the new Delta.
    EXPECT_EQ(Window->RegistryPage()->Grid()->RowCount(), 3);
}

TEST_F(RegistryPage, ActionsFollowThePageAndDeleteAsksFirst)
{
    EXPECT_TRUE(Window->ActRegistryExport()->isVisible());
    EXPECT_TRUE(Window->ActRegistryImport()->isVisible());
    ASSERT_TRUE(Select(QStringLiteral("Beta")));
    // The catcher answers the delete question with No, so DeleteModule returns false and both rows
    // remain.
    m_Messages.SetAnswer(mrNo);
    EXPECT_FALSE(Window->RegistryPage()->DeleteModule());
    EXPECT_EQ(Registry().Table().RecordCount(), 2);
    m_Messages.SetAnswer(mrYes);
    EXPECT_TRUE(Window->RegistryPage()->DeleteModule());
    EXPECT_TRUE(m_Messages.Saw(mtQuestion, Tr(Texts::DeleteModuleQuestion)));
    EXPECT_FALSE(Registry().FindByName(QStringLiteral("Beta")));
    // Each test gets a fresh fixture, so only Alpha is left.
    EXPECT_EQ(Window->RegistryPage()->Grid()->RowCount(), 1);

    Window->ShowPage(pgConnection);
    // Export is tied to the registry page and hides elsewhere.
    EXPECT_FALSE(Window->ActRegistryExport()->isVisible());
}
