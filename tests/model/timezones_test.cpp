/*
 * Checks the time-zone table loaded from the data file. It covers the row count, the row order and
 * the identifiers, the names before and after localization, and the transition rules of a few
 * known zones. It also checks how Load treats a missing file, a malformed file and a table that
 * already holds rows. Each test builds its own TTimeZones and calls Load before reading through
 * Table() or Find.
 */
#include "model/settings/timezones.h"

#include "common/localizer.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

const QString c_DataFile = QStringLiteral(VERIDAN_SOURCE_DIR "/data/veridan-remoter.tzi");

class TimeZonesTest : public ::testing::Test
{
protected:
    // Resetting the localizer singleton before and after every test keeps a language loaded by one
    // test from changing the zone names another test expects.
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void TearDown() override { TLocalizer::Instance().Reset(); }
};

} // namespace

TEST_F(TimeZonesTest, DeliveredFileHasEveryZoneSortedAndNamed)
{
    TTimeZones zones;
    QString error;
    ASSERT_TRUE(zones.Load(c_DataFile, &error)) << error.toStdString();
    TMemTable& table = zones.Table();
    // With 102 rows and every id from 0 to 101 found below, each id appears exactly once.
    ASSERT_EQ(table.RecordCount(), 102);
    QSet<int> ids;
    // Starts above any real bias, so the first row always passes. Each later row must have a bias
    // no greater than the one before, so zones run from the largest bias to the smallest.
    int previousBias = 1 << 20;
    for (table.First(); !table.Eof(); table.Next()) {
        const int bias = table.FieldValue(QStringLiteral("STD_BIAS")).toInt();
        EXPECT_LE(bias, previousBias) << "row " << table.RecNo();
        previousBias = bias;
        ids.insert(table.FieldValue(QStringLiteral("ID")).toInt());
    }
    for (int id = 0; id <= 101; ++id)
        EXPECT_TRUE(ids.contains(id)) << id;
    // No language file is loaded yet, so the name comes straight from the data file.
    EXPECT_EQ(zones.Find(TTimeZones::DefaultZoneId)->m_Name,
        QStringLiteral("(UTC+01:00) Budapest, Belgrád, Ljubljana, Pozsony, Prága"));

    ASSERT_TRUE(TLocalizer::Instance()
                    .LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/Localization/English.lng"))
                    .m_Loaded);
    // Localize replaces each name with its entry in the loaded language, so the same zone now
    // carries the English text.
    zones.Localize();
    EXPECT_EQ(zones.Find(20)->m_Name,
        QStringLiteral("(UTC+01:00) Belgrade, Bratislava, Budapest, Ljubljana, Prague"));
}

TEST_F(TimeZonesTest, RulesOfKnownZones)
{
    TTimeZones zones;
    ASSERT_TRUE(zones.Load(c_DataFile));
    struct TCase
    {
        int m_Id;
        std::vector<int> m_Std; // bias, month, day of week, week, hour, minute
        std::vector<int> m_Dlt;
    };
    const std::vector<TCase> cases {
        // Budapest: summer time from the last Sunday of March 02:00 to the last Sunday of October 03:00.
        { 20, { -60, 10, 0, 5, 3, 0 }, { -60, 3, 0, 5, 2, 0 } },
        // Abu Dhabi: no daylight saving.
        { 3, { -240, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
        // Sydney, southern hemisphere: summer time from the first Sunday of October to the first Sunday
        // of April.
        { 8, { -600, 4, 0, 1, 3, 0 }, { -60, 10, 0, 1, 2, 0 } },
        // New York: second Sunday of March to the first Sunday of November.
        { 31, { 300, 11, 0, 1, 2, 0 }, { -60, 3, 0, 2, 2, 0 } },
        // Kathmandu: a 45-minute offset.
        { 61, { -345, 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0, 0 } },
    };
    for (const TCase& test : cases) {
        const std::optional<TTimeZoneRule> zone = zones.Find(test.m_Id);
        ASSERT_TRUE(zone) << test.m_Id;
        // The day field holds the week of the month, with 5 meaning the last. The bias is the
        // number of minutes added to local time to reach UTC, so UTC+01:00 is -60 and New York's
        // UTC-05:00 is 300; the daylight bias is the extra shift on top. A zone without daylight
        // saving has an all-zero daylight rule and month 0 in its standard rule.
        EXPECT_EQ((std::vector<int> { zone->m_StdBias, zone->m_StdMonth, zone->m_StdDayOfWeek, zone->m_StdDay,
                      zone->m_StdHour, zone->m_StdMin }),
            test.m_Std)
            << test.m_Id;
        EXPECT_EQ((std::vector<int> { zone->m_DltBias, zone->m_DltMonth, zone->m_DltDayOfWeek, zone->m_DltDay,
                      zone->m_DltHour, zone->m_DltMin }),
            test.m_Dlt)
            << test.m_Id;
    }
    // Ids end at 101, so 102 gives an empty optional.
    EXPECT_FALSE(zones.Find(102));
}

TEST_F(TimeZonesTest, MissingOrBrokenFileLeavesTheTableEmptyAndAFullTableIsKept)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TTimeZones zones;
    // A missing file is not an error: Load succeeds and leaves the table empty.
    EXPECT_TRUE(zones.Load(dir.filePath(QStringLiteral("missing.tzi"))));
    EXPECT_TRUE(zones.Table().IsEmpty());

    QFile broken(dir.filePath(QStringLiteral("broken.tzi")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // A header and one row whose STD_BIAS field is not a number.
    broken.write("ID\tNAME\tSTD_BIAS\r\n1\tx\tnot a number\r\n");
    broken.close();
    QString error;
    // The malformed row makes Load fail and fill the error text, and it leaves no partial rows
    // behind.
    EXPECT_FALSE(zones.Load(broken.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(zones.Table().IsEmpty());

    ASSERT_TRUE(zones.Load(c_DataFile));
    // Once the table holds the delivered rows, loading the malformed file reports success and
    // changes nothing, so all 102 rows stay.
    EXPECT_TRUE(zones.Load(broken.fileName()));
    EXPECT_EQ(zones.Table().RecordCount(), 102);
}
