// The window's firmware update against the in-process simulated module: the
// file's check, the progress of the upload and of the restart, and the module
// that comes back holding the image.
#include "common/conversions.h"
#include "common/localizedtexts.h"
#include "engine/connectionmanager.h"
#include "inprocessmodule.h"
#include "support/qtprinters.h"
#include "ui/connectionpage.h"
#include "ui/frmprogressbardlg.h"
#include "uitesthelpers.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <set>

namespace {

// Shared upper bound in milliseconds for every wait on the module, the manager and the window;
// only the wait for the reconnect after the upload uses a longer limit of its own.
constexpr int c_WaitMs = 30000;

class FirmwareWindow : public testing::Test, public TWindowFixture
{
protected:
    // The simulated module is started before the manager because the manager is built from the
    // module's factory. Port 0 leaves the listening port to the module, and the test later reads
    // it back through m_Module.Port().
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(m_Module.Start(
            { "--port", "0", "--refuse-firmware-block", "5", "--restart-seconds", "1" }, &error))
            << error.toStdString();
        m_Manager = std::make_unique<TConnectionManager>(
            &DmMain->Identity(), &DmMain->RemoterEvents(), m_Module.Factory());
        // The window reaches the manager through this global, so TearDown clears it before the
        // manager is destroyed.
        g_ConnectionManager = m_Manager.get();
        m_Manager->Start();
        // Nothing is driven until the manager reports Ready, or the first connect could race its
        // start-up.
        ASSERT_TRUE(QTest::qWaitFor([this] { return m_Manager->Ready(); }, c_WaitMs));
        // Polls every 10 ms and, while the progress dialog is visible, records each distinct
        // (mode, cancel enabled) pair it sees. Modes that last only briefly during the upload and
        // the restart can then still be checked at the end; the set drops repeats.
        m_Sampler.setInterval(10);
        QObject::connect(&m_Sampler, &QTimer::timeout, [this] {
            if (Window->ProgressDialog()->isVisible())
                m_Modes.insert(
                    { Window->ProgressDialog()->Current().Mode, Window->ProgressDialog()->CancelEnabled() });
        });
        m_Sampler.start();
    }
    void TearDown() override
    {
        m_Sampler.stop();
        // SetUp may have stopped on a failed ASSERT before creating the manager. Shutdown keeps a
        // fixed order: request finalizing, wait for termination, then DoBeforeDestroy.
        if (m_Manager) {
            m_Manager->RequestFinalize();
            EXPECT_TRUE(QTest::qWaitFor([this] { return m_Manager->IsTerminated(); }, c_WaitMs));
            m_Manager->DoBeforeDestroy();
        }
        g_ConnectionManager = nullptr;
        m_Manager.reset();
    }

    // Writes a firmware file into the fixture's folder and returns its path. The header count is
    // half the hex text's length, one byte per two digits: 6000 characters give "VDFW,3000". The
    // hardware type goes on its own line, then three blank lines, then the hex image.
    QString WriteFile(const QString& _name, const QString& _hardware, const QString& _image)
    {
        const QString path = Folder.filePath(_name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("VDFW,%1\nHWTYPE=%2\n\n\n\n%3\n")
                       .arg(_image.size() / 2)
                       .arg(_hardware, _image)
                       .toLatin1());
        return path;
    }

    TInProcessModule m_Module;
    std::unique_ptr<TConnectionManager> m_Manager;
    TMessageCatcher m_Messages;
    QTimer m_Sampler;
    std::set<std::pair<TTransferMode, bool>> m_Modes;
};

} // namespace

TEST_F(FirmwareWindow, CheckedFileUploadsShowsTheRestartAndTheModuleComesBackWithIt)
{
    Window->ShowPage(pgConnection);
    Window->ActConnectionMode(cmUDP)->trigger();
    TConnectionPage* page = Window->ConnectionPage();
    Enter(page->ParameterEditor(QStringLiteral("UDP_ADDRESS")), QStringLiteral("127.0.0.1"));
    page->ModulePortEditor()->setValue(m_Module.Port());
    page->PasswordEditor()->setText(QStringLiteral("1234"));
    Window->ActConnect()->trigger();
    // Connected alone is not enough: a completed connect must be counted and the progress dialog
    // closed, so no connect is still on screen when the upload starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return Window->Connected() && m_Manager->CompletedConnects() > 0
                && !Window->ProgressDialog()->isVisible();
        },
        c_WaitMs));
    // Offered on the general settings page only.
    EXPECT_FALSE(Window->ActFirmwareUpload()->isVisible());
    Window->ShowPage(pgGeneral);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Window->ActFirmwareUpload()->isVisible(); }, c_WaitMs));

    QString image;
    // Builds 3000 bytes as upper-case hex, two digits each: i = 0 gives 3, "03"; i = 15 gives 258
    // % 256 = 2, "02".
    for (int i = 0; i < 3000; ++i)
        image += QString::number((i * 17 + 3) % 256, 16).toUpper().rightJustified(2, u'0');
    // The default module is a PRO: a file for the plain edition is refused with its message.
    EXPECT_FALSE(Window->UploadFirmwareFile(
        WriteFile(QStringLiteral("plain.rfw"), QStringLiteral("Veridan IP"), image)));
    EXPECT_TRUE(m_Messages.Saw(mtInformation, Tr(Texts::InadequateFirmwareFile)));
    // The next dialog opens in the folder of the file chosen.
    EXPECT_EQ(DmMain->Setting(QStringLiteral("WORK_DIRECTORY")).toString(),
        QDir::toNativeSeparators(Folder.path()) + QDir::separator());

    // The count before the upload lets the wait below tell the reconnect after the restart from
    // the earlier connect.
    const uint32_t connects = m_Manager->CompletedConnects();
    ASSERT_TRUE(Window->UploadFirmwareFile(
        WriteFile(QStringLiteral("pro.rfw"), QStringLiteral("Veridan IP_PRO"), image)));
    // The module restarts into the new firmware, and the window connects to it again.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m_Manager->CompletedConnects() > connects && Window->Connected(); }, 90000));
    // Both pairs come from the sampler: the write was seen with cancel allowed, and the restart's
    // initialize mode was seen without it.
    EXPECT_TRUE(m_Modes.count({ tmWrite, true }));
    EXPECT_TRUE(m_Modes.count({ tmInitialize2, false }));
    QByteArray installed;
    // The image is read inside WithInterpreter's callback and compared as bytes decoded from the
    // same hex text the file carried.
    m_Module.Module()->WithInterpreter(
        [&installed](TModuleInterpreter& _module) { installed = _module.InstalledFirmware(); });
    EXPECT_EQ(installed, HexTextToBytes(image));
    // The refused file earlier raised only an information message; nothing in the whole run may be
    // an error.
    for (const auto& seen : m_Messages.Seen())
        EXPECT_NE(seen.Type, mtError) << seen.Text.toStdString();
}
