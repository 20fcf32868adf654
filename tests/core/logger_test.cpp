/*
 * Tests TLogger, which formats lines into fixed columns (time, six-character type, 45-character
 * sender, text), queues them in memory and appends them to a file per day from its flush loop.
 * With m_StartThread off, the tests drive that loop themselves by advancing a fake clock and
 * calling Tick. The first flush waits FirstFlushDelay and later ones FlushPeriod; each flush
 * writes a block that starts with a UTF-8 BOM, a new file opens with the start banner, and a
 * failed open is retried after OpenRetryPeriod. Debug lines are enciphered with the debug-line key
 * unless expert mode is on, known secrets are masked in every mode, and a queue past
 * BufferLineLimit is replaced by a marker. MaskLogSecrets is also tested on its own.
 */
#include "core/logger.h"

#include "common/secretkeys.h"
#include "core/debuglinedecoder.h"
#include "core/logbanner.h"
#include "core/logsecretmask.h"
#include "support/fakeclock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

// Readable failures.
void PrintTo(const QString& _text, std::ostream* _stream)
{
    *_stream << '"' << _text.toStdString() << '"';
}

namespace {

using namespace std::chrono_literals;

// c_Day and the fake clock's start at 09:05:03.007 fix the file name and the time column that the
// expected lines use.
const QDate c_Day(2024, 1, 31);
// Every flush block starts with a BOM, so the readers remove all of them before splitting lines.
const QString c_Bom = QString(QChar(0xFEFF));

class LoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        // Resets the secret keys so that a key set by an earlier test cannot change enciphered
        // output.
        TSecretKeys::Reset();
    }

    // Builds a logger on the fake clock with no thread of its own, so nothing is written until the
    // test calls Tick; an empty path means the temporary Logs folder.
    std::unique_ptr<TLogger> MakeLogger(const QString& _configurationFileName = {},
        const QString& _prefix = QStringLiteral("test"), const QString& _path = {})
    {
        TLoggerOptions options;
        options.m_Clock = &m_Clock;
        options.m_StartThread = false;
        return std::make_unique<TLogger>(_path.isEmpty() ? LogFolder() : _path, QString(), _prefix,
            _configurationFileName, m_Facts, options);
    }

    QString LogFolder() const { return m_Dir.filePath(QStringLiteral("Logs")) + QLatin1Char('/'); }
    QString FileOf(const QDate& _day, const QString& _prefix = QStringLiteral("test")) const
    {
        // For c_Day and the default prefix this gives Logs/20240131_test.log.
        return LogFolder() + _day.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_') + _prefix
            + QStringLiteral(".log");
    }

    // Lets the first flush become due and runs one pass of the loop.
    void FlushNow(TLogger& _logger)
    {
        m_Clock.Advance(TLogger::FirstFlushDelay);
        _logger.Tick();
    }

    static QByteArray ReadBytes(const QString& _fileName)
    {
        QFile file(_fileName);
        // A missing or unreadable file gives empty bytes, so content checks fail instead of
        // throwing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The file's lines after the start banner, without the time column.
    QStringList Messages(const QString& _fileName) const
    {
        QString text = QString::fromUtf8(ReadBytes(_fileName));
        text.remove(c_Bom);
        // Lines end in CR LF, so the last split element is empty and is removed next.
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
        // Skips as many lines as the banner has, which assumes the banner opens the file, so the
        // result starts with the test's own lines.
        lines = lines.mid(LogStartBanner(m_Facts).size());
        // The time column is hh:mm:ss:zzz followed by " | ", 15 characters in all, for example
        // "09:05:03:007 | ".
        static const QRegularExpression timeColumn(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d \\| "));
        for (QString& line : lines) {
            line.remove(timeColumn);
        }
        return lines;
    }

    QTemporaryDir m_Dir;
    TFakeClock m_Clock { QDateTime(c_Day, QTime(9, 5, 3, 7)) };
    TLogStartFacts m_Facts { QStringLiteral("/opt/veridan/remoter"), QStringLiteral("3.0.0.1"),
        QStringLiteral("/var/lib/veridan"), QStringLiteral("/home/u/.local/share/veridan"),
        QStringLiteral("00:11:22:33:44:55") };
};

// Works only on Linux: each entry under /proc/self/fd links to a file this process has open, so a
// match with the canonical path means the file is still held.
bool IsOpenInThisProcess(const QString& _fileName)
{
    const QString target = QFileInfo(_fileName).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : descriptors.entryInfoList(QDir::Files | QDir::System)) {
        if (entry.symLinkTarget() == target) {
            return true;
        }
    }
    return false;
}

