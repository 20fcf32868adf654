/*
 * Exercises TInputs, the table of the module's inputs, and TInputLookups. A fixture wires the
 * quantity handlers to a properties harness, initialises the table and adds cursor helpers. Tests
 * feed select replies through StoreSelectResult, then check how missing inputs are filled and how
 * sensitivities are shown and clamped. They also check which edits BuildTodo turns into ADD and
 * MOD lines or refuses, and what the lookup tables hold. Many steps move the table cursor, so each
 * check first locates its row by ID.
 */
#include "common/localizedtexts.h"
#include "common/memtable.h"
#include "model/inputs/inputlookups.h"
#include "model/inputs/inputs.h"
#include "propertiesfixture.h"

#include <gtest/gtest.h>

namespace {

const QString c_Etx = QStringLiteral("\x03");

// One INCF record as the module sends it: ID, XID, NAME, POL, ISEN, OSEN, PART, ZONE, ED, LD, H24,
// LIM, FORC, FOL, EOL.
QString Record(int _index, int _input, int _isen = 500, int _osen = 500)
{
    // Placeholders fill by number: %1 is the record index, every %2 the input number, %3 and %4
    // the two sensitivities in milliseconds and %5 the zone, the input padded to three digits, so
    // input 7 carries zone 007. The fixed values give NC polarity, partition 02 and EOL 1, which
    // the tests read back.
    return QStringLiteral("<%1<IN%2<IN%2<Input %2<NC<%3<%4<02<%5<1<0<1<0<0<1<1\r")
        .arg(_index)
        .arg(_input)
        .arg(_isen)
        .arg(_osen)
        .arg(_input, 3, 10, QLatin1Char('0'));
}

class InputsTest : public ::testing::Test
{
protected:
    InputsTest()
    {
        // Both handlers forward field changes to the harness; m_Properties is declared before
        // m_Inputs, so it is built first and destroyed last, outliving these captured calls.
        m_Inputs.SetQuantityHandlers(
            { [this](TMemField& _sender) { m_Properties.m_Props.QuantityChange(_sender); },
                [this](TMemField& _sender) { m_Properties.m_Props.MeasurementChange(_sender); } });
        m_Inputs.InitInputs();
    }

    TMemTable& Table() { return m_Inputs.Table(); }
    QVariant Value(const QString& _field) { return Table().FieldValue(_field); }
    // Walks the whole table from the first row and leaves the cursor at the end, so a Go is needed
    // before reading a single row afterwards.
    QStringList Column(const QString& _field)
    {
        QStringList values;
        for (Table().First(); !Table().Eof(); Table().Next())
            values << Value(_field).toString();
        return values;
    }
    // Moves the cursor to the row with this ID and returns false when there is none.
    bool Go(const QString& _id) { return Table().Locate(QStringLiteral("ID"), _id); }

    PropertiesHarness m_Properties;
    TInputs m_Inputs;
};

} // namespace

