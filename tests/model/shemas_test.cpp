/*
 * Tests TShemas, which keeps schemas in an in-memory table: a name and four priority slots, each
 * written as a channel, a comma and a required flag, such as "m1,1". The PRn_CHANNEL, PRn_REQUIRED
 * and PRn_CAPTION fields follow each slot, and captions name the receiver through the callback the
 * fixture sets. Rows arrive through StoreSelectResult and change through the append, clone,
 * modify, post and delete calls, each with a STATUS. BuildTodo turns those changes into ADD, MOD
 * and DEL lines, or refuses values it cannot send.
 */
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/memtable.h"
#include "model/schemas/shemas.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

// ETX separates the command, the name and the priorities in each line BuildTodo returns.
const QString c_Etx = QStringLiteral("\x03");

class ShemasTest : public ::testing::Test
{
protected:
    ShemasTest()
    {
        // Receiver 1 has a name, 2 an address only, 3 and 4 nothing.
        m_Shemas.SetReceiverCaptionFunction([](int _receiver) {
            // Receivers 3 and 4 give empty text, so their captions fall back to the M3 and M4
            // texts.
            switch (_receiver) {
            case 1:
                return QStringLiteral("Center");
            case 2:
                return QStringLiteral("10.0.0.2");
            default:
                return QString();
            }
        });
        // With true the table starts empty, so only what a test reads or appends is present.
        m_Shemas.InitShemas(true);
    }

    TMemTable& Table() { return m_Shemas.Table(); }
    QString Value(const QString& _field) { return Table().FieldValue(_field).toString(); }
    void Set(const QString& _field, const QString& _value)
    {
        // Edit mode is entered only when not already editing, so several Sets change one row until
        // the next post.
        ASSERT_TRUE(Table().Editing() || Table().Edit());
        ASSERT_TRUE(Table().SetFieldValue(_field, _value)) << Table().LastError().toStdString();
    }
    // A schema as a read stores it: unchanged.
    void Read(const QString& _records) { ASSERT_FALSE(m_Shemas.StoreSelectResult(_records)); }
    // Moves the cursor to the row with this name; false if there is none.
    bool Go(const QString& _name) { return Table().Locate(QStringLiteral("NAME"), _name); }

    // Expected caption "receiver (kind)", where kind is Required for flag 1 and Reserved for 0.
    static QString Caption(const QString& _receiver, const TLocalizedText& _kind)
    {
        return _receiver + QStringLiteral(" (") + Tr(_kind) + u')';
    }

    TShemas m_Shemas;
};

} // namespace

TEST_F(ShemasTest, BuiltInSchemasWithTheirChannelsAndCaptions)
{
    // False builds the four built-in schemas, all with status ssNone, so none of them is written.
    m_Shemas.InitShemas(false);
    ASSERT_EQ(m_Shemas.LiveCount(), 4);
    const struct
    {
        const char* Name;
        const char* Priorities[4];
    } expected[] = { { "DEFAULT", { "m1,1", "m2,1", "m3,1", "m4,1" } }, { "EMPTY", { "", "", "", "" } },
        { "1A1B", { "m1,1", "m3,1", "", "" } }, { "2A2B", { "m2,1", "m4,1", "", "" } } };
    for (const auto& shema : expected) {
        ASSERT_TRUE(Go(QString::fromLatin1(shema.Name))) << shema.Name;
        EXPECT_EQ(Table().FieldValue(QStringLiteral("STATUS")).toInt(), ssNone);
        for (int n = 1; n <= 4; ++n) {
            const QString priority = QString::fromLatin1(shema.Priorities[n - 1]);
            EXPECT_EQ(Value(QStringLiteral("PR%1").arg(n)), priority) << shema.Name << n;
            // Slot "m1,1" splits into channel "m1" and flag "1"; an empty slot gives empty parts.
            EXPECT_EQ(Value(QStringLiteral("PR%1_CHANNEL").arg(n)), priority.left(2));
            EXPECT_EQ(Value(QStringLiteral("PR%1_REQUIRED").arg(n)), priority.mid(3));
        }
    }
    ASSERT_TRUE(Go(QStringLiteral("DEFAULT")));
    EXPECT_EQ(Value(QStringLiteral("PR1_CAPTION")), Caption(QStringLiteral("Center"), Texts::Required));
    EXPECT_EQ(Value(QStringLiteral("PR2_CAPTION")), Caption(QStringLiteral("10.0.0.2"), Texts::Required));
    // Receiver 4 has no caption, so the M4 text takes its place.
    EXPECT_EQ(Value(QStringLiteral("PR4_CAPTION")), Caption(Tr(Texts::M4), Texts::Required));
    ASSERT_TRUE(Go(QStringLiteral("EMPTY")));
    // A slot without a channel shows only the None text, with no receiver part.
    EXPECT_EQ(Value(QStringLiteral("PR1_CAPTION")), u'(' + Tr(Texts::None) + u')');

    // Without an identified module's data nothing is built in.
    m_Shemas.InitShemas(true);
    EXPECT_EQ(Table().TotalRecordCount(), 0);
}

