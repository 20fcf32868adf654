/*
 * These tests cover SaveMemdataToFile and LoadMemdataFromFile. They write a TMemTable as a UTF-8
 * file with a BOM, a tab-separated header of visible field names and CRLF line ends, and read it
 * back by column name. The fixture catches every message the two functions send through
 * SetMemdataLogFunction in m_Log, so tests count debug, warning and error lines by type and text.
 * Define builds the layout most tests share. Rows reads stored values by record index, so it sees
 * every record whatever filter is active.
 */
#include "common/memtable.h"
#include "files/memdatafile.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <vector>

namespace {

struct TLogLine
{
    TMemdataLogType m_Type;
    QString m_Sender;
    QString m_Text;
};

class MemdataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Dir.isValid());
        // The log hook is process-wide. TearDown clears it so that no later code calls into a
        // destroyed fixture.
        SetMemdataLogFunction([this](TMemdataLogType _type, const QString& _sender, const QString& _text) {
            m_Log.push_back({ _type, _sender, _text });
        });
    }
    void TearDown() override { SetMemdataLogFunction(nullptr); }

    // ID, NAME, STATUS (default 7 on new records), then a hidden internal field.
    static void Define(TMemTable& _table)
    {
        _table.AddField(QStringLiteral("ID"), ftInteger);
        _table.AddField(QStringLiteral("NAME"), ftString, 50);
        TMemField* status = _table.AddField(QStringLiteral("STATUS"), ftInteger);
        _table.AddField(QStringLiteral("INTERNAL"), ftInteger)->SetVisible(false);
        // New records get STATUS 7 from this hook. The lambda keeps the field pointer, which stays
        // valid for as long as the table lives. Open comes after all fields are added.
        _table.SetOnNewRecord([status](TMemTable&) { status->SetAsInteger(7); });
        _table.Open();
    }

    static void AddRow(TMemTable& _table, int _id, const QString& _name, int _status)
    {
        ASSERT_TRUE(_table.Append());
        ASSERT_TRUE(_table.SetFieldValue(QStringLiteral("ID"), _id));
        ASSERT_TRUE(_table.SetFieldValue(QStringLiteral("NAME"), _name));
        ASSERT_TRUE(_table.SetFieldValue(QStringLiteral("STATUS"), _status));
        ASSERT_TRUE(_table.Post());
    }

    // Every record as "ID|NAME|STATUS", in table order.
    static std::vector<QString> Rows(TMemTable& _table)
    {
        std::vector<QString> rows;
        // TotalRecordCount and StoredValue work by index and ignore the filter. Only the first
        // three columns are read, so INTERNAL never appears.
        for (int r = 0; r < _table.TotalRecordCount(); ++r)
            rows.push_back(QStringLiteral("%1|%2|%3")
                               .arg(_table.StoredValue(r, 0).toString(), _table.StoredValue(r, 1).toString(),
                                   _table.StoredValue(r, 2).toString()));
        return rows;
    }

    QString Path(const QString& _name) const { return m_Dir.filePath(_name); }

    void WriteFile(const QString& _name, const QByteArray& _bytes) const
    {
        QFile file(Path(_name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(_bytes), _bytes.size());
    }

    QByteArray ReadFile(const QString& _name) const
    {
        QFile file(Path(_name));
        // A file that cannot be opened reads as an empty array.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    int Count(TMemdataLogType _type, const QString& _part) const
    {
        int count = 0;
        for (const TLogLine& line : m_Log)
            count += line.m_Type == _type && line.m_Text.contains(_part) ? 1 : 0;
        return count;
    }

    QTemporaryDir m_Dir;
    std::vector<TLogLine> m_Log;
};

} // namespace

TEST_F(MemdataFileTest, WritesTheExactLayout)
{
    TMemTable table(QStringLiteral("mdLayout"));
    table.AddField(QStringLiteral("TEXT"), ftString, 20);
    table.AddField(QStringLiteral("HIDDEN"), ftInteger)->SetVisible(false);
    table.AddField(QStringLiteral("FLAG"), ftBoolean);
    table.AddField(QStringLiteral("NUMBER"), ftFloat);
    table.AddField(QStringLiteral("AT"), ftDateTime);
    // LAST is hidden and comes last, so no visible column follows it.
    table.AddField(QStringLiteral("LAST"), ftInteger)->SetVisible(false);
    table.Open();
    ASSERT_TRUE(table.Append());
    ASSERT_TRUE(table.SetFieldValue(QStringLiteral("TEXT"), QStringLiteral("a\tb\r\nc\xe9")));
    ASSERT_TRUE(table.SetFieldValue(QStringLiteral("FLAG"), true));
    ASSERT_TRUE(table.SetFieldValue(QStringLiteral("NUMBER"), 12.5));
    // The date-time is written as an ISO string with milliseconds, as the expected bytes show.
    ASSERT_TRUE(table.SetFieldValue(QStringLiteral("AT"), QDateTime(QDate(2024, 3, 1), QTime(7, 8, 9))));
    ASSERT_TRUE(table.Post());
    ASSERT_TRUE(table.Append()); // all null, left pending: saving posts it
    ASSERT_TRUE(table.SetFieldValue(QStringLiteral("FLAG"), false));

    ASSERT_TRUE(SaveMemdataToFile(table, Path(QStringLiteral("layout.mds"))));
    // Saving posted the pending record and left the table browsing.
    EXPECT_EQ(table.State(), tsBrowse);
    // The hidden last field leaves a TAB at the end of every line.
    EXPECT_EQ(ReadFile(QStringLiteral("layout.mds")),
        QByteArray("\xEF\xBB\xBF"
                   "TEXT\tFLAG\tNUMBER\tAT\t\r\n"
                   "a\x05"
                   "b\x06\x07"
                   "c\xC3\xA9\tTrue\t12.5\t2024-03-01T07:08:09.000\t\r\n"
                   "\tFalse\t\t\t\r\n"));
    // Only HIDDEN is counted here. The debug line for it appears twice in this two-record save.
    EXPECT_EQ(Count(mlDebug, QStringLiteral("Skipped field = HIDDEN")), 2);
}