QString Sender(const QString& _sender)
{
    // Pads to 45 characters and cuts longer names, like the logger's sender column.
    return _sender.leftJustified(45, QLatin1Char(' '), true);
}

} // namespace

TEST_F(LoggerTest, LineHasFixedColumns)
{
    // Longer than 45 characters, so the cutting of the sender column is exercised.
    const QString longSender = QStringLiteral("VeryLongOperationName (Some.Deeply.Nested.Class.Name)");
    ASSERT_GT(longSender.size(), 45);
    auto logger = MakeLogger();
    logger->Log(ltInfo, QStringLiteral("Read (Channel)"), QStringLiteral("one"));
    logger->Log(ltWarning, longSender, QStringLiteral("two"));
    logger->Log(ltError, QString(), QStringLiteral("three"));
    logger->Log(ltEvent, QStringLiteral("Execute (ConnectionManager)"), QString());
    logger->LogSimple(QStringLiteral("simple"));
    FlushNow(*logger);

    const QString text = QString::fromUtf8(ReadBytes(FileOf(c_Day)));
    // Checks the raw layout once with its time column, because Messages strips it; types are
    // padded or cut to six characters, as in "Warnin".
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n09:05:03:007 | Info   | ")
        + Sender(QStringLiteral("Read (Channel)")) + " | one\r\n"));
    // Messages with no sender still get a blank sender column, an empty text still ends in " | ",
    // and LogSimple lines have no type or sender column.
    EXPECT_EQ(Messages(FileOf(c_Day)),
        QStringList({ "Info   | " + Sender(QStringLiteral("Read (Channel)")) + " | one",
            "Warnin | " + longSender.left(45) + " | two", "Error  | " + Sender({}) + " | three",
            "Event  | " + Sender(QStringLiteral("Execute (ConnectionManager)")) + " | ", "simple" }));
}

TEST_F(LoggerTest, StartBannerOpensTheFile)
{
    auto logger = MakeLogger();
    FlushNow(*logger);
    const QStringList lines = QString::fromUtf8(ReadBytes(FileOf(c_Day))).remove(c_Bom).split("\r\n");
    // The last CR LF leaves an empty 18th element after the 17 banner lines.
    ASSERT_EQ(lines.size(), 18); // 17 lines and the end of the last
    // Every banner line carries the start time and the Start type.
    for (int i = 0; i < 17; ++i) {
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("09:05:03:007 | Start  | ")))
            << lines[i].toStdString();
    }
    EXPECT_EQ(lines[1].mid(15), QStringLiteral("Start  | ") + QString(45, QChar(0x2500)) + ' ');
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(lines[i].mid(15).size(), 55);
    }
    EXPECT_EQ(lines[6], lines[1]);
    EXPECT_TRUE(lines[8].contains(QStringLiteral("| OS version: ")));
    EXPECT_TRUE(lines[9].contains(QStringLiteral("| OS region: ")));
    EXPECT_TRUE(lines[10].contains(QStringLiteral("| UI language")));
    EXPECT_TRUE(lines[11].endsWith(QStringLiteral("| Application path: /opt/veridan/remoter")));
    EXPECT_TRUE(lines[12].endsWith(QStringLiteral("| Application version: 3.0.0.1")));
    EXPECT_TRUE(lines[13].endsWith(QStringLiteral("| Application common: /var/lib/veridan")));
    EXPECT_TRUE(lines[14].endsWith(QStringLiteral("| Application local: /home/u/.local/share/veridan")));
    EXPECT_TRUE(lines[15].endsWith(QStringLiteral("| System MAC address: 00:11:22:33:44:55")));
    EXPECT_EQ(logger->ApplicationVersion(), QStringLiteral("3.0.0.1"));
}

