/*
 * Checks the CID code list that is loaded from the shipped data file into a shared in-memory
 * table. One test walks the whole table. It checks the row count, how IDs are formed, how the type
 * filters cut the table, and which captions are shown before and after localization. Other tests
 * cover a missing or unreadable file, and Codes(), which reads by event type whatever filter the
 * table currently has. The localizer is a process-wide instance, so it is reset around every test.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "model/cidlist/cidlist.h"

#include <QSet>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

const QString c_DataFile = QStringLiteral(VERIDAN_SOURCE_DIR "/data/veridan-remoter.ccl");

class CidListTest : public ::testing::Test
{
protected:
    // Resetting before and after each test keeps a language loaded by one test from changing the
    // captions that another test expects.
    void SetUp() override { TLocalizer::Instance().Reset(); }
    void TearDown() override { TLocalizer::Instance().Reset(); }

    // Locate only reaches rows that the current filter lets through. A hidden row therefore
    // returns the "<no row …>" marker, and the filter checks test for its leading '<'.
    static QString Caption(TMemTable& _table, const QString& _id)
    {
        if (!_table.Locate(QStringLiteral("ID"), _id))
            return QStringLiteral("<no row %1>").arg(_id);
        return _table.FieldValue(QStringLiteral("CAPTION")).toString();
    }
};

} // namespace

TEST_F(CidListTest, DeliveredListHasEveryCodeOfBothTypesCaptioned)
{
    TCidList list;
    QString error;
    ASSERT_TRUE(list.Load(c_DataFile, &error)) << error.toStdString();
    TMemTable& table = list.Table();
    // 386 rows are expected; the filter counts below add up to this.
    ASSERT_EQ(table.RecordCount(), 386);

    QSet<QString> ids;
    for (table.First(); !table.Eof(); table.Next()) {
        const QString id = table.FieldValue(QStringLiteral("ID")).toString();
        const QString type = table.FieldValue(QStringLiteral("TYPE")).toString();
        // An ID is the type followed by the code, e.g. type "3" and code "367" give "3367".
        EXPECT_EQ(id, type + table.FieldValue(QStringLiteral("CODE")).toString());
        EXPECT_FALSE(table.FieldValue(QStringLiteral("CAPTION")).toString().isEmpty()) << id.toStdString();
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 386);
    // 367 is a restore only; 118 and 654 are new events only.
    EXPECT_TRUE(ids.contains(QStringLiteral("3367")));
    EXPECT_FALSE(ids.contains(QStringLiteral("1367")));
    EXPECT_FALSE(ids.contains(QStringLiteral("3118")));
    EXPECT_TRUE(ids.contains(QStringLiteral("1654")));

    const struct
    {
        TCidListFilter Filter;
        int Rows;
    } filters[] = { { clfNewEvent, 238 }, { clfRecovery, 148 }, { clfNone, 386 } };
    for (const auto& filter : filters) {
        list.SetCidListFilter(filter.Filter);
        EXPECT_EQ(table.RecordCount(), filter.Rows) << int(filter.Filter);
        EXPECT_EQ(list.CidListFilter(), filter.Filter);
    }

    list.SetCidListFilter(clfRecovery);
    EXPECT_EQ(Caption(table, QStringLiteral("3130")), QStringLiteral("Betörés riasztás visszaállás"));
    EXPECT_EQ(
        Caption(table, QStringLiteral("3367")), QStringLiteral("Eszköz újraindítás számlálója törölve"));
    // Row 1130 exists, but clfRecovery hides type 1, so Locate fails.
    EXPECT_TRUE(Caption(table, QStringLiteral("1130")).startsWith(u'<')) << "hidden by the filter";
    // The filter is cleared so that type-1 captions can be located again.
    list.SetCidListFilter(clfNone);
    const struct
    {
        const char* Id;
        const char* Caption;
    } captions[] = { { "1100", "Segélykérés kezelőről (A)" }, { "1110", "Tűzjelzés" },
        { "1302", "Alacsony (rendszer) akkufesz." }, { "1351", "Hibás kommunikáció az 1-es számra" },
        { "1363", "LAN/3G kapcsolat megszűnt !!!" }, { "1602", "Periodikus tesztjelzés" } };
    for (const auto& caption : captions)
        EXPECT_EQ(Caption(table, QString::fromLatin1(caption.Id)), QString::fromUtf8(caption.Caption));

    // The table keeps its old captions until Localize() is called after the language file has
    // loaded.
    ASSERT_TRUE(TLocalizer::Instance()
                    .LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/Localization/English.lng"))
                    .m_Loaded);
    list.Localize();
    EXPECT_EQ(Caption(table, QStringLiteral("1130")), QStringLiteral("Burglary alarm"));
    EXPECT_EQ(Caption(table, QStringLiteral("3301")), QStringLiteral("AC power loss restore"));
}

TEST_F(CidListTest, MissingOrBrokenFileLeavesTheListEmpty)
{
    QTemporaryDir dir;
    TCidList list;
    // A missing file is not an error: Load succeeds and leaves an active, empty table.
    EXPECT_TRUE(list.Load(dir.filePath(QStringLiteral("veridan-remoter.ccl"))));
    EXPECT_TRUE(list.Table().Active());
    EXPECT_EQ(list.Table().RecordCount(), 0);

    const QString broken = dir.filePath(QStringLiteral("broken.ccl"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe not a table");
    file.close();
    QString error;
    // Content that cannot be read makes Load fail, fills the error text and leaves no rows.
    EXPECT_FALSE(list.Load(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(list.Table().RecordCount(), 0);
}

// The picker's list: by the event's type, whatever filter the shared table has on meanwhile.
TEST_F(CidListTest, CodesForAnEventTypeIgnoreTheSharedFilter)
{
    TCidList list;
    ASSERT_TRUE(list.Load(c_DataFile));
    list.SetCidListFilter(clfRecovery);

    // Type "1" selects the new-event codes; the clfRecovery filter on the table does not narrow
    // this list.
    const QList<TCidCode> alarms = list.Codes(CidListFilterForEventType(QStringLiteral("1")));
    EXPECT_EQ(alarms.size(), 238);
    for (const TCidCode& code : alarms)
        ASSERT_EQ(code.Type, QStringLiteral("1")) << code.Id.toStdString();
    const QList<TCidCode> restores = list.Codes(CidListFilterForEventType(QStringLiteral("3")));
    EXPECT_EQ(restores.size(), 148);
    // Code 367 is listed only as a restore, and its caption comes from Tr, the same translation
    // source the UI uses.
    EXPECT_TRUE(std::any_of(restores.begin(), restores.end(),
        [](const TCidCode& _code) { return _code.Code == u"367" && _code.Caption == Tr(Texts::Cid3367); }));
    // An empty event type maps to a filter that returns all 386 codes.
    EXPECT_EQ(list.Codes(CidListFilterForEventType(QString())).size(), 386);
    // The table still shows what its own filter says.
    EXPECT_EQ(list.Table().RecordCount(), 148);
}
