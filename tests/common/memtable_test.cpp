/*
 * Exercises the in-memory table TMemTable, its fields and the free value-conversion functions,
 * mostly through a fixture whose table has an integer ID, a NAME string of width 10 and an integer
 * STATUS, opened in SetUp. AddRow drives the usual Append, assign, Post cycle and Ids walks the
 * visible rows, so most tests build rows and then check the visible order, the current record or
 * the signals a QSignalSpy caught. The tests cover edit states, change handlers and their nesting
 * limit, calculated fields, filters, Locate, bookmarks, sorting, bulk changes and replace-records
 * loads. TDefaultLocale pins the default QLocale so that text parsing gives the same result on any
 * machine.
 */
#include "common/memtable.h"

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Sets the default locale for one test and puts the previous one back however the test ends.
class TDefaultLocale
{
public:
    // m_Saved is default-constructed before this body runs, and a default QLocale is the current
    // default, so it holds the locale in force before the new one is set.
    explicit TDefaultLocale(const QLocale& _locale) { QLocale::setDefault(_locale); }
    ~TDefaultLocale() { QLocale::setDefault(m_Saved); }
    // Copying is refused so that only one object ever restores the saved locale.
    TDefaultLocale(const TDefaultLocale&) = delete;
    TDefaultLocale& operator=(const TDefaultLocale&) = delete;

private:
    QLocale m_Saved;
};

class MemTableTest : public ::testing::Test
{
protected:
    // Fields are added before Open because the table refuses structure changes while open. ID is
    // added first, so it has field index 0, which StoredValue(record, 0) in a later test relies
    // on.
    void SetUp() override
    {
        m_Id = m_Table.AddField(QStringLiteral("ID"), ftInteger);
        m_Name = m_Table.AddField(QStringLiteral("NAME"), ftString, 10);
        m_Status = m_Table.AddField(QStringLiteral("STATUS"), ftInteger);
        m_Table.Open();
    }

    // ASSERT_TRUE inside this void helper only returns from the helper, so a failed step ends the
    // row but not the calling test. Post's failure message prints the table's LastError.
    void AddRow(int _id, const QString& _name, int _status = 0)
    {
        ASSERT_TRUE(m_Table.Append());
        ASSERT_TRUE(m_Id->SetAsInteger(_id));
        ASSERT_TRUE(m_Name->SetAsString(_name));
        ASSERT_TRUE(m_Status->SetAsInteger(_status));
        ASSERT_TRUE(m_Table.Post()) << m_Table.LastError().toStdString();
    }

    // The IDs of the visible rows, walked with First/Next/Eof.
    std::vector<int> Ids()
    {
        // The walk starts with First and moves the table's current record, so after a call the
        // table sits at Eof and the caller must reposition it before reading fields.
        std::vector<int> ids;
        for (m_Table.First(); !m_Table.Eof(); m_Table.Next())
            ids.push_back(m_Id->AsInteger());
        return ids;
    }

    TMemTable m_Table { QStringLiteral("mdTest") };
    TMemField* m_Id = nullptr;
    TMemField* m_Name = nullptr;
    TMemField* m_Status = nullptr;
};

} // namespace

TEST_F(MemTableTest, FieldsAreFoundByNameInAnyCaseAndUnknownNamesFailCleanly)
{
    // Lookup ignores case: "NAME" and "name" give the same field, and an unknown name gives
    // nullptr and leaves its name in LastError.
    EXPECT_EQ(m_Table.FieldByName(QStringLiteral("NAME")), m_Name);
    EXPECT_EQ(m_Table.FieldByName(QStringLiteral("name")), m_Name);
    EXPECT_EQ(m_Table.FieldByName(QStringLiteral("NOPE")), nullptr);
    EXPECT_TRUE(m_Table.LastError().contains(QStringLiteral("NOPE")));

    AddRow(1, QStringLiteral("a"));
    ASSERT_TRUE(m_Table.Edit());
    // Even in edit state, an unknown name makes SetFieldValue fail and makes FieldValue return an
    // invalid QVariant.
    EXPECT_FALSE(m_Table.SetFieldValue(QStringLiteral("NOPE"), 1));
    EXPECT_FALSE(m_Table.FieldValue(QStringLiteral("NOPE")).isValid());
    // Structure changes only while closed.
    EXPECT_EQ(m_Table.AddField(QStringLiteral("LATE"), ftInteger), nullptr);
    m_Table.Close();
    // Duplicate checking uses the same case-insensitive comparison as lookup, so "id" clashes with
    // "ID".
    EXPECT_EQ(m_Table.AddField(QStringLiteral("id"), ftInteger), nullptr) << "duplicate in another case";
    EXPECT_NE(m_Table.AddField(QStringLiteral("LATE"), ftInteger), nullptr);
}