TEST_F(ShemasTest, ChannelAndItsPartsStayInStep)
{
    ASSERT_TRUE(m_Shemas.AppendShema());
    Set(QStringLiteral("NAME"), QStringLiteral("S"));
    const struct
    {
        const char* Field;
        const char* Value;
        const char* Priority;
        const char* Channel;
        const char* Required;
    } steps[] = {
        { "PR2_CHANNEL", "m3", "m3,1", "m3", "1" }, // a channel alone is required
        { "PR2_REQUIRED", "0", "m3,0", "m3", "0" }, { "PR2_CHANNEL", "", "", "", "" }, // no channel, no flag
        { "PR2_REQUIRED", "1", "", "", "" }, // a flag without a channel is dropped
        { "PR2", "m4,0", "m4,0", "m4", "0" },
        { "PR2", "m2,01", "m2,01", "m2", "1" }, // the flag is read as a number
        { "PR2", "m2", "m2", "", "" }, // no comma: no parts
    };
    // The whole slot and both its parts are checked after every step, so a change to any one of
    // them must reach the other two.
    for (const auto& step : steps) {
        Set(QString::fromLatin1(step.Field), QString::fromLatin1(step.Value));
        EXPECT_EQ(Value(QStringLiteral("PR2")), QString::fromLatin1(step.Priority))
            << step.Field << "=" << step.Value;
        EXPECT_EQ(Value(QStringLiteral("PR2_CHANNEL")), QString::fromLatin1(step.Channel)) << step.Field;
        EXPECT_EQ(Value(QStringLiteral("PR2_REQUIRED")), QString::fromLatin1(step.Required)) << step.Field;
    }
    // Whatever a channel names beyond m3 is shown as receiver 4.
    Set(QStringLiteral("PR3"), QStringLiteral("m7,0"));
    Set(QStringLiteral("PR1"), QStringLiteral("m3,1"));
    // Captions are read only after PostShema has stored the row.
    ASSERT_TRUE(m_Shemas.PostShema(ssNew));
    EXPECT_EQ(Value(QStringLiteral("PR3_CAPTION")), Caption(Tr(Texts::M4), Texts::Reserved));
    // Receiver 3 has no caption, so m3 shows the M3 text, and flag 1 gives Required.
    EXPECT_EQ(Value(QStringLiteral("PR1_CAPTION")), Caption(Tr(Texts::M3), Texts::Required));
}