TEST_F(LoggerTest, DebugLinesOffEncipheredOrClear)
{
    auto logger = MakeLogger();
    // Debug logging is on and expert mode off by default, so this line is enciphered as "@@ "
    // followed by uppercase hex digits.
    logger->Log(ltDebug, QStringLiteral("S"), QStringLiteral("abc"));
    // An empty debug text is written as the bare "@@ " marker.
    logger->Log(ltDebug, QStringLiteral("S"), QString());
    // With SetParameters(false, false) the next debug line is dropped, while LogSimple lines still
    // arrive.
    logger->SetParameters(false, false);
    logger->Log(ltDebug, QStringLiteral("S"), QStringLiteral("gone"));
    logger->LogSimple(QStringLiteral("still here"));
    // With SetParameters(true, true) debug lines are written in clear.
    logger->SetParameters(true, true);
    logger->Log(ltDebug, QStringLiteral("S"), QStringLiteral("abc"));
    FlushNow(*logger);

    const QStringList lines = Messages(FileOf(c_Day));
    ASSERT_EQ(lines.size(), 4);
    const QString prefix = "Debug  | " + Sender(QStringLiteral("S")) + " | ";
    ASSERT_TRUE(lines[0].startsWith(prefix + "@@ "));
    const QString hex = lines[0].mid(prefix.size() + 3);
    // 32 hex digits are 16 bytes, even for a three-character text.
    EXPECT_EQ(hex.size(), 32);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(hex).hasMatch());
    EXPECT_EQ(lines[1], prefix + "@@ ");
    EXPECT_EQ(lines[2], QStringLiteral("still here"));
    EXPECT_EQ(lines[3], prefix + "abc");
}

TEST_F(LoggerTest, OnlyLfCrIsShownAsEscapes)
{
    auto logger = MakeLogger();
    // An LF CR pair is written as the visible escapes "\r\n", while a CR LF inside a text breaks
    // the file line; the part after it gets no columns.
    logger->Log(ltInfo, QStringLiteral("S"), QStringLiteral("a\n\rb"));
    logger->Log(ltInfo, QStringLiteral("S"), QStringLiteral("c\r\nd"));
    logger->LogSimple(QStringLiteral("e\n\rf"));
    FlushNow(*logger);

    EXPECT_EQ(Messages(FileOf(c_Day)),
        QStringList({ "Info   | " + Sender(QStringLiteral("S")) + " | a\\r\\nb",
            "Info   | " + Sender(QStringLiteral("S")) + " | c", "d", "e\\r\\nf" }));
}

TEST_F(LoggerTest, ConfigurationFileSetsTheSwitchesFromTheFirstLine)
{
    struct TCase
    {
        const char* m_Ini; // nullptr: no file
        bool m_LogDebug;
        bool m_ExpertMode;
    };
    // A missing file, a missing [Debug] section or an unreadable value keeps the defaults (debug
    // on, expert off); a value of 2 counts as off.
    const TCase cases[] = {
        { nullptr, true, false },
        { "[Debug]\nLogging=0\n", false, false },
        { "[Debug]\nLogging=1\nExpert.Mode=1\n", true, true },
        { "[Debug]\nLogging=2\nExpert.Mode=2\n", false, false },
        { "[Debug]\nLogging=x\n", true, false },
        { "[Other]\nLogging=0\n", true, false },
    };
    int index = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.m_Ini ? c.m_Ini : "no file");
        // Each case gets its own prefix, so each logger has its own configuration file and log
        // file.
        const QString prefix = QStringLiteral("cfg%1").arg(++index);
        const QString ini = m_Dir.filePath(prefix + QStringLiteral(".local"));
        if (c.m_Ini) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.m_Ini);
        }
        auto logger = MakeLogger(ini, prefix);
        EXPECT_EQ(logger->LogDebug(), c.m_LogDebug);
        EXPECT_EQ(logger->ExpertMode(), c.m_ExpertMode);
        logger->Log(ltDebug, QStringLiteral("S"), QStringLiteral("first"));
        FlushNow(*logger);
        // The date is taken from the clock, because every pass through FlushNow moves it forward.
        const QStringList lines = Messages(FileOf(m_Clock.WallNow().date(), prefix));
        if (!c.m_LogDebug) {
            EXPECT_TRUE(lines.isEmpty());
        } else {
            ASSERT_EQ(lines.size(), 1);
            // Only expert mode writes the text in clear, so "| first" ends the line only then.
            EXPECT_EQ(lines[0].endsWith(QStringLiteral("| first")), c.m_ExpertMode);
        }
    }
}