TEST(MemValue, ConvertsToTheFieldTypeOrRefuses)
{
    // Under English, "1,500" has a comma that this locale would treat as a group separator, so the
    // refusal expected below holds even where grouping is normal.
    const TDefaultLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct TCase
    {
        TMemFieldType m_Type;
        // Width used for strings; the case with 0 keeps "42" whole, so 0 means no cut.
        int m_Size;
        QVariant m_Input;
        bool m_Ok;
        QString m_Text; // text form of the stored value
    };
    // The leap-day stamp with 250 ms shows that the text form of a date-time is ISO style and
    // keeps the milliseconds.
    const QDateTime stamp(QDate(2024, 2, 29), QTime(13, 45, 7, 250));
    // Worked cases: width 5 cuts "ABCDEFG" to "ABCDE"; " -17 " is trimmed to -17; empty text
    // stores null; 4.0 becomes 4 but 4.5 is refused; 3000000000 is out of integer range both as
    // text and as qlonglong; booleans read as "True"/"False"; a date alone gets midnight; a byte
    // array stays a blob, while an integer is refused.
    const std::vector<TCase> cases = {
        { ftString, 5, QStringLiteral("ABCDEFG"), true, QStringLiteral("ABCDE") },
        { ftString, 2, QStringLiteral("a\U0001F600"), true, QStringLiteral("a") }, // no half surrogate pair
        { ftString, 0, 42, true, QStringLiteral("42") },
        { ftInteger, 0, QStringLiteral(" -17 "), true, QStringLiteral("-17") },
        { ftInteger, 0, QStringLiteral(""), true, QString() },
        { ftInteger, 0, 4.0, true, QStringLiteral("4") },
        { ftInteger, 0, 4.5, false, QString() },
        { ftInteger, 0, QStringLiteral("12abc"), false, QString() },
        { ftInteger, 0, QStringLiteral("3000000000"), false, QString() },
        { ftInteger, 0, qlonglong(3000000000LL), false, QString() },
        { ftInteger, 0, QDateTime::currentDateTime(), false, QString() },
        { ftFloat, 0, QStringLiteral("12.5"), true, QStringLiteral("12.5") },
        { ftFloat, 0, 0.1, true, QStringLiteral("0.1") },
        { ftFloat, 0, QStringLiteral("1,500"), false, QString() }, // never read as a grouped 1500
        { ftBoolean, 0, QStringLiteral("true"), true, QStringLiteral("True") },
        { ftBoolean, 0, QStringLiteral("False"), true, QStringLiteral("False") },
        { ftBoolean, 0, 1, true, QStringLiteral("True") },
        { ftBoolean, 0, QStringLiteral("maybe"), false, QString() },
        { ftDateTime, 0, stamp, true, QStringLiteral("2024-02-29T13:45:07.250") },
        { ftDateTime, 0, QStringLiteral("2024-02-29T13:45:07.250"), true,
            QStringLiteral("2024-02-29T13:45:07.250") },
        { ftDateTime, 0, QStringLiteral("2024-02-29"), true, QStringLiteral("2024-02-29T00:00:00.000") },
        { ftDateTime, 0, QStringLiteral("yesterday"), false, QString() },
        { ftBlob, 0, QByteArray("\x00\x01", 2), true, QString::fromUtf8("\x00\x01", 2) },
        { ftBlob, 0, 3, false, QString() },
    };
    for (const TCase& c : cases) {
        QVariant stored;
        QString error;
        const bool ok = MemValueFromVariant(c.m_Type, c.m_Size, c.m_Input, stored, error);
        // The type name and the input are printed so a failing row of the table can be told apart.
        EXPECT_EQ(ok, c.m_Ok) << MemFieldTypeName(c.m_Type).toStdString() << " "
                              << c.m_Input.toString().toStdString();
        // Text is compared only on success; on failure the only requirement is a non-empty error,
        // and stored is not checked.
        if (ok)
            EXPECT_EQ(MemValueText(stored), c.m_Text) << c.m_Input.toString().toStdString();
        else
            EXPECT_FALSE(error.isEmpty());
    }
}