TEST_F(ShemasTest, ReadStoresTheChannelsAndFailsOnABadOne)
{
    // Each record is '<' then the id, the name and four slots, all separated by '<' and ended by a
    // carriage return.
    Read(QStringLiteral("<0<ALARM<m1,1<m2,0<<\r<1<NIGHT<m4,1<<<\r"));
    ASSERT_EQ(m_Shemas.LiveCount(), 2);
    ASSERT_TRUE(Go(QStringLiteral("ALARM")));
    EXPECT_EQ(Value(QStringLiteral("PR2_CHANNEL")), QStringLiteral("m2"));
    EXPECT_EQ(Value(QStringLiteral("PR2_REQUIRED")), QStringLiteral("0"));
    // Receiver 2 has only an address, which becomes the caption, and flag 0 gives Reserved.
    EXPECT_EQ(Value(QStringLiteral("PR2_CAPTION")), Caption(QStringLiteral("10.0.0.2"), Texts::Reserved));
    // Rows stored by a read count as unchanged, so nothing is to be written.
    EXPECT_TRUE(m_Shemas.BuildTodo(wmAll, false).Todo.isEmpty());

    const char* broken[] = {
        "<0<BAD<m1,x<<<\r", // the flag is no number
        "<0<BAD<m1,<<<\r",
        "<0<SHORT<m1,1<<\r", // five values where six are expected
    };
    for (const char* records : broken) {
        // A fresh object for each record keeps rows from one bad read out of the next.
        TShemas shemas;
        shemas.InitShemas(true);
        // StoreSelectResult returns true on failure, which is why Read asserts false.
        EXPECT_TRUE(shemas.StoreSelectResult(QString::fromLatin1(records))) << records;
        // Captions are computed again after a failed read.
        EXPECT_TRUE(shemas.CanCalcFields());
    }
}

TEST_F(ShemasTest, EditsAndDeletesReachTheWriterAsTheModuleExpects)
{
    Read(QStringLiteral("<0<KEEP<m1,1<<<\r<1<EDIT<m1,1<<<\r<2<DROP<m2,1<<<\r"));

    ASSERT_TRUE(Go(QStringLiteral("KEEP")));
    // The copy gets status ssNew and the same slots as KEEP.
    ASSERT_TRUE(m_Shemas.CloneShema());
    EXPECT_EQ(Table().FieldValue(QStringLiteral("STATUS")).toInt(), ssNew);
    EXPECT_EQ(Value(QStringLiteral("PR1")), QStringLiteral("m1,1"));
    // The copy keeps the name until the dialog changes it, which the register refuses.
    EXPECT_EQ(m_Shemas.CheckShemaName(QStringLiteral("KEEP"), TNameRegister::EditedRecId(Table())),
        Tr(Texts::NameIsNotUnique));
    Set(QStringLiteral("NAME"), QStringLiteral("COPY"));
    Set(QStringLiteral("PR2_CHANNEL"), QStringLiteral("m3"));
    // Posting with ssModified leaves a new row as ssNew, so it is still sent as ADD.
    ASSERT_TRUE(m_Shemas.PostShema(ssModified));
    EXPECT_EQ(Table().FieldValue(QStringLiteral("STATUS")).toInt(), ssNew) << "a new row stays new";

    ASSERT_TRUE(Go(QStringLiteral("EDIT")));
    ASSERT_TRUE(m_Shemas.ModifyShema());
    // Given its own record id, a row that keeps its own name gets no refusal.
    EXPECT_FALSE(m_Shemas.CheckShemaName(QStringLiteral("EDIT"), TNameRegister::EditedRecId(Table())));
    Set(QStringLiteral("PR1_REQUIRED"), QStringLiteral("0"));
    ASSERT_TRUE(m_Shemas.PostShema(ssModified));

    ASSERT_TRUE(Go(QStringLiteral("DROP")));
    ASSERT_TRUE(m_Shemas.DeleteShema());
    // DROP is marked deleted but stays in the table; KEEP, EDIT and COPY are the live rows.
    EXPECT_EQ(m_Shemas.LiveCount(), 3);
    // A schema the module never had is dropped without a DEL.
    ASSERT_TRUE(Go(QStringLiteral("COPY")));
    ASSERT_TRUE(m_Shemas.DeleteShema());
    // NEW takes COPY's place, so the live count stays at 3.
    ASSERT_TRUE(m_Shemas.AppendShema());
    Set(QStringLiteral("NAME"), QStringLiteral("NEW"));
    Set(QStringLiteral("PR1_CHANNEL"), QStringLiteral("m2"));
    ASSERT_TRUE(m_Shemas.PostShema(ssNew));

    // KEEP is unchanged and gets no line. MOD and ADD carry all four slots, DEL only the name;
    // EDIT's flag change appears as "<pr1=m1,0>" and empty slots as "<pr2=>".
    const TTableTodo todo = m_Shemas.BuildTodo(wmAll, false);
    ASSERT_FALSE(todo.Refusal) << todo.Refusal->toStdString();
    EXPECT_EQ(todo.Lines,
        (QStringList { QStringLiteral("MOD") + c_Etx + QStringLiteral("<name=EDIT>") + c_Etx
                + QStringLiteral("<pr1=m1,0><pr2=><pr3=><pr4=>"),
            QStringLiteral("DEL") + c_Etx + QStringLiteral("<name=DROP>"),
            QStringLiteral("ADD") + c_Etx + QStringLiteral("<name=NEW><pr1=m2,1><pr2=><pr3=><pr4=>") }));

    // A deleted schema frees its name; the new one holds it.
    ASSERT_TRUE(m_Shemas.AppendShema());
    // Record id of the appended, unposted row, passed so that the checks below treat it as the row
    // being named.
    const qint64 inserted = TNameRegister::EditedRecId(Table());
    EXPECT_FALSE(m_Shemas.CheckShemaName(QStringLiteral("DROP"), inserted));
    EXPECT_FALSE(m_Shemas.CheckShemaName(QStringLiteral("COPY"), inserted));
    EXPECT_EQ(m_Shemas.CheckShemaName(QStringLiteral("NEW"), inserted), Tr(Texts::NameIsNotUnique));
    // A comma in the name, or an empty name, is refused.
    EXPECT_TRUE(m_Shemas.CheckShemaName(QStringLiteral("A,B"), inserted));
    EXPECT_TRUE(m_Shemas.CheckShemaName(QString(), inserted));
    // Cancelling drops the unposted row, so the live count is as before.
    m_Shemas.CancelShema();
    EXPECT_EQ(m_Shemas.LiveCount(), 3);
}