TEST_F(LoggerTest, FlushAppendsOneMarkedBlockAfterTheFirstDelay)
{
    auto logger = MakeLogger();
    logger->LogSimple(QStringLiteral("one"));
    // One millisecond short of the first delay, so no file may exist yet.
    m_Clock.Advance(TLogger::FirstFlushDelay - 1ms);
    logger->Tick();
    EXPECT_FALSE(QFile::exists(FileOf(c_Day)));
    m_Clock.Advance(1ms);
    logger->Tick();
    const QByteArray first = ReadBytes(FileOf(c_Day));
    // The first block starts with the UTF-8 BOM bytes.
    ASSERT_TRUE(first.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(first.endsWith("| one\r\n"));

    logger->LogSimple(QStringLiteral("two"));
    // Half a period later nothing new is written; the second half makes the next flush due.
    const auto halfPeriod = std::chrono::milliseconds(TLogger::FlushPeriod) / 2;
    m_Clock.Advance(halfPeriod);
    logger->Tick();
    EXPECT_EQ(ReadBytes(FileOf(c_Day)), first);
    m_Clock.Advance(halfPeriod);
    logger->Tick();
    const QByteArray both = ReadBytes(FileOf(c_Day));
    ASSERT_TRUE(both.startsWith(first));
    // The appended block starts with its own BOM.
    EXPECT_TRUE(both.mid(first.size()).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(both.endsWith("| two\r\n"));
    // Every LF in the file belongs to a CR LF pair.
    EXPECT_EQ(both.count("\r\n"), both.count('\n'));
}

TEST_F(LoggerTest, BufferLimitEmptiesThePendingLinesBehindAMarker)
{
    auto logger = MakeLogger();
    // Queues lines until there is one more than BufferLineLimit.
    while (logger->PendingLineCount() <= TLogger::BufferLineLimit) {
        logger->LogSimple(QStringLiteral("flood"));
    }
    EXPECT_EQ(logger->PendingLineCount(), TLogger::BufferLineLimit + 1);
    logger->Log(ltError, QStringLiteral("S"), QStringLiteral("after the flood"));
    // The next line replaced every pending line with the marker, so only the marker and the error
    // line are left.
    EXPECT_EQ(logger->PendingLineCount(), 2u);
    FlushNow(*logger);

    const QStringList lines
        = QString::fromUtf8(ReadBytes(FileOf(c_Day))).remove(c_Bom).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("TLog.Buffer.Clear...")));
    // The marker is written with a time column, not as bare text.
    EXPECT_FALSE(lines[0].startsWith(QStringLiteral("TLog")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("| after the flood")));
}

TEST_F(LoggerTest, EachLineGoesToTheFileOfItsDay)
{
    // Moves the clock to 23:59:40, 20 seconds before midnight.
    m_Clock.Advance(std::chrono::milliseconds(QTime(9, 5, 3, 7).msecsTo(QTime(23, 59, 40))));
    auto logger = MakeLogger();
    logger->LogSimple(QStringLiteral("before"));
    FlushNow(*logger); // 23:59:50
    m_Clock.Advance(9900ms);
    logger->LogSimple(QStringLiteral("late"));
    m_Clock.Advance(200ms); // 00:00:00.100 of the next day
    logger->LogSimple(QStringLiteral("early"));
    m_Clock.Advance(TLogger::FlushPeriod);
    // "late" and "early" wait in the same queue but belong to different days, so this flush splits
    // them over two files.
    logger->Tick();
    m_Clock.Advance(TLogger::FlushPeriod);
    logger->LogSimple(QStringLiteral("after"));
    logger->Tick();

    const QDate next = c_Day.addDays(1);
    EXPECT_EQ(Messages(FileOf(c_Day)), QStringList({ "before", "late" }));
    const QStringList newDay
        = QString::fromUtf8(ReadBytes(FileOf(next))).remove(c_Bom).split("\r\n", Qt::SkipEmptyParts);
    // The new day's file has no start banner, and each line keeps the time it was logged at.
    EXPECT_EQ(newDay, QStringList({ "00:00:00:100 | early", "00:00:02:100 | after" }));
}