TEST(MemValue, ReadsTheDefaultLocaleFormsBesideTheFixedOnes)
{
    // Hungarian uses a decimal comma, so this locale separates the locale-dependent form from the
    // fixed dot form.
    const TDefaultLocale hungarian(QLocale(QLocale::Hungarian, QLocale::Hungary));
    QVariant stored;
    QString error;
    EXPECT_TRUE(MemValueFromText(ftFloat, 0, u"12,5", stored, error));
    EXPECT_EQ(stored.toDouble(), 12.5);
    EXPECT_TRUE(MemValueFromText(ftFloat, 0, u"12.5", stored, error));
    EXPECT_EQ(stored.toDouble(), 12.5);
    // Both inputs parse to 12.5, and the stored value is written back in the dot form even under
    // this locale.
    EXPECT_EQ(MemValueText(stored), QStringLiteral("12.5"));
    // The stamp has no seconds or milliseconds, so a short format that leaves them out still
    // round-trips to an equal value.
    const QDateTime stamp(QDate(2023, 11, 5), QTime(8, 30));
    const QString localText = QLocale().toString(stamp, QLocale::ShortFormat);
    ASSERT_TRUE(MemValueFromText(ftDateTime, 0, localText, stored, error)) << localText.toStdString();
    EXPECT_EQ(stored.toDateTime(), stamp);
}

TEST_F(MemTableTest, EditInsertPostAndCancel)
{
    // With no record pending, field assignment and Post both fail, and Edit fails because the
    // table is empty.
    EXPECT_FALSE(m_Name->SetAsString(QStringLiteral("x"))) << "browse state refuses assignment";
    EXPECT_FALSE(m_Table.Post());
    EXPECT_FALSE(m_Table.Edit()) << "no current record";

    ASSERT_TRUE(m_Table.Append());
    EXPECT_EQ(m_Table.State(), tsInsert);
    // A new record starts with every field null, and AsInteger reads a null as 0.
    EXPECT_TRUE(m_Name->IsNull());
    EXPECT_EQ(m_Status->AsInteger(), 0) << "null reads as 0";
    m_Table.Cancel();
    EXPECT_EQ(m_Table.State(), tsBrowse);
    // Cancelling an insert discards it, so the count stays 0.
    EXPECT_EQ(m_Table.RecordCount(), 0);

    AddRow(1, QStringLiteral("first"));
    AddRow(2, QStringLiteral("second"));
    EXPECT_EQ(m_Table.RecNo(), 2) << "a posted record becomes current";

    ASSERT_TRUE(m_Table.SetRecNo(1));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Name->SetAsString(QStringLiteral("changed")));
    // RowValue takes a zero-based row while RecNo counts from 1: RecNo 1 is row 0. It reads the
    // pending edit buffer, not only posted data.
    EXPECT_EQ(m_Table.RowValue(0, m_Name->Index()).toString(), QStringLiteral("changed"))
        << "grid sees the edit";
    m_Table.Cancel();
    EXPECT_EQ(m_Name->AsString(), QStringLiteral("first"));

    ASSERT_TRUE(m_Table.Edit());
    // A failed assignment keeps the edit open and names the field in LastError.
    EXPECT_FALSE(m_Id->SetAsString(QStringLiteral("x"))) << "not an integer";
    EXPECT_TRUE(m_Table.LastError().contains(QStringLiteral("ID")));
    ASSERT_TRUE(m_Name->SetAsString(QStringLiteral("much too long")));
    m_Table.Next(); // moving posts the edit
    EXPECT_EQ(m_Table.State(), tsBrowse);
    ASSERT_TRUE(m_Table.SetRecNo(1));
    EXPECT_EQ(m_Name->AsString(), QStringLiteral("much too l")) << "cut to the width of 10";
    EXPECT_EQ(m_Id->AsInteger(), 1);

    ASSERT_TRUE(m_Table.Append());
    // After Delete drops the pending insert, the two posted rows remain, so record 3 does not
    // exist.
    EXPECT_TRUE(m_Table.Delete()) << "deleting a pending insert cancels it";
    EXPECT_EQ(m_Table.RecordCount(), 2);
    EXPECT_FALSE(m_Table.SetRecNo(3));
}

