// decode-log over what the logger really writes: a byte-order mark at every
// flush, enciphered debug lines, and input that is no log at all.
#include "cli/clicommands.h"
#include "cli/clidecodelog.h"
#include "cli/clioptions.h"
#include "common/pincipher.h"
#include "support/qtprinters.h"
#include "support/runcli.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Two distinct keys, so that a line enciphered with c_OtherKey cannot be read with c_Key.
const QByteArray c_Key = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
const QByteArray c_OtherKey = QByteArray::fromHex("FFEEDDCCBBAA99887766554433221100");

// Builds one debug log line ending in CRLF, with the sender padded to 45 columns and the message
// "@@ " followed by the enciphered text.
QByteArray DebugLine(const QString& _text, const QByteArray& _key)
{
    return (QStringLiteral("10:00:01:000 | Debug  | ") + QStringLiteral("Run (DataSlot)").leftJustified(45)
        + QStringLiteral(" | @@ ") + PinCipherEncrypt(_text, _key) + QStringLiteral("\r\n"))
        .toUtf8();
}

class CliDecodeLog : public ::testing::Test
{
protected:
    // Writes the bytes under a dated log name in the temporary folder, replacing any earlier log,
    // and returns the path.
    QString WriteLog(const QByteArray& _bytes)
    {
        const QString path = m_Dir.filePath(QStringLiteral("20261213_remoter.log"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(_bytes);
        return path;
    }
    // Runs the tool with a default environment and captures both streams into the fixture.
    int Run(const QStringList& _arguments)
    {
        return RunCliCapturing(_arguments, TCliEnvironment {}, m_Out, m_Err);
    }
    // The key in the form decode-log takes: --key followed by its hex.
    QStringList KeyArguments(const QByteArray& _key)
    {
        return { "--key", QString::fromLatin1(_key.toHex()) };
    }

    QTemporaryDir m_Dir;
    QString m_Out;
    QString m_Err;
};

} // namespace

// A byte-order mark at the start, and again before later chunks, must not reach the output. Four
// lines remain, with both debug lines deciphered.
TEST_F(CliDecodeLog, ByteOrderMarksOfEveryFlushAreDropped)
{
    const QByteArray bom = "\xEF\xBB\xBF";
    const QString log
        = WriteLog(bom + "10:00:00:000 | Info   | A | first flush\r\n" + DebugLine("step one", c_Key) + bom
            + "10:00:02:000 | Info   | A | second flush\r\n" + bom + DebugLine("step two", c_Key));
    ASSERT_EQ(Run(QStringList { "decode-log", log } + KeyArguments(c_Key)), ecSuccess) << m_Err.toStdString();
    EXPECT_FALSE(m_Out.contains(QChar(0xFEFF)));
    // The CRLF endings are kept in the output, so the lines are split on them.
    const QStringList lines = m_Out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << m_Out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("10:00:00:000 | Info")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" | step one")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("10:00:02:000 | Info")));
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" | step two")));

    ASSERT_EQ(Run(QStringList { "decode-log", log, "--json" } + KeyArguments(c_Key)), ecSuccess);
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_TRUE(object.value("ok").toBool()) << m_Out.toStdString();
    EXPECT_EQ(object.value("lines").toArray().size(), 4);
    EXPECT_TRUE(object.value("undeciphered").toArray().isEmpty());
}

// With "-" as the file, decode-log reads standard input, which here is the log file put in place
// of descriptor 0.
TEST_F(CliDecodeLog, ReadsStandardInputForDash)
{
    const QString log = WriteLog(DebugLine("from a pipe", c_Key));
    const int input = ::open(log.toLocal8Bit().constData(), O_RDONLY);
    ASSERT_GE(input, 0);
    // The real stdin is saved and put back after the run, so later tests read from it as before.
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_EQ(::dup2(input, STDIN_FILENO), STDIN_FILENO);
    ::close(input);
    const int code = Run(QStringList { "decode-log", "-" } + KeyArguments(c_Key));
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    // Clears any end-of-file or error flag the run left on the C stdin stream.
    std::clearerr(stdin);
    EXPECT_EQ(code, ecSuccess) << m_Err.toStdString();
    EXPECT_TRUE(m_Out.endsWith(QStringLiteral(" | from a pipe\r\n"))) << m_Out.toStdString();
}

// A line under another key is printed unchanged and its line number is reported. The command then
// fails.
TEST_F(CliDecodeLog, LinesTheKeyDoesNotDecipherAreNamedNotGarbled)
{
    const QByteArray foreign = DebugLine("written under another key, and long enough for blocks", c_OtherKey);
    const QString log = WriteLog(DebugLine("ours", c_Key) + foreign);
    ASSERT_EQ(Run(QStringList { "decode-log", log } + KeyArguments(c_Key)), ecFailure);
    EXPECT_TRUE(m_Out.contains(QStringLiteral(" | ours\r\n")));
    // The line stands as it was written, not as noise.
    EXPECT_TRUE(m_Out.endsWith(QString::fromUtf8(foreign))) << m_Out.toStdString();
    // The number of failing lines, and the line number counted from 1 (here 2), are written to
    // standard error.
    EXPECT_TRUE(m_Err.contains(QStringLiteral("does not decipher 1 line(s)"))) << m_Err.toStdString();
    EXPECT_TRUE(m_Err.contains(QStringLiteral("line 2")));

    ASSERT_EQ(Run(QStringList { "decode-log", log, "-j" } + KeyArguments(c_Key)), ecFailure);
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_EQ(object.value("undeciphered").toArray(), (QJsonArray { 2 }));
    EXPECT_EQ(object.value("error").toObject().value("code").toInt(), ecFailure);
}

// An endless or overlong line stops the command with that line's number, and the lines read before
// it are kept.
TEST_F(CliDecodeLog, OverlongLinesEndTheCommandWithBoundedMemory)
{
    // /dev/zero is one endless line: it must end, with a reason, not exhaust memory.
    ASSERT_EQ(Run({ "decode-log", "/dev/zero" }), ecFailure);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("line 1 is longer than"))) << m_Err.toStdString();

    // The second line is c_MaxLogLineBytes plus 10 bytes long, just past the limit.
    const QString log
        = WriteLog("10:00:00:000 | Info   | A | fine\r\n" + QByteArray(c_MaxLogLineBytes + 10, 'x') + "\r\n");
    ASSERT_EQ(Run({ "decode-log", log, "--json" }), ecFailure);
    const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8()).object();
    EXPECT_EQ(object.value("lines").toArray().size(), 1) << "what came before is kept";
    EXPECT_TRUE(
        object.value("error").toObject().value("message").toString().contains(QStringLiteral("line 2")));
}
