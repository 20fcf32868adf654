// A firmware update through the command-line tool against the simulator over
// direct IP: a refused block on the way, the module's restart, and the new
// version it comes back with.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int c_WaitMs = 15000;

class CliFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        ASSERT_TRUE(m_Folder.isValid());
        QString error;
        // Silent for longer than the direct IP link takes to give a quiet module up, so that the
        // tool sees the restart and connects again.
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--refuse-firmware-block"),
                QStringLiteral("35"), QStringLiteral("--restart-seconds"), QStringLiteral("25") },
            c_WaitMs, &error))
            << error.toStdString();
    }
    void TearDown() override { m_Sim.Stop(c_WaitMs); }

    QString WriteFile(const QString& _name, const QString& _hardware, int _bytes)
    {
        QString image;
        for (int i = 0; i < _bytes; ++i)
            image += QString::number((i * 13 + 5) % 256, 16).toUpper().rightJustified(2, u'0');
        const QString path = m_Folder.filePath(_name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("VDFW,%1,3.4.18\r\nHWTYPE=%2\r\n\r\n\r\n\r\n%3\r\n")
                       .arg(_bytes)
                       .arg(_hardware, image)
                       .toLatin1());
        return path;
    }

    int Run(const QStringList& _command)
    {
        TCliEnvironment environment;
        environment.PasswordVariable = QStringLiteral("1234");
        const QStringList arguments = QStringList { QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"), QString::number(m_Sim.Port()), QStringLiteral("--timeout"),
            QStringLiteral("20") }
            + _command;
        return RunCliCapturing(arguments, environment, m_Out, m_Err, 180000);
    }

    QTemporaryDir m_Folder;
    TSpawnedSim m_Sim;
    QString m_Out;
    QString m_Err;
};

} // namespace

TEST_F(CliFirmware, UploadRestartAndNewVersion)
{
    // 40 blocks of 128 bytes; the 35th is refused once and its page goes again.
    const QString file = WriteFile(QStringLiteral("new.rfw"), QStringLiteral("Veridan IP_PRO"), 40 * 128);
    ASSERT_EQ(Run({ QStringLiteral("firmware"), file, QStringLiteral("--yes"), QStringLiteral("--json") }),
        ecSuccess)
        << m_Out.toStdString() << m_Err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_TRUE(object.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(object.value(QStringLiteral("previousFirmwareVersion")).toString(), QStringLiteral("3.4.17"));
    EXPECT_EQ(object.value(QStringLiteral("firmwareVersion")).toString(), QStringLiteral("3.4.18"));
    EXPECT_EQ(object.value(QStringLiteral("bytes")).toInteger(), 40 * 128);

    // The module now runs 3.4.18: its status says so to a new connection as well.
    ASSERT_EQ(Run({ QStringLiteral("status") }), ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("FWV=3.4.18"))) << m_Out.toStdString();
}

TEST_F(CliFirmware, FileForAnotherEditionIsRefusedBeforeAnythingIsSent)
{
    const QString file = WriteFile(QStringLiteral("plain.rfw"), QStringLiteral("Veridan IP"), 256);
    EXPECT_EQ(Run({ QStringLiteral("firmware"), file, QStringLiteral("--yes") }), ecFailure);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("Nem a modulnak megfelelő a firmware fájl")))
        << m_Err.toStdString();

    // Not confirmed (no answer on standard input): nothing is uploaded.
    const QString fitting = WriteFile(QStringLiteral("pro.rfw"), QStringLiteral("Veridan IP_PRO"), 256);
    EXPECT_EQ(Run({ QStringLiteral("firmware"), fitting }), ecFailure);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("not confirmed"))) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("previousFirmwareVersion=3.4.17"))) << m_Out.toStdString();
}