TEST_F(MemTableTest, HandlersChainAndTheCallersFlagsStopThePingPong)
{
    // The table is closed so that the two extra fields can be added.
    m_Table.Close();
    TMemField* display = m_Table.AddField(QStringLiteral("ID.DISPLAY"), ftFloat);
    TMemField* hex = m_Table.AddField(QStringLiteral("ID.HEX"), ftString, 8);
    bool onQuantityChange = false; // owned by the caller, as the data modules own theirs
    int idRuns = 0;
    // Trace for ID = 2500: this handler runs once, writes "9C4" into hex, and with the flag clear
    // sets display to 2.5; the display handler then sees the flag set and returns.
    m_Id->SetOnChange([&](TMemField& _sender) {
        ++idRuns;
        hex->SetAsString(QString::number(_sender.AsInteger(), 16).toUpper());
        if (onQuantityChange)
            return;
        onQuantityChange = true;
        display->SetAsFloat(_sender.AsInteger() / 1000.0);
        onQuantityChange = false;
    });
    display->SetOnChange([&](TMemField& _sender) {
        if (onQuantityChange)
            return;
        onQuantityChange = true;
        m_Id->SetAsInteger(qRound(_sender.AsFloat() * 1000));
        onQuantityChange = false;
    });
    m_Table.Open();

    ASSERT_TRUE(m_Table.Append());
    ASSERT_TRUE(m_Id->SetAsInteger(2500));
    EXPECT_EQ(display->AsFloat(), 2.5);
    EXPECT_EQ(hex->AsString(), QStringLiteral("9C4"));
    EXPECT_EQ(idRuns, 1);

    // Trace for display = 4.096: its handler sets the flag and assigns qRound(4096.0) to ID, whose
    // handler runs a second time and writes "1000" to hex, but finds the flag set and leaves
    // display alone.
    ASSERT_TRUE(display->SetAsFloat(4.096));
    EXPECT_EQ(m_Id->AsInteger(), 4096);
    EXPECT_EQ(hex->AsString(), QStringLiteral("1000")) << "the handler of the field it set ran too";
    EXPECT_EQ(display->AsFloat(), 4.096) << "the flag kept the display from being rewritten";
    EXPECT_EQ(idRuns, 2);
    ASSERT_TRUE(m_Table.Post());
}

TEST_F(MemTableTest, RunawayHandlersStopAtTheDepthLimit)
{
    int runs = 0;
    // The handler assigns its own field, so every run triggers the next one until the table
    // refuses the assignment.
    m_Status->SetOnChange([&](TMemField& _sender) {
        ++runs;
        _sender.SetAsInteger(_sender.AsInteger() + 1);
    });
    ASSERT_TRUE(m_Table.Append());
    EXPECT_TRUE(m_Status->SetAsInteger(0));
    // Run k is started by assigning k - 1, so the last run, number MaxChangeDepth, tries to assign
    // MaxChangeDepth and is refused. The outer SetAsInteger and the Post still succeed.
    EXPECT_EQ(runs, TMemTable::MaxChangeDepth);
    EXPECT_EQ(m_Status->AsInteger(), TMemTable::MaxChangeDepth - 1)
        << "the last run's assignment was refused";
    EXPECT_TRUE(m_Table.LastError().contains(QStringLiteral("nested")));
    EXPECT_TRUE(m_Table.Post());
}