TEST_F(MemdataFileTest, RoundTripKeepsValuesWithTabsAndLineBreaksAndAllRecords)
{
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    // The text holds a tab, CRLF, a lone LF, a lone CR, surrounding spaces, accented letters and a
    // character outside the Basic Multilingual Plane.
    const QString awkward = QStringLiteral("tab\there\r\nnew line\nlone cr\r end \u00e1\u0151\U0001F600");
    AddRow(table, 1, awkward, 0);
    AddRow(table, 2, QString(), 3);
    AddRow(table, 3, QStringLiteral("  spaces  "), 1);
    // The filter hides the record with STATUS 3. Rows still returns all three records, so before
    // holds three rows.
    table.SetFilter(
        [](const TMemTable& _table) { return _table.FieldValue(QStringLiteral("STATUS")).toInt() < 3; });
    table.SetFiltered(true);
    ASSERT_EQ(table.RecordCount(), 2);
    const std::vector<QString> before = Rows(table);

    // The save writes all three records, including the one the filter hides, and leaves the filter
    // switched on.
    ASSERT_TRUE(SaveMemdataToFile(table, Path(QStringLiteral("events.mds"))));
    EXPECT_TRUE(table.Filtered());
    EXPECT_EQ(table.RecordCount(), 2);

    TMemTable copy(QStringLiteral("mdEvents"));
    Define(copy);
    QString error;
    ASSERT_TRUE(LoadMemdataFromFile(copy, Path(QStringLiteral("events.mds")), QString(), QString(), &error))
        << error.toStdString();
    EXPECT_EQ(Rows(copy), before);
    // After loading, the current record is the first one.
    EXPECT_EQ(copy.RecNo(), 1);
    // An empty text counts every warning, and there must be none.
    EXPECT_EQ(Count(mlWarning, QString()), 0);

    TMemTable empty(QStringLiteral("mdEvents"));
    Define(empty);
    ASSERT_TRUE(SaveMemdataToFile(empty, Path(QStringLiteral("empty.mds"))));
    // An empty table writes only the BOM and the header. The trailing tab comes from the hidden
    // INTERNAL field.
    EXPECT_EQ(ReadFile(QStringLiteral("empty.mds")), QByteArray("\xEF\xBB\xBFID\tNAME\tSTATUS\t\r\n"));
    // Loading into copy, which already holds three rows, replaces them, so the table ends up
    // empty.
    ASSERT_TRUE(LoadMemdataFromFile(copy, Path(QStringLiteral("empty.mds"))));
    EXPECT_TRUE(copy.IsEmpty());
}

TEST_F(MemdataFileTest, LoadsByColumnNameWhateverTheOrderAndWarnsOfUnknownColumns)
{
    // Another version: columns reordered, one the table lacks, STATUS missing, LF line ends, no BOM.
    WriteFile(QStringLiteral("other.mds"),
        "NAME\tEXTRA\tID\n"
        "first\tx\t10\n"
        "second\ty\t20\n");
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    ASSERT_TRUE(LoadMemdataFromFile(table, Path(QStringLiteral("other.mds"))));
    EXPECT_EQ(
        Rows(table), (std::vector<QString> { QStringLiteral("10|first|7"), QStringLiteral("20|second|7") }))
        << "the missing column keeps the new-record default";
    // One warning is logged per data line that carries the unknown column: two lines, two
    // warnings.
    EXPECT_EQ(Count(mlWarning, QStringLiteral("Field EXTRA not found in mdEvents")), 2);
}