TEST_F(LoggerTest, DayChangeClosesTheFile)
{
    auto logger = MakeLogger();
    FlushNow(*logger);
    const QString oldFile = FileOf(c_Day);
    ASSERT_TRUE(IsOpenInThisProcess(oldFile));
    m_Clock.Advance(TLogger::FlushPeriod);
    logger->Tick();
    // A flush on the same day keeps the file open.
    EXPECT_TRUE(IsOpenInThisProcess(oldFile));
    m_Clock.Advance(24h);
    logger->Tick();
    // A tick a day later closes the old file.
    EXPECT_FALSE(IsOpenInThisProcess(oldFile));
}

TEST_F(LoggerTest, DestroyWritesLinesLoggedLate)
{
    // A running thread, the real clock and a fixed file name.
    auto logger = std::make_unique<TLogger>(
        LogFolder(), QStringLiteral("fixed.log"), QStringLiteral("ignored"), QString(), m_Facts);
    logger->Log(ltInfo, QStringLiteral("S"), QStringLiteral("just before the end"));
    EXPECT_FALSE(logger->Terminated());
    // Destroying the logger must write a line queued just before it, with no Tick call.
    logger.reset();
    EXPECT_EQ(Messages(LogFolder() + "fixed.log"),
        QStringList({ "Info   | " + Sender(QStringLiteral("S")) + " | just before the end" }));
}

TEST_F(LoggerTest, LinesFromManyThreadsAllArrive)
{
    auto logger = std::make_unique<TLogger>(
        LogFolder(), QStringLiteral("threads.log"), QString(), QString(), m_Facts);
    // The free Log function writes through g_Logger; after it is cleared, the last call must be
    // dropped without effect on the file.
    g_Logger = logger.get();
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                Log(i % 2 ? ltDebug : ltInfo, QStringLiteral("Thread %1").arg(t), QString::number(i));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    g_Logger = nullptr;
    Log(ltInfo, QStringLiteral("S"), QStringLiteral("without a logger"));
    logger.reset();
    const QStringList lines = Messages(LogFolder() + "threads.log");
    // Debug lines are counted too: they arrive enciphered but still as one line each.
    EXPECT_EQ(lines.size(), threadCount * linesPerThread);
    // The trailing space in "| Thread 3 " matches only the padded sender column of thread 3.
    EXPECT_EQ(lines.filter(QStringLiteral("| Thread 3 ")).size(), linesPerThread);
}

TEST_F(LoggerTest, UnwritableFolderKeepsLinesBoundedAndRetries)
{
    // A file where the folder should be: neither the folder nor the log can be made.
    const QString blocker = m_Dir.filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = blocker + QStringLiteral("/Logs/");
    auto logger = MakeLogger({}, QStringLiteral("test"), folder);
    // The banner lines are still pending, because the file was never opened.
    const size_t banner = logger->PendingLineCount();
    logger->LogSimple(QStringLiteral("kept"));
    FlushNow(*logger);
    // A failed open keeps every pending line.
    EXPECT_EQ(logger->PendingLineCount(), banner + 1);

    // The retry waits; meanwhile a flood cannot grow the pending lines past the limit.
    while (logger->PendingLineCount() <= TLogger::BufferLineLimit) {
        logger->LogSimple(QStringLiteral("flood"));
    }
    m_Clock.Advance(TLogger::OpenRetryPeriod);
    logger->Tick(); // fails again with more than the limit pending
    // The retry fails again with more than the limit pending, so the queue is cut down to the
    // single marker.
    EXPECT_EQ(logger->PendingLineCount(), 1u);

    ASSERT_TRUE(QFile::remove(blocker));
    logger->LogSimple(QStringLiteral("recovered"));
    // The retry waits a full OpenRetryPeriod after the last failed attempt, so 1 ms early nothing
    // is written.
    m_Clock.Advance(TLogger::OpenRetryPeriod - 1ms);
    logger->Tick();
    EXPECT_FALSE(QFile::exists(folder + "20240131_test.log"));
    m_Clock.Advance(1ms);
    logger->Tick();
    const QStringList lines = QString::fromUtf8(ReadBytes(folder + "20240131_test.log"))
                                  .remove(c_Bom)
                                  .split("\r\n", Qt::SkipEmptyParts);
    // The banner went with the cut, so the file holds only the marker and the line logged after
    // it.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("TLog.Buffer.Clear...")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("| recovered")));
}