TEST_F(MemTableTest, NewRecordDefaultsAndCalculatedFields)
{
    m_Table.Close();
    // LABEL has width 6 and is computed from the current record's NAME and ID.
    TMemField* label = m_Table.AddCalcField(
        QStringLiteral("LABEL"), ftString,
        [this](
            const TMemTable&) { return QVariant(m_Name->AsString() + QLatin1Char('#') + m_Id->AsString()); },
        6);
    int statusRuns = 0;
    m_Status->SetOnChange([&](TMemField&) { ++statusRuns; });
    // Every Append runs this default, and AddRow then assigns STATUS again, so each row fires the
    // STATUS handler twice: 2 rows give 4 runs.
    m_Table.SetOnNewRecord([this](TMemTable&) { m_Status->SetAsInteger(1); });
    m_Table.Open();

    AddRow(7, QStringLiteral("ab"));
    AddRow(8, QStringLiteral("cd"));
    EXPECT_EQ(statusRuns, 4) << "defaults run the handlers like any assignment";
    EXPECT_EQ(label->AsString(), QStringLiteral("cd#8"));
    // RowValue computes the calculated value for a row that is not current: row 0 gives "ab#7".
    EXPECT_EQ(m_Table.RowValue(0, label->Index()).toString(), QStringLiteral("ab#7"));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Name->SetAsString(QStringLiteral("longer")));
    // "longer#8" is cut to the width of 6, giving "longer". The next line shows that a calculated
    // field refuses assignment.
    EXPECT_EQ(label->AsString(), QStringLiteral("longer")) << "follows the edit, cut to its width";
    EXPECT_FALSE(label->SetAsString(QStringLiteral("x")));
    m_Table.Cancel();

    ASSERT_TRUE(m_Table.Append());
    EXPECT_EQ(m_Status->AsInteger(), 1);
    m_Table.Cancel();
}

TEST_F(MemTableTest, FilterHidesRowsUntilSwitchedOffAndReevaluatesWhenSwitchedOn)
{
    // Even IDs 2 and 4 get STATUS 3 and odd IDs get 0, so a limit of 3 shows IDs 1, 3 and 5.
    for (int i = 1; i <= 5; ++i)
        AddRow(i, QStringLiteral("r%1").arg(i), i % 2 == 0 ? 3 : 0);
    int limit = 3;
    m_Table.SetFilter([&](const TMemTable&) { return m_Status->AsInteger() < limit; });
    m_Table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 3, 5 }));
    // TotalRecordCount also counts hidden rows, unlike RecordCount.
    EXPECT_EQ(m_Table.TotalRecordCount(), 5);

    // A row posted with a status the filter refuses leaves the visible rows; its neighbour takes over.
    ASSERT_TRUE(m_Table.SetRecNo(2));
    // Visible record 2 is ID 3. After its STATUS becomes 3 it fails the filter, leaving IDs 1 and
    // 5, and ID 5 becomes current.
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Status->SetAsInteger(3));
    ASSERT_TRUE(m_Table.Post());
    EXPECT_EQ(m_Table.RecordCount(), 2);
    EXPECT_EQ(m_Id->AsInteger(), 5);
    AddRow(6, QStringLiteral("hidden"), 4);
    EXPECT_EQ(m_Table.RecordCount(), 2);

    m_Table.SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    // The filter captures limit by reference. Calling SetFiltered(true) again re-evaluates every
    // row even while filtering is already on. With STATUS values 0,3,3,3,0,4 a limit of 5 passes
    // all rows and a limit of 1 passes only IDs 1 and 5.
    limit = 5;
    m_Table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    limit = 1;
    m_Table.SetFiltered(true);
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 5 }));
}

TEST_F(MemTableTest, LocateFindsByOneOrMoreFieldsAndKeepsTheRowWhenNothingMatches)
{
    AddRow(1, QStringLiteral("Alpha"), 1);
    AddRow(2, QStringLiteral("Beta"), 1);
    AddRow(3, QStringLiteral("Beta"), 2);
    AddRow(4, QStringLiteral("Gamma"), 2);

    // Field names are separated by ';' and the values come in the same order: Beta with STATUS 2
    // is ID 3.
    EXPECT_TRUE(m_Table.Locate(QStringLiteral("NAME;STATUS"), { QStringLiteral("Beta"), 2 }));
    EXPECT_EQ(m_Id->AsInteger(), 3);
    // The text "2" is converted to the integer type of ID before comparing.
    EXPECT_TRUE(m_Table.Locate(QStringLiteral("ID"), QStringLiteral("2")));
    EXPECT_EQ(m_Table.RecNo(), 2);
    // Matching is case sensitive by default, and a failed search leaves the current record where
    // it was.
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("NAME"), QStringLiteral("gamma")));
    EXPECT_EQ(m_Table.RecNo(), 2);
    EXPECT_TRUE(m_Table.Locate(QStringLiteral("NAME"), QStringLiteral("gamma"), loCaseInsensitive));
    EXPECT_EQ(m_Id->AsInteger(), 4);
    // The prefix "be", compared without case, first matches ID 2, the earlier of the two Beta
    // rows.
    EXPECT_TRUE(
        m_Table.Locate(QStringLiteral("NAME"), QStringLiteral("be"), loCaseInsensitive | loPartialKey));
    EXPECT_EQ(m_Id->AsInteger(), 2);
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("NAME"), QStringLiteral("Alpha-and-more")))
        << "not cut to width";

    // An unknown field, a value that cannot be converted, and fewer values than fields all fail.
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("NOPE"), 1));
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("ID"), QStringLiteral("x")));
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("ID;NAME"), QVariantList { 1 }));

    m_Table.SetFilter([this](const TMemTable&) { return m_Status->AsInteger() == 2; });
    m_Table.SetFiltered(true);
    EXPECT_FALSE(m_Table.Locate(QStringLiteral("ID"), 1)) << "hidden rows are not found";
}

