// The veridan-sim program as scripts and end-to-end tests use it: several
// instances at once, the tool's direct IP connector and data worker talking to
// them, a clean stop on SIGTERM with the state written out.
#include "sim/modulestate.h"

#include "protocol/dataslot.h"
#include "support/qtprinters.h"
#include "support/scriptedconnector.h"
#include "support/spawnedsim.h"
#include "transports/udp/udpconnector.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <signal.h>

namespace {
using namespace std::chrono_literals;

// Passed on every spawned simulator's command line with --link-key.
const QString c_LinkKey = QStringLiteral("2b7e151628aed2a6abf7158809cf4f3c");
// The limit for each wait in this file: start, stderr text, stop, connection and job.
constexpr int c_WaitMs = 15000;

// One running simulator on a free port.
struct TSimProcess
{
    TSpawnedSim Process;
    QTemporaryDir Dir;
    // Stays 0 until Start succeeds. Because the simulator is started with --port 0, the port it
    // actually uses comes from Process.Port().
    quint16 Port = 0;
    QString Stderr;

    bool Start(const QStringList& _extra)
    {
        // Stderr goes to a file in this struct's own temporary directory, so WaitForStderr can
        // read it while the process runs.
        Process.SetStderrFile(Dir.filePath(QStringLiteral("stderr.txt")));
        QString error;
        if (!Process.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
                QStringList { "--port", "0", "--link-key", c_LinkKey } + _extra, c_WaitMs, &error))
            return false;
        Port = Process.Port();
        // A process that started but reported no port counts as a failed start.
        return Port != 0;
    }
    bool WaitForStderr(const QString& _text)
    {
        // Rereads the whole file on every poll and keeps the latest text in Stderr, so a failing
        // test can print what the simulator wrote.
        return QTest::qWaitFor(
            [&] {
                QFile file(Dir.filePath(QStringLiteral("stderr.txt")));
                if (file.open(QIODevice::ReadOnly))
                    Stderr = QString::fromUtf8(file.readAll());
                return Stderr.contains(_text);
            },
            c_WaitMs);
    }
    // The tests that use --save-state expect this stop to leave the state file written.
    bool Terminate() { return Process.Stop(c_WaitMs); }
};

// The tool's side of one link: connector, data worker and a job runner.
class TToolLink
{
public:
    // The connector is attached to the context before the data slot is built on that context and
    // started. The address and port are stored in m_Config because Reopen uses them again.
    explicit TToolLink(quint16 _port, const TUDPClientOptions& _options = QuickHandshake())
    {
        m_Connector = TConnector::Make<TUDPConnector>(_options);
        m_Context.SetConnector(m_Connector);
        m_Slot = std::make_unique<TDataSlot>(&m_Context);
        m_Slot->Start();
        m_Config.ModuleIpAddress = QStringLiteral("127.0.0.1");
        m_Config.ModulePort = _port;
        m_Connector->Open(m_Config);
    }
    // Only the authentication retry is shortened, to 200 ms, so the handshake is repeated quickly;
    // the other periods keep their defaults.
    static TUDPClientOptions QuickHandshake()
    {
        TUDPClientOptions options;
        options.AuthenticationRetry = 200ms;
        return options;
    }
    ~TToolLink()
    {
        // The data slot is stopped and destroyed while its connector is still attached; only then
        // is the connector detached and closed.
        m_Slot->Stop();
        m_Slot.reset();
        m_Context.SetConnector(nullptr);
        m_Connector->Close();
    }
    bool WaitFailed()
    {
        return QTest::qWaitFor([this] { return m_Connector->GetConnectionFailed(); }, c_WaitMs);
    }
    void Reopen()
    {
        m_Connector->Close();
        m_Connector->Open(m_Config);
    }
    bool WaitConnected()
    {
        return QTest::qWaitFor([this] { return m_Connector->GetIsConnected(); }, c_WaitMs);
    }
    // Runs a job; the result text, or nothing when it failed.
    std::optional<QString> Run(TJob _job)
    {
        // Both callbacks set done. Only the success callback sets succeeded and copies the slot's
        // result text, so a failed job gives nullopt.
        bool done = false;
        bool succeeded = false;
        QString result;
        _job.SilentMode = true;
        _job.CallbackProcedure = [&] {
            result = m_Slot->ResultText();
            succeeded = true;
            done = true;
        };
        _job.CallbackProcedureCaseOfFailure = [&] { done = true; };
        // Fails at once if the slot refuses the job; otherwise it waits for one of the two
        // callbacks.
        if (!m_Slot->Submit(_job) || !QTest::qWaitFor([&] { return done; }, c_WaitMs))
            return std::nullopt;
        // After the callback the slot may still hold the job. Waiting until it is empty means the
        // next Run starts on an empty slot.
        if (!QTest::qWaitFor([this] { return !m_Slot->HasJob(); }, c_WaitMs))
            return std::nullopt;
        return succeeded ? std::optional<QString>(result) : std::nullopt;
    }

private:
    TConnectorConfig m_Config;
    TFakeConnectionContext m_Context;
    std::shared_ptr<TUDPConnector> m_Connector;
    std::unique_ptr<TDataSlot> m_Slot;
};

TJob Job(TJobType _type, const QString& _todo)
{
    TJob job;
    job.JobType = _type;
    // Property jobs take one request per item.
    if (_type == jtRead || _type == jtWrite)
        job.Items = _todo.split(u'\r');
    else
        job.Todo = _todo;
    return job;
}
} // namespace