// The writing side enciphers debug lines as it writes them, under the key of
// that time: lines kept through a failed attempt arrive enciphered once.
TEST_F(LoggerTest, DebugLinesAreEncipheredWhenWritten)
{
    const QString blocker = m_Dir.filePath(QStringLiteral("blocked"));
    {
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString folder = blocker + QStringLiteral("/Logs/");
    auto logger = MakeLogger({}, QStringLiteral("test"), folder);
    const QString text = QStringLiteral("Run -> PROP => IPC1:CFG.IP? more than one block");
    logger->Log(ltDebug, QStringLiteral("S"), text);
    FlushNow(*logger);
    ASSERT_FALSE(QFile::exists(folder + "20240131_test.log"));

    ASSERT_TRUE(QFile::remove(blocker));
    m_Clock.Advance(TLogger::OpenRetryPeriod);
    // This tick opens the file and writes the first line under the default key.
    logger->Tick();
    logger->Log(ltDebug, QStringLiteral("S"), text);
    // The second line is already queued when the key changes, so it is enciphered under the new
    // key when it is written.
    TSecretKeys::SetDebugLineKey(QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a"));
    m_Clock.Advance(TLogger::FlushPeriod);
    logger->Tick();
    TSecretKeys::Reset();

    const QString written = QString::fromUtf8(ReadBytes(folder + "20240131_test.log")).remove(c_Bom);
    const QStringList lines = written.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The banner followed by the two debug lines.
    ASSERT_EQ(lines.size(), LogStartBanner(m_Facts).size() + 2);
    const QString first = lines[lines.size() - 2];
    const QString second = lines.last();
    // No part of the command's text is written in clear.
    EXPECT_FALSE(written.contains(QStringLiteral("IPC1")));
    EXPECT_EQ(DecodeDebugLines(first, TSecretKeys::DebugLineKey()),
        first.left(first.indexOf(" | @@ ")) + " | " + text);
    EXPECT_EQ(DecodeDebugLines(second, QByteArray::fromHex("009e604a6e419cd6a010ed980eea3d8a")),
        second.left(second.indexOf(" | @@ ")) + " | " + text);
}

TEST_F(LoggerTest, SecretsAreMaskedInEveryMode)
{
    const QString command = QStringLiteral("PROP => PERM:AP1=0123456789ABCDEF0123456789ABCDEF");
    const QString masked = QStringLiteral("PROP => PERM:AP1=***");
    auto logger = MakeLogger();
    logger->Log(ltInfo, QStringLiteral("S"), command);
    logger->LogSimple(command);
    logger->Log(ltDebug, QStringLiteral("S"), command);
    logger->SetParameters(true, true);
    logger->Log(ltDebug, QStringLiteral("S"), command);
    FlushNow(*logger);

    const QString text = QString::fromUtf8(ReadBytes(FileOf(c_Day)));
    // The secret must appear nowhere in the file.
    EXPECT_FALSE(text.contains(QStringLiteral("0123456789ABCDEF")));
    const QStringList lines = Messages(FileOf(c_Day));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(" | " + masked));
    EXPECT_EQ(lines[1], masked);
    // The debug line in default mode is enciphered, so its masking is checked after decoding.
    EXPECT_TRUE(lines[2].contains(QStringLiteral(" | @@ ")));
    EXPECT_TRUE(lines[3].endsWith(" | " + masked));
    // Enciphering is no hiding place either.
    EXPECT_EQ(DecodeDebugLines(text, TSecretKeys::DebugLineKey()).count(" | " + masked + "\r\n"), 4);
}

TEST_F(LoggerTest, DecodedDebugLinesEqualExpertModeLines)
{
    const QStringList texts = { QStringLiteral("abc"), QString(), QStringLiteral("line\r\nbreak"),
        QStringLiteral("lf\n\rcr"), QStringLiteral("árvíztűrő tükörfúrógép, more than sixteen bytes") };
    auto plain = MakeLogger({}, QStringLiteral("plain"));
    auto expert = MakeLogger({}, QStringLiteral("expert"));
    expert->SetParameters(true, true);
    for (TLogger* logger : { plain.get(), expert.get() }) {
        // An Info line that merely looks enciphered must be left alone by decoding.
        logger->Log(ltInfo, QStringLiteral("S"), QStringLiteral("@@ ") + QString(32, QLatin1Char('A')));
        for (const QString& text : texts) {
            logger->Log(ltDebug, QStringLiteral("Debug (Sender)"), text);
        }
    }
    // FlushNow moves the shared clock, so the expert logger needs only a Tick.
    FlushNow(*plain);
    expert->Tick();

    const QString enciphered = QString::fromUtf8(ReadBytes(FileOf(c_Day, QStringLiteral("plain"))));
    ASSERT_FALSE(enciphered.contains(QStringLiteral("abc")));
    // Decoding the plain file must give the expert file exactly, banner and BOMs included.
    EXPECT_EQ(DecodeDebugLines(enciphered, TSecretKeys::DebugLineKey()),
        QString::fromUtf8(ReadBytes(FileOf(c_Day, QStringLiteral("expert")))));
    // Not whole blocks: left as it is.
    EXPECT_EQ(
        DecodeDebugLines(QStringLiteral("@@ 0A1B"), TSecretKeys::DebugLineKey()), QStringLiteral("@@ 0A1B"));
}

TEST(LogSecretMask, MasksEveryKnownSecretAndNothingElse)
{
    struct TCase
    {
        const char* m_Text;
        const char* m_Masked;
    };
    // Values after the numbered keys become *** up to a delimiter such as CR, LF, ~, #, | or >,
    // and spaces stay inside the value. In table rows only the PW and PIN pairs of GPRS:APN groups
    // and CRK of IPC CFG rows are masked. Empty values after a plain key stay empty, and
    // unnumbered or other-numbered keys are left alone.
    const TCase cases[] = {
        { "PROP => PERM:AP1=0123ABCD", "PROP => PERM:AP1=***" },
        { "PROP => PERM:AP2=0123ABCD\r\nOK", "PROP => PERM:AP2=***\r\nOK" },
        { "PERM:APC1=a~PERM:APC2=b", "PERM:APC1=***~PERM:APC2=***" },
        { "#SRCAUTH=9F8E#STATUS=0#", "#SRCAUTH=***#STATUS=0#" },
        { "GPRS:APN1.PW=pass word|x", "GPRS:APN1.PW=***|x" },
        { "GPRS:APN2.PW=p>q", "GPRS:APN2.PW=***>q" },
        { "GPRS:APN1.PIN=0A1B2C3D\nnext", "GPRS:APN1.PIN=***\nnext" },
        { "GPRS:APN2.PIN.DISPLAY=1234", "GPRS:APN2.PIN.DISPLAY=***" },
        { "IPC1:CFG.CRK=k1\rIPC4:CFG.CRK=k4\rIPC12:CFG.CRK=k12",
            "IPC1:CFG.CRK=***\rIPC4:CFG.CRK=***\rIPC12:CFG.CRK=***" },
        { "PERM:AP1=", "PERM:AP1=" },
        { "IPC2:CFG.CRK=\rx", "IPC2:CFG.CRK=\rx" },
        { "<0><GPRS:APN1><{APN^net~USR^me~PW^pw~PIN^0A1B}>\r<1><IPC3:CFG><{NAME^Main~CRK^key~LFQ^60000}>\r",
            "<0><GPRS:APN1><{APN^net~USR^me~PW^***~PIN^***>\r<1><IPC3:CFG><{NAME^Main~CRK^***~LFQ^60000}>"
            "\r" },
        { "<0><GPRS:APN2><{PW^~PIN^}>", "<0><GPRS:APN2><{PW^~PIN^***>" },
        // Pairs of other groups, other keys and the next row are left alone.
        { "<0><IPC1:CFG><{PW^a~PIN^b}>\r<1><SMS:CFG><{CRK^c~PW^d}>",
            "<0><IPC1:CFG><{PW^a~PIN^b}>\r<1><SMS:CFG><{CRK^c~PW^d}>" },
        { "<0><GPRS:APN1><{XPW^a~CRK^b}>", "<0><GPRS:APN1><{XPW^a~CRK^b}>" },
        { "GPRS:APN1.USR=me IPC1:CFG.NAME=Main PERM:AP3=x GPRS:APN.PW=y",
            "GPRS:APN1.USR=me IPC1:CFG.NAME=Main PERM:AP3=x GPRS:APN.PW=y" },
        { "plain text, no secret", "plain text, no secret" },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MaskLogSecrets(QString::fromUtf8(c.m_Text)), QString::fromUtf8(c.m_Masked)) << c.m_Text;
    }
}