TEST_F(MemTableTest, BookmarksSurviveInsertsAndDeletesOfOtherRows)
{
    for (int i = 1; i <= 5; ++i)
        AddRow(i, QStringLiteral("r%1").arg(i));
    ASSERT_TRUE(m_Table.SetRecNo(4));
    const qint64 mark = m_Table.Bookmark();

    ASSERT_TRUE(m_Table.SetRecNo(1));
    // Delete makes the next row current, so the two deletes remove IDs 1 and 2.
    ASSERT_TRUE(m_Table.Delete());
    ASSERT_TRUE(m_Table.Delete());
    AddRow(6, QStringLiteral("r6"));
    // The true argument sorts descending, as the NAME sort in a later test shows. The bookmark
    // still finds ID 4 after the deletes, the insert and the re-sort.
    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("ID"), true));
    EXPECT_TRUE(m_Table.GotoBookmark(mark));
    EXPECT_EQ(m_Id->AsInteger(), 4);

    ASSERT_TRUE(m_Table.Delete());
    EXPECT_FALSE(m_Table.BookmarkValid(mark));
    const int row = m_Table.RecNo();
    // After the bookmarked row is deleted, GotoBookmark fails and leaves the current record
    // unchanged.
    EXPECT_FALSE(m_Table.GotoBookmark(mark));
    EXPECT_EQ(m_Table.RecNo(), row);
}

TEST_F(MemTableTest, SortedTableKeepsPostedRowsInPlaceAndEqualKeysInInsertionOrder)
{
    AddRow(1, QStringLiteral("a"), 5);
    AddRow(2, QStringLiteral("b"), 1);
    AddRow(3, QStringLiteral("c"), 5);
    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("STATUS")));
    // STATUS values 5,1,5 sort to 2,1,3: the two rows with key 5 keep their posting order.
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 1, 3 }));

    // ID 4 has key 1, like ID 2, and was posted later, so it goes right after ID 2 at RecNo 2.
    AddRow(4, QStringLiteral("d"), 1);
    EXPECT_EQ(m_Table.RecNo(), 2) << "the new row is current at its sorted place";
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 4, 1, 3 }));

    ASSERT_TRUE(m_Table.Locate(QStringLiteral("ID"), 2));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Status->SetAsInteger(9));
    // Key 9 moves ID 2 to the end at RecNo 4, and it stays current.
    ASSERT_TRUE(m_Table.Post());
    EXPECT_EQ(m_Table.RecNo(), 4);
    EXPECT_EQ(m_Id->AsInteger(), 2);
    EXPECT_EQ(Ids(), (std::vector<int> { 4, 1, 3, 2 }));

    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("NAME"), true));
    EXPECT_EQ(Ids(), (std::vector<int> { 4, 3, 2, 1 }));
    // An empty field name turns sorting off and keeps the current order, so new rows go at the
    // end.
    ASSERT_TRUE(m_Table.SetSortField(QString()));
    AddRow(5, QStringLiteral("e"), 0);
    EXPECT_EQ(Ids(), (std::vector<int> { 4, 3, 2, 1, 5 }))
        << "unsorted again: order kept, appends at the end";
    EXPECT_FALSE(m_Table.SetSortField(QStringLiteral("NOPE")));
}