TEST_F(InputsTest, ReadCompletesTheTableToTheInputsOfTheBoard)
{
    QString records;
    for (int input = 1; input <= 6; ++input)
        records += Record(input - 1, input);
    // With the expansion board the read is completed to 30 inputs: the six read plus IN7 to IN30,
    // whose XIDs run XIN1 to XIN24 (input minus six), each with status ssNew, position 1 and its
    // own number as zone.
    m_Inputs.ExpansionEnabled = [] { return true; };
    // StoreSelectResult gives a falsy value on success and a truthy one on failure, as the broken
    // records below show.
    ASSERT_FALSE(m_Inputs.StoreSelectResult(records));
    ASSERT_EQ(m_Inputs.LiveCount(), 30);

    ASSERT_TRUE(Go(QStringLiteral("IN2")));
    EXPECT_EQ(Value(QStringLiteral("STATUS")).toInt(), ssNone);
    EXPECT_EQ(Value(QStringLiteral("NAME")).toString(), QStringLiteral("Input 2"));
    EXPECT_EQ(Value(QStringLiteral("POL")).toString(), QStringLiteral("NC"));
    EXPECT_EQ(Value(QStringLiteral("ZONE")).toString(), QStringLiteral("002"));
    EXPECT_EQ(Value(QStringLiteral("EOL")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("POSITION")).toInt(), 0);

    ASSERT_TRUE(Go(QStringLiteral("IN7")));
    EXPECT_EQ(Value(QStringLiteral("XID")).toString(), QStringLiteral("XIN1"));
    EXPECT_EQ(Value(QStringLiteral("NAME")).toString(), QStringLiteral("XIN1"));
    EXPECT_EQ(Value(QStringLiteral("PART")).toString(), QStringLiteral("01"));
    EXPECT_EQ(Value(QStringLiteral("ZONE")).toString(), QStringLiteral("007"));
    EXPECT_EQ(Value(QStringLiteral("STATUS")).toInt(), ssNew);
    EXPECT_EQ(Value(QStringLiteral("POSITION")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("ISEN")).toInt(), 500);
    EXPECT_EQ(Value(QStringLiteral("H24")).toInt(), 1);
    ASSERT_TRUE(Go(QStringLiteral("IN30")));
    EXPECT_EQ(Value(QStringLiteral("XID")).toString(), QStringLiteral("XIN24"));
    EXPECT_EQ(Value(QStringLiteral("ZONE")).toString(), QStringLiteral("030"));

    // The 24 added inputs go to the module at the next write.
    const TTableTodo todo = m_Inputs.BuildTodo(wmAll, false);
    ASSERT_EQ(todo.Lines.size(), 24);
    // The line holds ADD, the separator and IN7's module fields with the defaults of an added row,
    // such as polarity NO and EOL 0, not the values of the read rows.
    EXPECT_EQ(todo.Lines.at(0),
        QStringLiteral("ADD") + c_Etx
            + QStringLiteral(
                "<id=IN7><xid=XIN1><pol=NO><isen=500><osen=500><ed=0><ld=0><h24=1><lim=0><forc=0>"
                "<fol=0><name=XIN1><part=01><zone=007><eol=0>"));

    // Without the board six inputs are enough.
    m_Inputs.InitInputs();
    // After a fresh InitInputs, and without the board, a single record is completed to IN1..IN6.
    m_Inputs.ExpansionEnabled = [] { return false; };
    ASSERT_FALSE(m_Inputs.StoreSelectResult(Record(0, 1)));
    EXPECT_EQ(m_Inputs.LiveCount(), 6);
}

