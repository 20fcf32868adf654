// The tool's firmware upload against the simulator's module: a refused block
// is sent again from the start of its page, and after the restart the module
// holds exactly the image and reports a new firmware version.
#include "common/conversions.h"
#include "protocol/firmwareblocks.h"
#include "sim/moduleinterpreter.h"
#include "support/dataslotfixture.h"

#include <QTimer>

#include <mutex>

namespace {

class FirmwareAgainstSim : public DataSlotFixture
{
protected:
    void SetUp() override
    {
        DataSlotFixture::SetUp();
        TModuleState state;
        QString error;
        ASSERT_TRUE(
            state.LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/sim/default-scenario.json"), &error))
            << error.toStdString();
        m_Interpreter = TModuleInterpreter(state);
        m_Context.SetMode(cmUDP);
        m_Interpreter.SetRestartHandler([this](int) { m_RestartRequested = true; });
        m_Connector->SetResponder([this](const QString& _request) {
            std::lock_guard lock(m_InterpreterLock);
            return std::vector<TScriptedChunk> { { m_Interpreter.Handle(_request) } };
        });
    }

    std::mutex m_InterpreterLock;
    TModuleInterpreter m_Interpreter;
    std::atomic<bool> m_RestartRequested { false };
};

} // namespace

TEST_F(FirmwareAgainstSim, RefusedBlockRewindsAndTheModuleRestartsWithTheImage)
{
    QString image;
    for (int i = 0; i < 5000; ++i)
        image += QString::number((i * 37 + 11) % 256, 16).toUpper().rightJustified(2, u'0');
    TInterpreterFaults faults;
    // The 40th block starts at character 9984, inside the second page.
    faults.RefuseFirmwareBlock = 40;
    m_Interpreter.SetFaults(faults);
    const QString versionBefore = m_Interpreter.State().StatusValue(QStringLiteral("FWV"));

    TJob job;
    job.JobType = jtFirmwareUpload;
    job.Todo = image;
    Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_RestartRequested.load(); }, 30000));
    // The module goes away; the connection manager raises the waiting request when it sees that.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Slot->Progress().Mode == tmInitialize2; }, 5000));
    EXPECT_FALSE(m_Slot->Progress().CancelEnabled);
    m_Slot->SetWaitingRequest(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_Slot->HasJob(); }, 5000));
    EXPECT_EQ(m_Slot->LastOutcome(), joSucceeded);

    const QStringList requests = m_Connector->Requests();
    const int blocks = int((image.size() + 255) / 256);
    // Every block once, the refused one, and the blocks from 8192 up to it again.
    EXPECT_EQ(requests.size(), blocks + 1 + (9984 - 8192) / 256 + 2);
    EXPECT_TRUE(requests.at(39).startsWith(QStringLiteral("PROP => FLASH:WR=00001380|")));
    EXPECT_TRUE(requests.at(40).startsWith(QStringLiteral("PROP => FLASH:WR=00001000|")));

    std::lock_guard lock(m_InterpreterLock);
    EXPECT_EQ(m_Interpreter.InstalledFirmware(), HexTextToBytes(image));
    EXPECT_EQ(m_Interpreter.State().StatusValue(QStringLiteral("FWV")), versionBefore);
    m_Interpreter.Restart();
    EXPECT_NE(m_Interpreter.State().StatusValue(QStringLiteral("FWV")), versionBefore);
    EXPECT_EQ(m_Interpreter.State().StatusValue(QStringLiteral("FWV")), QStringLiteral("3.4.18"));
}