TEST_F(MemTableTest, DeletingWhileWalkingStopsAtTheEnd)
{
    for (int i = 1; i <= 6; ++i)
        AddRow(i, QString(), i % 3 == 0 ? 3 : 0);
    std::vector<int> visited;
    // Delete moves to the following row, so the loop skips Next after deleting. Deleting the last
    // row, ID 6, lands on Eof and ends the loop.
    m_Table.First();
    while (!m_Table.Eof()) {
        visited.push_back(m_Id->AsInteger());
        if (m_Status->AsInteger() == 3)
            ASSERT_TRUE(m_Table.Delete());
        else
            m_Table.Next();
    }
    EXPECT_EQ(visited, (std::vector<int> { 1, 2, 3, 4, 5, 6 })) << "every row once";
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 2, 4, 5 }));
}

TEST_F(MemTableTest, ObserversHearOfABulkChangeOnceAtTheEnd)
{
    QSignalSpy aboutToReset(&m_Table, &TMemTable::TableAboutToReset);
    QSignalSpy reset(&m_Table, &TMemTable::TableReset);
    QSignalSpy inserted(&m_Table, &TMemTable::RowInserted);
    QSignalSpy changed(&m_Table, &TMemTable::RowChanged);

    AddRow(1, QStringLiteral("one"));
    EXPECT_EQ(inserted.count(), 1);

    // The calls nest, so only the EnableControls matching the first DisableControls sends
    // anything. Inserts, edits and the filter change in between produce no row signals.
    m_Table.DisableControls();
    m_Table.DisableControls();
    for (int i = 2; i <= 50; ++i)
        AddRow(i, QStringLiteral("r"));
    m_Table.First();
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Name->SetAsString(QStringLiteral("x")));
    ASSERT_TRUE(m_Table.Post());
    // No filter function is set, so switching filtering on keeps all 50 rows visible.
    m_Table.SetFiltered(true);
    m_Table.EnableControls();
    EXPECT_EQ(reset.count(), 0) << "still inside the outer pair";
    m_Table.EnableControls();

    EXPECT_EQ(aboutToReset.count(), 1);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(m_Table.RecordCount(), 50);
}

TEST_F(MemTableTest, CloseDropsEverythingAndReplaceRollsBack)
{
    AddRow(1, QStringLiteral("a"));
    AddRow(2, QStringLiteral("b"));
    ASSERT_TRUE(m_Table.SetRecNo(2));

    // Between Begin and Rollback only the newly appended rows are visible. Rollback brings back
    // the old rows and the old current record.
    m_Table.BeginReplaceRecords();
    AddRow(3, QStringLiteral("c"));
    EXPECT_EQ(Ids(), (std::vector<int> { 3 }));
    m_Table.RollbackReplaceRecords();
    EXPECT_EQ(m_Table.RecNo(), 2) << "the previous current row is back";
    EXPECT_EQ(Ids(), (std::vector<int> { 1, 2 }));

    m_Table.BeginReplaceRecords();
    AddRow(3, QStringLiteral("c"));
    m_Table.CommitReplaceRecords();
    EXPECT_EQ(Ids(), (std::vector<int> { 3 }));

    ASSERT_TRUE(m_Table.Edit());
    // Close during an edit leaves the table inactive and drops its rows. Append is refused until
    // Open, after which the table is empty and at Eof.
    m_Table.Close();
    EXPECT_EQ(m_Table.State(), tsInactive);
    EXPECT_FALSE(m_Table.Append());
    m_Table.Open();
    EXPECT_TRUE(m_Table.IsEmpty());
    EXPECT_TRUE(m_Table.Eof());
    AddRow(4, QStringLiteral("d"));
    EXPECT_EQ(m_Table.RecordCount(), 1);
}