TEST_F(ShemasTest, RulesOfAddingDeletingAndWriting)
{
    // With nine schemas one more may be added; at ten the limit text comes back.
    EXPECT_FALSE(TShemas::CheckCanAddShema(9));
    EXPECT_EQ(TShemas::CheckCanAddShema(10), Tr(Texts::ShemaMaxCount));

    // IsUsed reports whether a name is in use elsewhere; here only ALARM is.
    m_Shemas.IsUsed = [](const QString& _name) { return _name == u"ALARM"; };
    const struct
    {
        const char* Name;
        const TLocalizedText* Refusal;
    } deletions[]
        = { { "DEFAULT", &Texts::DefaultShemaCanNotDelete }, { "EMPTY", &Texts::DefaultShemaCanNotDelete },
              { "1A1B", &Texts::DefaultShemaCanNotDelete }, { "2A2B", &Texts::DefaultShemaCanNotDelete },
              { "ALARM", &Texts::UsedShemaCanNotDelete }, { "NIGHT", nullptr }, { "default", nullptr } };
    // The table is empty here, so refusals go by the name alone. Built-in names and used names are
    // refused, and the match is case-sensitive, since "default" may be deleted.
    for (const auto& deletion : deletions) {
        const std::optional<QString> refusal
            = m_Shemas.CheckCanDeleteShema(QString::fromLatin1(deletion.Name));
        if (deletion.Refusal)
            EXPECT_EQ(refusal, Tr(*deletion.Refusal)) << deletion.Name;
        else
            EXPECT_FALSE(refusal) << deletion.Name;
    }

    // Ten live schemas; a deleted one stays in the table until written but no longer counts.
    for (int i = 0; i < 10; ++i)
        Read(QStringLiteral("<%1<S%1<m1,1<<<\r").arg(i));
    // Each read appends to the rows already there rather than replacing them, which gives ten.
    EXPECT_EQ(m_Shemas.LiveCount(), 10);
    ASSERT_TRUE(Go(QStringLiteral("S3")));
    ASSERT_TRUE(m_Shemas.DeleteShema());
    // S3 stays in the table as deleted but no longer counts, so nine live schemas leave room for
    // one more.
    EXPECT_FALSE(TShemas::CheckCanAddShema(m_Shemas.LiveCount()));
    EXPECT_EQ(Table().TotalRecordCount(), 10);

    // Values that reached the table some other way (an import) are refused before anything is sent.
    const char* refused[][2] = { { "PR1", "m5,1" }, { "PR1", "m1,2" }, { "PR1", "x" }, { "NAME", "A=B" } };
    for (const auto& value : refused) {
        TShemas shemas;
        shemas.InitShemas(true);
        // Each bad value goes into a fresh, valid schema, and setting STATUS to ssModified makes
        // BuildTodo check the row.
        ASSERT_FALSE(shemas.StoreSelectResult(QStringLiteral("<0<S<m1,1<<<\r")));
        TMemTable& table = shemas.Table();
        ASSERT_TRUE(table.Edit());
        table.SetFieldValue(QString::fromLatin1(value[0]), QString::fromLatin1(value[1]));
        table.SetFieldValue(QStringLiteral("STATUS"), int(ssModified));
        ASSERT_TRUE(table.Post());
        // Channel m5 lies past m4, flag 2 is neither 0 nor 1, "x" is no slot, and a name holding
        // '=' is refused.
        EXPECT_TRUE(shemas.BuildTodo(wmAll, false).Refusal) << value[0] << "=" << value[1];
    }
}