TEST(TSimProgram, TwoInstancesServeTheToolAndSaveTheirStateOnSigterm)
{
    QTemporaryDir dir;
    TSimProcess first;
    TSimProcess second;
    ASSERT_TRUE(first.Start({ "--save-state", dir.filePath("first.json") }));
    // Only the second instance refuses ID:UID, so the same read can be compared across the two
    // instances.
    ASSERT_TRUE(second.Start({ "--save-state", dir.filePath("second.json"), "--error-keys", "ID:UID" }));
    ASSERT_NE(first.Port, second.Port);
    {
        TToolLink toFirst(first.Port);
        TToolLink toSecond(second.Port);
        ASSERT_TRUE(toFirst.WaitConnected());
        ASSERT_TRUE(toSecond.WaitConnected());
        // A read job's result lists each item's reply in the order asked, joined by CR.
        EXPECT_EQ(toFirst.Run(Job(jtRead, "Version:HW_Description?\rID:UID?")),
            std::optional<QString>("Version:HW_Description=Veridan IP_PRO*#3\rID:UID=VD3A5C0017E2"));
        // The fault option makes the second answer ERROR for the identifier.
        EXPECT_EQ(toSecond.Run(Job(jtRead, "ID:UID?")), std::nullopt);
        EXPECT_TRUE(toFirst.Run(Job(jtWrite, "IPC1:CFG.NAME=First")).has_value());
        EXPECT_TRUE(toSecond.Run(Job(jtWrite, "IPC1:CFG.NAME=Second")).has_value());
        // A select job carries no request text, only the table name.
        TJob select = Job(jtSelect, QString());
        select.Table = QStringLiteral("EVSCH");
        const std::optional<QString> schemas = toSecond.Run(select);
        ASSERT_TRUE(schemas.has_value());
        // The EVSCH rows come back separated by CR; the scenario gives five separators. The fault
        // on ID:UID does not touch this table.
        EXPECT_EQ(schemas->count(u'\r'), 5);
    }
    // The links were destroyed at the end of the block above. Each simulator is then stopped, and
    // its saved file must hold the name that was written to that instance.
    ASSERT_TRUE(first.Terminate());
    ASSERT_TRUE(second.Terminate());
    for (const auto& [file, name] :
        { std::pair { "first.json", "First" }, std::pair { "second.json", "Second" } }) {
        TModuleState saved;
        QString error;
        ASSERT_TRUE(saved.LoadFile(dir.filePath(file), &error)) << error.toStdString();
        EXPECT_EQ(saved.ConfigurationValue("IPC1:CFG.NAME"), QString::fromLatin1(name));
    }
}

TEST(TSimProgram, RestartTakesTheModuleAwayAndBack)
{
    TSimProcess sim;
    ASSERT_TRUE(sim.Start({ "--restart-seconds", "1" }));
    // The keep-alive starts after 100 ms idle and the link fails after 300 ms without an answer,
    // so the restart shows as a failed link well within the wait.
    TUDPClientOptions options;
    options.AuthenticationRetry = 200ms;
    options.KeepAliveIdle = 100ms;
    options.FailureAfter = 300ms;
    TToolLink link(sim.Port, options);
    ASSERT_TRUE(link.WaitConnected());
    // Five seconds before midnight is "restart in 5 s"; 86399 is one second.
    ASSERT_TRUE(link.Run(Job(jtWrite, "IPState:SRTime=86399")).has_value());
    // The module going away first shows as a failed link. After that, the simulator reports
    // "restarted" on its stderr.
    EXPECT_TRUE(link.WaitFailed());
    EXPECT_TRUE(sim.WaitForStderr("restarted"));
    // The connection manager closes and reopens a failed link.
    link.Reopen();
    ASSERT_TRUE(link.WaitConnected());
    TJob log = Job(jtSelect, QString());
    log.Table = QStringLiteral("DEBLOG");
    const std::optional<QString> rows = link.Run(log);
    ASSERT_TRUE(rows.has_value());
    // SkipEmptyParts drops empty pieces, such as one after a trailing CR.
    const QStringList lines = rows->split(u'\r', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    // The second-last DEBLOG row must be the restart request, and the last one the start that
    // followed it.
    EXPECT_TRUE(lines.at(lines.size() - 2).endsWith("<Restart requested>"))
        << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.last().endsWith("<Module started>")) << lines.join(" | ").toStdString();
    EXPECT_TRUE(sim.Terminate());
}

TEST(TSimProgram, RefusesABadScenarioAndAPortInUse)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.json");
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A scenario that names a table NOPE.
    file.write("{\"tables\": {\"NOPE\": []}}");
    file.close();
    QString badErrors;
    // The simulator must end with a status above zero and name the unknown table in its error
    // output.
    const int badStatus = TSpawnedSim::RunToEnd(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
        { "--port", "0", "--scenario", broken }, c_WaitMs, &badErrors);
    EXPECT_GT(badStatus, 0);
    EXPECT_TRUE(badErrors.contains("unknown table NOPE")) << badErrors.toStdString();

    TSimProcess running;
    ASSERT_TRUE(running.Start({}));
    // A second simulator asked for the port the first one holds must also end with a status above
    // zero; its error text is not collected.
    const int clashStatus = TSpawnedSim::RunToEnd(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
        { "--port", QString::number(running.Port) }, c_WaitMs, nullptr);
    EXPECT_GT(clashStatus, 0);
    EXPECT_TRUE(running.Terminate());
}