TEST_F(InputsTest, FillingAddsTheMissingNumbersInOrder)
{
    // Records arrive as 10, 1, 2, 4; the table comes back ordered by number, not by text, so IN10
    // follows IN6, and the gaps 3, 5 and 6 are filled up to six.
    ASSERT_FALSE(m_Inputs.StoreSelectResult(Record(0, 10) + Record(1, 1) + Record(2, 2) + Record(3, 4)));
    EXPECT_EQ(Column(QStringLiteral("ID")),
        (QStringList { QStringLiteral("IN1"), QStringLiteral("IN2"), QStringLiteral("IN3"),
            QStringLiteral("IN4"), QStringLiteral("IN5"), QStringLiteral("IN6"), QStringLiteral("IN10") }));
    // Read rows keep status 0 and the three filled rows carry 1; IN3 is the third row, so RecNo
    // counts from 1.
    EXPECT_EQ(Column(QStringLiteral("STATUS")),
        (QStringList { QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
            QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0") }));
    ASSERT_TRUE(Go(QStringLiteral("IN3")));
    EXPECT_EQ(Value(QStringLiteral("ZONE")).toString(), QStringLiteral("003"));
    EXPECT_EQ(Table().RecNo(), 3);

    // Filling again adds nothing; it never removes rows either.
    m_Inputs.FillInputs(6);
    // IN10 lies above six and stays, so the count is still 7.
    EXPECT_EQ(m_Inputs.LiveCount(), 7);

    const struct
    {
        const char* Id;
        int Index;
    } indexes[] = { { "IN1", 1 }, { "IN30", 30 }, { "XIN3", 0 }, { "IN", 0 }, { "", 0 }, { "INx", 0 },
        { "IN-1", 0 } };
    // The number after IN is returned, and 0 for anything else: an XID such as XIN3, the bare
    // prefix, an empty text, a letter or a sign all give 0.
    for (const auto& index : indexes)
        EXPECT_EQ(TInputs::InputIndex(QString::fromLatin1(index.Id)), index.Index) << index.Id;
}

TEST_F(InputsTest, ReadValuesAreShownInTheLargestWholeUnit)
{
    // The unit is the largest of minutes, seconds and milliseconds that divides the value evenly:
    // 120000 ms shows as 2 minutes (unit 3, rate 60000), 90000 ms as 90 seconds because 1.5
    // minutes is not whole, 1500 ms stays in milliseconds and 60000 ms becomes 1 minute. In each
    // row DISPLAY times RATE gives back the stored value.
    ASSERT_FALSE(m_Inputs.StoreSelectResult(
        Record(0, 1, 500, 2000) + Record(1, 2, 120000, 90000) + Record(2, 3, 1500, 60000)));
    const struct
    {
        const char* Id;
        const char* Quantity;
        int Display;
        int Unit;
        int Rate;
    } expected[]
        = { { "IN1", "ISEN", 500, 1, 1 }, { "IN1", "OSEN", 2, 2, 1000 }, { "IN2", "ISEN", 2, 3, 60000 },
              { "IN2", "OSEN", 90, 2, 1000 }, { "IN3", "ISEN", 1500, 1, 1 }, { "IN3", "OSEN", 1, 3, 60000 } };
    for (const auto& item : expected) {
        ASSERT_TRUE(Go(QString::fromLatin1(item.Id)));
        const QString quantity = QString::fromLatin1(item.Quantity);
        EXPECT_EQ(Value(quantity + QStringLiteral(".DISPLAY")).toInt(), item.Display)
            << item.Id << item.Quantity;
        EXPECT_EQ(Value(quantity + QStringLiteral(".ME")).toInt(), item.Unit) << item.Id << item.Quantity;
        EXPECT_EQ(Value(quantity + QStringLiteral(".RATE")).toInt(), item.Rate) << item.Id << item.Quantity;
    }

    // A value that is no number fails the read, as does a record without its last value.
    const char* broken[] = { "<0<IN1<IN1<A<NO<500<500<01<001<0<0<1<0<0<x<0\r",
        "<0<IN1<IN1<A<NO<fast<500<01<001<0<0<1<0<0<0<0\r", "<0<IN1<IN1<A<NO<500<500<01<001<0<0<1<0<0<0\r" };
    for (const char* records : broken) {
        // A fresh TInputs, with no quantity handlers set, is enough to see the read fail.
        TInputs inputs;
        inputs.InitInputs();
        EXPECT_TRUE(inputs.StoreSelectResult(QString::fromLatin1(records))) << records;
    }
}

TEST_F(InputsTest, EditingASensitivityKeepsItWithinItsRange)
{
    // 90000 ms is read as 90 seconds: display 90, unit 2.
    ASSERT_FALSE(m_Inputs.StoreSelectResult(Record(0, 1, 90000)));
    ASSERT_TRUE(Go(QStringLiteral("IN1")));
    // The row must be in edit mode for the field changes below.
    ASSERT_TRUE(m_Inputs.ModifyInput());
    // 90 seconds become 90 minutes when the unit changes: too long, so 10 minutes.
    Table().SetFieldValue(QStringLiteral("ISEN.ME"), 3);
    // The unit change keeps display 90 and recomputes the value as display times the new rate, 90
    // × 60000.
    EXPECT_EQ(Value(QStringLiteral("ISEN")).toInt(), 90 * 60000);
    // The range is 100 ms to 10 minutes; when the value is clamped the error text is returned, and
    // 600000 ms is shown as 10 in minutes.
    EXPECT_EQ(m_Inputs.ApplySensitivityRange(QStringLiteral("ISEN")), Tr(Texts::TimePeriodValidationError1));
    EXPECT_EQ(Value(QStringLiteral("ISEN")).toInt(), 600000);
    EXPECT_EQ(Value(QStringLiteral("ISEN.DISPLAY")).toInt(), 10);
    EXPECT_EQ(Value(QStringLiteral("ISEN.ME")).toInt(), 3);

    // Too short in seconds: 100 milliseconds.
    Table().SetFieldValue(QStringLiteral("OSEN.ME"), 2);
    Table().SetFieldValue(QStringLiteral("OSEN.DISPLAY"), 0);
    // Zero seconds is below the floor: the value becomes 100 ms, shown as 100 with the unit
    // switched back to milliseconds.
    EXPECT_TRUE(m_Inputs.ApplySensitivityRange(QStringLiteral("OSEN")));
    EXPECT_EQ(Value(QStringLiteral("OSEN")).toInt(), 100);
    EXPECT_EQ(Value(QStringLiteral("OSEN.DISPLAY")).toInt(), 100);
    EXPECT_EQ(Value(QStringLiteral("OSEN.ME")).toInt(), 1);

    // Within the range the edit stands: display times rate.
    Table().SetFieldValue(QStringLiteral("OSEN.ME"), 2);
    Table().SetFieldValue(QStringLiteral("OSEN.DISPLAY"), 7);
    // Inside the range nothing is returned and the value is 7 × 1000.
    EXPECT_FALSE(m_Inputs.ApplySensitivityRange(QStringLiteral("OSEN")));
    EXPECT_EQ(Value(QStringLiteral("OSEN")).toInt(), 7000);
    ASSERT_TRUE(m_Inputs.PostInput(ssModified));
    EXPECT_EQ(Value(QStringLiteral("STATUS")).toInt(), ssModified);
    // IN1 is modified; IN2..IN6 were added by the read.
    const TTableTodo todo = m_Inputs.BuildTodo(wmAll, false);
    ASSERT_EQ(todo.Lines.size(), 6);
    // A MOD line carries the ID between two separators as its key, then the module fields with the
    // clamped ISEN and the new OSEN.
    EXPECT_TRUE(todo.Lines.at(0).startsWith(QStringLiteral("MOD") + c_Etx + QStringLiteral("<id=IN1>") + c_Etx
        + QStringLiteral("<xid=IN1><pol=NC><isen=600000><osen=7000>")))
        << todo.Lines.at(0).toStdString();

    const struct
    {
        qint64 Display;
        int Rate;
        std::optional<int> Display2;
        int Unit;
    } bounds[] = { { 100, 1, {}, 0 }, { 99, 1, 100, 1 }, { 600, 1000, {}, 0 }, { 601, 1000, 10, 3 },
        { 10, 60000, {}, 0 }, { 11, 60000, 10, 3 }, { 0, 60000, 100, 1 }, { 1000000000, 60000, 10, 3 } };
    // SensitivityBound returns nothing inside the range and otherwise the clamped display and its
    // unit: 99 ms rises to 100 ms, 601 seconds and 11 minutes fall to 10 minutes, 0 minutes rises
    // to 100 ms, and a billion minutes still ends at 10 minutes.
    for (const auto& bound : bounds) {
        const std::optional<TSensitivityBound> result = TInputs::SensitivityBound(bound.Display, bound.Rate);
        ASSERT_EQ(result.has_value(), bound.Display2.has_value()) << bound.Display << "x" << bound.Rate;
        if (result) {
            EXPECT_EQ(result->Display, *bound.Display2);
            EXPECT_EQ(result->Unit, bound.Unit);
        }
    }
}

TEST_F(InputsTest, RowsTheDialogEditsAndTheEventsAsk)
{
    // A row appended by hand gets the defaults NO, 500 ms, OSEN in milliseconds at rate 1, H24 on
    // and partition 00.
    ASSERT_TRUE(Table().Append());
    EXPECT_EQ(Value(QStringLiteral("POL")).toString(), QStringLiteral("NO"));
    EXPECT_EQ(Value(QStringLiteral("ISEN")).toInt(), 500);
    EXPECT_EQ(Value(QStringLiteral("OSEN.RATE")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("OSEN.ME")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("H24")).toInt(), 1);
    EXPECT_EQ(Value(QStringLiteral("PART")).toString(), QStringLiteral("00"));
    // An expansion XID sets POSITION to 1, an IN name sets it back to 0, and clearing XID leaves
    // the last position.
    Table().SetFieldValue(QStringLiteral("XID"), QStringLiteral("XIN4"));
    EXPECT_EQ(Value(QStringLiteral("POSITION")).toInt(), 1);
    Table().SetFieldValue(QStringLiteral("XID"), QString());
    EXPECT_EQ(Value(QStringLiteral("POSITION")).toInt(), 1) << "an empty XID leaves the position";
    Table().SetFieldValue(QStringLiteral("XID"), QStringLiteral("IN4"));
    EXPECT_EQ(Value(QStringLiteral("POSITION")).toInt(), 0);
    // Cancelling drops the unposted row, leaving the table empty.
    m_Inputs.CancelInput();
    EXPECT_EQ(Table().TotalRecordCount(), 0);

    ASSERT_FALSE(m_Inputs.StoreSelectResult(Record(0, 1) + Record(1, 2)));
    ASSERT_TRUE(Go(QStringLiteral("IN2")));
    ASSERT_TRUE(m_Inputs.ModifyInput());
    Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Gate"));
    // The edit of IN2 is left unposted here.
    Table().SetFieldValue(QStringLiteral("ZONE"), QStringLiteral("123"));
    // A pending edit is posted before the parameters are taken.
    const TInputParameters gate = m_Inputs.GetInputParameters(2);
    EXPECT_EQ(gate.Name, QStringLiteral("Gate"));
    EXPECT_EQ(gate.Zone, QStringLiteral("123"));
    EXPECT_EQ(gate.Partition, QStringLiteral("02"));
    // An input number with no row gives the placeholders ?, 000 and 00.
    const TInputParameters none = m_Inputs.GetInputParameters(17);
    EXPECT_EQ(none.Name, QStringLiteral("?"));
    EXPECT_EQ(none.Zone, QStringLiteral("000"));
    EXPECT_EQ(none.Partition, QStringLiteral("00"));
    // Neither lookup leaves the cursor away from IN2.
    EXPECT_EQ(Value(QStringLiteral("ID")).toString(), QStringLiteral("IN2"));

    // Values the module would misread are refused before the write.
    const char* refused[][2] = { { "ZONE", "12" }, { "ZONE", "1234" }, { "PART", "1" }, { "PART", "a1" },
        { "NAME", "Gate & door" } };
    // Each bad value is posted, must make BuildTodo refuse, and is then put back and posted again,
    // so the final BuildTodo sees only good values: a zone needs three digits, a partition two
    // digits, and a name may not hold &.
    for (const auto& value : refused) {
        ASSERT_TRUE(m_Inputs.ModifyInput());
        const QString before = Value(QString::fromLatin1(value[0])).toString();
        Table().SetFieldValue(QString::fromLatin1(value[0]), QString::fromLatin1(value[1]));
        ASSERT_TRUE(m_Inputs.PostInput(ssModified));
        EXPECT_TRUE(m_Inputs.BuildTodo(wmAll, false).Refusal) << value[0] << "=" << value[1];
        ASSERT_TRUE(m_Inputs.ModifyInput());
        Table().SetFieldValue(QString::fromLatin1(value[0]), before);
        ASSERT_TRUE(m_Inputs.PostInput(ssModified));
    }
    EXPECT_FALSE(m_Inputs.BuildTodo(wmAll, false).Refusal);
}

TEST(InputLookups, ListsWithTheirCaptions)
{
    TInputLookups lookups;
    const struct
    {
        TMemTable* Table;
        int Rows;
        QVariant Key;
        const TLocalizedText* Caption;
    } tables[] = { { &lookups.InputPolarities(), 2, QStringLiteral("NC"), &Texts::NormallyClose },
        { &lookups.InputPositions(), 4, 3, &Texts::Ext24InputEvent },
        { &lookups.Relays(), 6, 6, &Texts::Relay6 },
        { &lookups.RpTypes(), 5, QStringLiteral("pulse"), &Texts::PulseSeq },
        { &lookups.EvexTodoTypes(), 2, 1, &Texts::RelayControl } };
    // Each lookup table is checked for its row count and for the caption of one row, found by the
    // table's first field; some tables key by text, others by number.
    for (const auto& table : tables) {
        EXPECT_EQ(table.Table->RecordCount(), table.Rows) << table.Table->Name().toStdString();
        ASSERT_TRUE(table.Table->Locate(table.Table->Field(0)->FieldName(), table.Key))
            << table.Table->Name().toStdString();
        EXPECT_EQ(table.Table->FieldValue(QStringLiteral("CAPTION")).toString(), Tr(*table.Caption));
    }
}