TEST_F(MemdataFileTest, SkipAndKeepLists)
{
    WriteFile(QStringLiteral("lists.mds"),
        "\xEF\xBB\xBFID\tNAME\tSTATUS\r\n"
        "1\tone\t1\r\n"
        "2\ttwo\t2\r\n");
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    // This row is loaded over. Its STATUS of 42 is what the loaded rows end up with below.
    AddRow(table, 99, QStringLiteral("before"), 42);
    // The third argument lists the fields to skip, and the fourth is the keep list. In the result,
    // NAME stays empty, STATUS holds 42 rather than the new-record default of 7, and the row with
    // ID 99 is gone.
    ASSERT_TRUE(LoadMemdataFromFile(
        table, Path(QStringLiteral("lists.mds")), QStringLiteral("NAME,STATUS"), QStringLiteral("STATUS")));
    EXPECT_EQ(Rows(table), (std::vector<QString> { QStringLiteral("1||42"), QStringLiteral("2||42") }));
    EXPECT_EQ(Count(mlDebug, QStringLiteral("Field ID = ")), 2) << "a keep list logs every loaded value";

    QString error;
    // A keep-list field the table does not have fails the load, and the error names it.
    EXPECT_FALSE(LoadMemdataFromFile(
        table, Path(QStringLiteral("lists.mds")), QString(), QStringLiteral("NOPE"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("NOPE")));
}

TEST_F(MemdataFileTest, ALineWithTheWrongNumberOfValuesIsSkippedNotLoadedAsAnEmptyRow)
{
    WriteFile(QStringLiteral("short.mds"),
        "\xEF\xBB\xBFID\tNAME\tSTATUS\r\n"
        "1\tone\t1\r\n"
        "2\ttwo\r\n"
        "\r\n"
        "3\tthree\t3\textra\r\n"
        "4\tfour\t4\r\n");
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    ASSERT_TRUE(LoadMemdataFromFile(table, Path(QStringLiteral("short.mds"))));
    EXPECT_EQ(Rows(table), (std::vector<QString> { QStringLiteral("1|one|1"), QStringLiteral("4|four|4") }));
    // The two-value line, the empty line and the four-value line are each skipped with one
    // warning. The lines around them still load.
    EXPECT_EQ(Count(mlWarning, QStringLiteral("skipped")), 3);
}

TEST_F(MemdataFileTest, AFailedLoadKeepsThePreviousRows)
{
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    AddRow(table, 1, QStringLiteral("kept"), 0);
    AddRow(table, 2, QStringLiteral("also kept"), 0);
    ASSERT_TRUE(table.SetRecNo(2));
    const std::vector<QString> before = Rows(table);

    struct TCase
    {
        const char* m_Name;
        QByteArray m_Bytes;
        const char* m_Reason;
    };
    const std::vector<TCase> cases = {
        { "bad-value.mds", "ID\tNAME\r\n1\tok\r\nsoon\tbad\r\n", "Line 3" },
        { "not-utf8.mds", "ID\tNAME\r\n1\t\xff\xfe\r\n", "UTF-8" },
        { "no-header.mds", "", "header" },
        { "only-bom.mds", "\xEF\xBB\xBF", "header" },
    };
    for (const TCase& c : cases) {
        WriteFile(QString::fromLatin1(c.m_Name), c.m_Bytes);
        QString error;
        EXPECT_FALSE(
            LoadMemdataFromFile(table, Path(QString::fromLatin1(c.m_Name)), QString(), QString(), &error))
            << c.m_Name;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.m_Reason))) << error.toStdString();
        // A failed load keeps the rows, the current record (2) and the browse state it had before.
        EXPECT_EQ(Rows(table), before) << c.m_Name;
        EXPECT_EQ(table.RecNo(), 2) << c.m_Name;
        EXPECT_EQ(table.State(), tsBrowse) << c.m_Name;
    }
    // Each failed load logs exactly one error.
    EXPECT_EQ(Count(mlError, QString()), int(cases.size()));

    EXPECT_TRUE(LoadMemdataFromFile(table, Path(QStringLiteral("missing.mds"))))
        << "a missing file is no error";
    EXPECT_EQ(Rows(table), before);
}

TEST_F(MemdataFileTest, AFailedSaveLeavesThePreviousFileIntact)
{
    TMemTable table(QStringLiteral("mdEvents"));
    Define(table);
    AddRow(table, 1, QStringLiteral("old"), 0);
    const QString path = Path(QStringLiteral("registry.mds"));
    ASSERT_TRUE(SaveMemdataToFile(table, path));
    const QByteArray old = ReadFile(QStringLiteral("registry.mds"));

    // These 198 extra rows of 100 characters each make the file much larger than the 4096-byte
    // limit set next.
    for (int i = 2; i < 200; ++i)
        AddRow(table, i, QString(100, QLatin1Char('x')), 0);
    // Files may not grow beyond 4 KiB for the duration: the write fails half-way (also for root).
    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Exceeding the file-size limit raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails instead. Both the limit and the handler are put back right after
    // the save.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool saved4k = SaveMemdataToFile(table, path, &error);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(saved4k);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The file on disk still holds the bytes of the first, successful save.
    EXPECT_EQ(ReadFile(QStringLiteral("registry.mds")), old);
    EXPECT_FALSE(SaveMemdataToFile(table, Path(QStringLiteral("no/such/folder.mds")), &error));
}
