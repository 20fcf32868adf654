/*
 * Checks the CSV writer: CsvField quotes a field when it holds a semicolon, a double quote, LF or
 * CR, doubling any inner quotes; CsvText joins fields with semicolons and ends each row with CR
 * LF; WriteCsvFile writes that text as UTF-8 with a byte order mark. The file tests use a
 * temporary folder and report failure through the return value and an optional error string.
 */
#include "common/csvwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Comma and tab are not the delimiter, so they stay unquoted; leading and trailing spaces and
// non-ASCII letters are also written as they are.
TEST(CsvWriter, QuotesOnlyTheFieldsThatNeedIt)
{
    const struct
    {
        QString m_Field;
        QString m_Written;
    } cases[] = {
        { QString(), QString() },
        { QStringLiteral("plain text"), QStringLiteral("plain text") },
        { QStringLiteral("a,b\tc"), QStringLiteral("a,b\tc") },
        { QStringLiteral("a;b"), QStringLiteral("\"a;b\"") },
        { QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"") },
        { QStringLiteral("\""), QStringLiteral("\"\"\"\"") },
        { QStringLiteral("two\nlines"), QStringLiteral("\"two\nlines\"") },
        { QStringLiteral("cr\ronly"), QStringLiteral("\"cr\ronly\"") },
        { QStringLiteral(" spaced "), QStringLiteral(" spaced ") },
        { QStringLiteral("Szabotázs"), QStringLiteral("Szabotázs") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Field.toStdString());
        EXPECT_EQ(CsvField(c.m_Field), c.m_Written);
    }
}

TEST(CsvWriter, GoldenText)
{
    const QList<QStringList> rows {
        { QStringLiteral("Idő"), QStringLiteral("Szöveg") },
        { QStringLiteral("2026.12.13 15:20:01"), QStringLiteral("GPRS; connected") },
        { QStringLiteral("2026.12.13 15:20:02"), QStringLiteral("AT+CSQ \"17\"\r\nOK") },
        { QString(), QString() },
        { QStringLiteral("only one") },
    };
    // A row of two empty fields becomes a lone ";", and a quoted field keeps its own CR LF, so
    // lines in the text need not match rows.
    const QString golden = QStringLiteral("Idő;Szöveg\r\n"
                                          "2026.12.13 15:20:01;\"GPRS; connected\"\r\n"
                                          "2026.12.13 15:20:02;\"AT+CSQ \"\"17\"\"\r\nOK\"\r\n"
                                          ";\r\n"
                                          "only one\r\n");
    EXPECT_EQ(CsvText(rows), golden);
    // No rows give an empty string, not a bare line break.
    EXPECT_EQ(CsvText({}), QString());
}

TEST(CsvWriter, FileIsUtf8WithByteOrderMarkAndReplacesTheOldOne)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.csv"));
    {
        // Longer old content is written first so any bytes left past the new text would show that
        // the file was not truncated.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older and longer content that must not survive");
    }
    ASSERT_TRUE(WriteCsvFile(path, { { QStringLiteral("Bővítő"), QStringLiteral("a;b") } }));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") + QStringLiteral("Bővítő;\"a;b\"\r\n").toUtf8());
}

TEST(CsvWriter, UnwritableFileIsReported)
{
    QTemporaryDir folder;
    QString error;
    // The missing folders are not created, so the write fails and the error string is filled.
    EXPECT_FALSE(WriteCsvFile(
        folder.filePath(QStringLiteral("missing/sub/log.csv")), { { QStringLiteral("x") } }, &error));
    EXPECT_FALSE(error.isEmpty());
}