TEST_F(ShemasTest, ChannelLookups)
{
    m_Shemas.InitChannels();
    TMemTable& channels = m_Shemas.Channels();
    // Five rows: an empty channel for None, then m1 to m4.
    ASSERT_EQ(channels.RecordCount(), 5);
    const QString expected[][2]
        = { { QString(), u'(' + Tr(Texts::None) + u')' }, { QStringLiteral("m1"), QStringLiteral("Center") },
              { QStringLiteral("m2"), QStringLiteral("10.0.0.2") }, { QStringLiteral("m3"), Tr(Texts::M3) },
              { QStringLiteral("m4"), Tr(Texts::M4) } };
    int row = 0;
    // Rows are compared in table order; receivers 3 and 4 fall back to the M3 and M4 texts.
    for (channels.First(); !channels.Eof(); channels.Next(), ++row) {
        EXPECT_EQ(channels.FieldValue(QStringLiteral("NAME")).toString(), expected[row][0]);
        EXPECT_EQ(channels.FieldValue(QStringLiteral("FRIENDLY_NAME")).toString(), expected[row][1]);
    }
    m_Shemas.InitChannelTypes();
    TMemTable& types = m_Shemas.ChannelTypes();
    ASSERT_EQ(types.RecordCount(), 2);
    // Type 0 carries the Reserved caption, the same kind that flag 0 gives a slot.
    ASSERT_TRUE(types.Locate(QStringLiteral("ID"), QStringLiteral("0")));
    EXPECT_EQ(types.FieldValue(QStringLiteral("CAPTION")).toString(), Tr(Texts::Reserved));
}

TEST_F(ShemasTest, CaptionsFollowTheLanguage)
{
    Read(QStringLiteral("<0<ALARM<m3,0<<<\r"));
    m_Shemas.InitChannels();
    struct TBuiltInTextsAfter
    {
        // The destructor puts the built-in texts back even when an ASSERT below returns early, so
        // later tests do not see English.
        ~TBuiltInTextsAfter() { TLocalizer::Instance().Reset(); }
    } reset;
    ASSERT_TRUE(TLocalizer::Instance()
                    .LoadFile(QStringLiteral(VERIDAN_SOURCE_DIR "/data/Localization/English.lng"))
                    .m_Loaded);
    // Localize rebuilds the schema captions and the channel names from the loaded texts.
    m_Shemas.Localize();
    ASSERT_TRUE(Go(QStringLiteral("ALARM")));
    EXPECT_EQ(Value(QStringLiteral("PR1_CAPTION")), QStringLiteral("M3 (Reserved)"));
    m_Shemas.Channels().First();
    EXPECT_EQ(
        m_Shemas.Channels().FieldValue(QStringLiteral("FRIENDLY_NAME")).toString(), QStringLiteral("(None)"));
}