TEST_F(MemTableTest, BulkSortedLoadSettlesOnceWithEqualKeysInPostingOrder)
{
    AddRow(100, QStringLiteral("old"), 2);
    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("STATUS")));
    const qint64 old = m_Table.Bookmark();
    QSignalSpy reset(&m_Table, &TMemTable::TableReset);
    QSignalSpy inserted(&m_Table, &TMemTable::RowInserted);
    QSignalSpy current(&m_Table, &TMemTable::CurrentChanged);

    // Keys 3 2 1 0 3 2 1 0 ...: every key repeats, and the row already there (key 2) stays ahead of
    // the loaded rows of its key.
    m_Table.DisableControls();
    // Key 0 goes to IDs 3,7,11, key 1 to 2,6,10, key 2 to 1,5,9 and key 3 to 0,4,8.
    for (int i = 0; i < 12; ++i)
        AddRow(i, QString(), 3 - i % 4);
    // The last posted row (ID 11, key 0) is current; asked for its position it is at its sorted place.
    EXPECT_EQ(m_Id->AsInteger(), 11);
    EXPECT_EQ(m_Table.RecNo(), 3);
    // ID 12 has key 1, so it sorts after IDs 3,7,11 and 2,6,10, at RecNo 7. CurrentChanged reports
    // the zero-based row 6.
    AddRow(12, QString(), 1);
    const qint64 last = m_Table.Bookmark();
    m_Table.EnableControls();

    EXPECT_EQ(reset.count(), 1);
    // While controls are disabled no RowInserted is sent; observers get a single reset and a
    // single current-row change.
    EXPECT_EQ(inserted.count(), 0);
    ASSERT_EQ(current.count(), 1);
    EXPECT_EQ(current.at(0).at(0).toInt(), 6) << "the last posted row, at its sorted place";
    EXPECT_EQ(m_Table.RecNo(), 7);
    EXPECT_EQ(m_Id->AsInteger(), 12);
    EXPECT_EQ(m_Table.Bookmark(), last);
    EXPECT_TRUE(m_Table.BookmarkValid(old));
    EXPECT_EQ(Ids(), (std::vector<int> { 3, 7, 11, 2, 6, 10, 12, 100, 1, 5, 9, 0, 4, 8 }));
    std::vector<int> stored;
    // StoredValue reads field 0, which is ID, in storage order, so this checks that the stored
    // records were reordered as well.
    for (int record = 0; record < m_Table.TotalRecordCount(); ++record)
        stored.push_back(m_Table.StoredValue(record, 0).toInt());
    EXPECT_EQ(stored, Ids()) << "table order settled too";

    // A file load replaces the records the same way.
    m_Table.BeginReplaceRecords();
    // Keys 5,4,5 sort to IDs 2,1,3, with the two key-5 rows in posting order.
    AddRow(1, QString(), 5);
    AddRow(2, QString(), 4);
    AddRow(3, QString(), 5);
    m_Table.CommitReplaceRecords();
    EXPECT_EQ(Ids(), (std::vector<int> { 2, 1, 3 }));
}

TEST_F(MemTableTest, ARowLeavingTheFilterDuringABulkLoadKeepsTheOthersInOrder)
{
    // Rows with STATUS 3 or more are hidden, and the visible rows are sorted by NAME.
    m_Table.SetFilter([this](const TMemTable&) { return m_Status->AsInteger() < 3; });
    m_Table.SetFiltered(true);
    ASSERT_TRUE(m_Table.SetSortField(QStringLiteral("NAME")));
    AddRow(1, QStringLiteral("m"));
    AddRow(2, QStringLiteral("c"));
    const qint64 settled = m_Table.Bookmark();
    AddRow(6, QStringLiteral("x"));

    m_Table.DisableControls();
    AddRow(3, QStringLiteral("a"));
    AddRow(4, QStringLiteral("z"));
    // Back to a row that was in place before the load, and out of the filter with it.
    ASSERT_TRUE(m_Table.GotoBookmark(settled));
    ASSERT_TRUE(m_Table.Edit());
    ASSERT_TRUE(m_Status->SetAsInteger(3));
    ASSERT_TRUE(m_Table.Post());
    AddRow(5, QStringLiteral("b"));
    m_Table.EnableControls();

    // Visible rows: a(3), b(5), m(1), x(6), z(4). ID 2 ("c") is hidden, and switching the filter
    // off puts it back between b and m.
    EXPECT_EQ(Ids(), (std::vector<int> { 3, 5, 1, 6, 4 }));
    m_Table.SetFiltered(false);
    EXPECT_EQ(Ids(), (std::vector<int> { 3, 5, 2, 1, 6, 4 }));
}
