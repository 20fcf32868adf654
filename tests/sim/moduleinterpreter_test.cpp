/*
 * Checks the simulated module interpreter's replies, mostly as request and full-reply pairs,
 * across property reads and writes, password levels, row counts, reporting switches, page reads by
 * index and by position counted back from the newest row, row add, change, delete and reset, full
 * tables, and injected fault keys. ExpectReplies sends each TCase through a caller-supplied
 * function in list order and compares the whole reply text, labelling any mismatch with the
 * request. The cases share one interpreter, so a write case changes what the later read cases in
 * the same list must see.
 */
#include "simfixture.h"

#include "common/md5.h"

namespace {
struct TCase
{
    // The request text as sent, without its line end.
    const char* Request;
    // The complete expected reply, including the trailing "\r\nOK\r\n" or the whole
    // "\r\nERROR\r\n".
    const char* Reply;
};

class TInterpreterReplies : public TSimFixture
{
};

void ExpectReplies(std::initializer_list<TCase> _cases, const std::function<QString(const QString&)>& _ask)
{
    // Cases run strictly in order because later cases read state that earlier ones wrote.
    for (const TCase& c : _cases)
        EXPECT_EQ(_ask(QString::fromUtf8(c.Request)), QString::fromUtf8(c.Reply)) << c.Request;
}
} // namespace

TEST_F(TInterpreterReplies, PropertyIdentityAndUnknownCommands)
{
    ExpectReplies(
        {
            { "PROP => Version:HW_Description?", "Version:HW_Description=Veridan IP_PRO*#3\r\nOK\r\n" },
            { "PROP => ID:UID?", "ID:UID=VD3A5C0017E2\r\nOK\r\n" },
            { "PROP => IPC1:CFG.LFQ?", "IPC1:CFG.LFQ=60000\r\nOK\r\n" },
            // A key the scenario leaves alone keeps its factory value.
            { "PROP => ERR:CFG.P1L?", "ERR:CFG.P1L=11500\r\nOK\r\n" },
            { "PROP => IPC1:CFG.NOPE?", "\r\nERROR\r\n" },
            { "PROP => NOSUCH:KEY?", "\r\nERROR\r\n" },
            { "PROP => IPC2:CFG.PORT=5002", "\r\nOK\r\n" },
            { "PROP => IPC2:CFG.PORT?", "IPC2:CFG.PORT=5002\r\nOK\r\n" },
            // An empty value is a value.
            { "PROP => IPC2:CFG.NAME=", "\r\nOK\r\n" },
            { "PROP => IPC2:CFG.NAME?", "IPC2:CFG.NAME=\r\nOK\r\n" },
            // Identity is read-only; unknown keys cannot be written.
            { "PROP => ID:UID=X", "\r\nERROR\r\n" },
            { "PROP => IPC9:CFG.LFQ=1", "\r\nERROR\r\n" },
            { "PROP => SLOG:ENABLED=STATE,DBEV", "\r\nOK\r\n" },
            { "PROP => SLOG:ENABLED?", "SLOG:ENABLED=STATE,DBEV\r\nOK\r\n" },
            { "PROP => DateTime:NowStr=2024.03.05. 13:30:05", "\r\nOK\r\n" },
            { "PROP => EVP:ASTOP=1", "\r\nOK\r\n" },
            { "PROP => ", "\r\nERROR\r\n" },
            { "HELLO", "\r\nERROR\r\n" },
            { "", "\r\nERROR\r\n" },
        },
        [this](const QString& _r) { return Ask(_r); });
}

TEST_F(TInterpreterReplies, PasswordsGrantLevelsAndGuardChanges)
{
    // Md5Hex yields the upper-case digest the module compares against. The lower-case form of the
    // same digest is refused below, so the comparison is case-sensitive.
    const QString admin = Md5Hex(QStringLiteral("1234"));
    const QString super = Md5Hex(QStringLiteral("8765"));
    const QString fresh = Md5Hex(QStringLiteral("4321"));
    // Reading a password is always refused, and PERM:APC1 and PERM:AP2 are refused while the
    // access level is 0.
    EXPECT_EQ(Ask("PROP => PERM:AP1?"), c_SimError);
    // Without rights no password changes.
    EXPECT_EQ(Ask("PROP => PERM:APC1=" + fresh), c_SimError);
    EXPECT_EQ(Ask("PROP => PERM:AP2=" + admin), c_SimError);
    // The digest of the same text in lower case is another value.
    EXPECT_EQ(Ask("PROP => PERM:AP1=" + admin.toLower()), c_SimError);
    EXPECT_EQ(m_Interpreter.AccessLevel(), 0);
    EXPECT_EQ(Ask("PROP => PERM:AP1=" + admin), "\r\nOK\r\n");
    EXPECT_EQ(m_Interpreter.AccessLevel(), 1);
    // At level 1, changing the level-2 password is refused, and so is a value that is not a
    // digest.
    EXPECT_EQ(Ask("PROP => PERM:APC2=" + fresh), c_SimError);
    EXPECT_EQ(Ask("PROP => PERM:APC1=not-a-digest"), c_SimError);
    EXPECT_EQ(Ask("PROP => PERM:APC1=" + fresh), "\r\nOK\r\n");
    // After APC1 the old digest no longer grants level 1 and the new one does. AP2 then lifts the
    // level to 2, and the stored AP1 digest is the new one.
    EXPECT_EQ(Ask("PROP => PERM:AP1=" + admin), c_SimError);
    EXPECT_EQ(Ask("PROP => PERM:AP1=" + fresh), "\r\nOK\r\n");
    EXPECT_EQ(Ask("PROP => PERM:AP2=" + super), "\r\nOK\r\n");
    EXPECT_EQ(m_Interpreter.AccessLevel(), 2);
    EXPECT_EQ(m_Interpreter.State().PasswordDigest("AP1"), fresh);
    // The end of the remote session takes the rights away.
    EXPECT_EQ(Ask("PROP => REM:STOP=1"), "\r\nOK\r\n");
    EXPECT_EQ(m_Interpreter.AccessLevel(), 0);
}

TEST_F(TInterpreterReplies, RowCountsAndReportingSwitches)
{
    ExpectReplies(
        {
            { "EVSCH::::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=5,__ROWMAX=10\r\nOK\r\n" },
            { "INCF::::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=6,__ROWMAX=30\r\nOK\r\n" },
            { "EVENTS::<evq_uid=Q000000004>::[*]::__ROWCNT?,__ROWMAX?",
                "__ROWCNT=1,__ROWMAX=1000\r\nOK\r\n" },
            { "EVENTS::<evq_uid=NONE>::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=0,__ROWMAX=1000\r\nOK\r\n" },
            { "NOTABLE::::[*]::__ROWCNT?,__ROWMAX?", "\r\nERROR\r\n" },
            { "EVSCH::::[*]::__ROWCNT?", "\r\nERROR\r\n" },
            { "EVSCH::<name>::[*]::__ROWCNT?,__ROWMAX?", "\r\nERROR\r\n" },
            { "TAB => EVQM<00>EVREP_ADD=1", "\r\nOK\r\n" },
            { "TAB => EVENTS<00>EVREP_CHONE=1", "\r\nOK\r\n" },
            { "TAB => EVEXLOG<00>EVREP_DEL=0", "\r\nOK\r\n" },
            { "TAB => EVQM<00>EVREP_ADD=2", "\r\nERROR\r\n" },
            { "TAB => NOTABLE<00>EVREP_ADD=1", "\r\nERROR\r\n" },
        },
        [this](const QString& _r) { return Ask(_r); });
    EXPECT_TRUE(m_Interpreter.ReportingSwitch("EVQM", "EVREP_ADD"));
    EXPECT_TRUE(m_Interpreter.ReportingSwitch("EVENTS", "EVREP_CHONE"));
    EXPECT_FALSE(m_Interpreter.ReportingSwitch("EVEXLOG", "EVREP_DEL"));
}

TEST_F(TInterpreterReplies, PageReadsByIndexAndPosition)
{
    ExpectReplies(
        {
            { "EVSCH::::[+0,2]::{<__INDEXL()?><()?>}",
                "<0><DEFAULT><m1,1><m2,1><m3,1><m4,1>\r\n<1><EMPTY><><><><>\r\n\r\nOK\r\n" },
            { "EVSCH::::[+4,10]::{<__INDEXL()?><()?>}", "<4><ALARM><m1,1><m3,0><m2,1><m4,0>\r\n\r\nOK\r\n" },
            { "EVSCH::::[+5,10]::{<__INDEXL()?><()?>}", "\r\nOK\r\n" },
            { "SRVEV::<etype=TST>::[0,1]::{<__INDEXL()?><()?>}",
                "<3><TST><Test report><5E00000004><1><>\r\n\r\nOK\r\n" },
            { "EVENTS::<evq_uid=Q000000002>::[0,10]::{<__INDEXL()?><()?>}",
                "<1><T000000002><Q000000002><*><R><-><->\r\n\r\nOK\r\n" },
            { "EVEXLOG::::[1,10]::{<__INDEXL()?><()?>}",
                "<1><L000000002><INEVEX><1X00000003><Q000000004><2>\r\n\r\nOK\r\n" },
        },
        [this](const QString& _r) { return Ask(_r); });
}

TEST_F(TInterpreterReplies, LogsAreCountedBackFromTheNewest)
{
    // Queue: five entries Q1..Q5 (indexes 0..4); [-d,-e] goes towards older rows.
    EXPECT_EQ(AskOk("EVQM::::[-1,-1]::{<__INDEXL()?><()?>}").section(u'>', 0, 1), "<4><Q000000005");
    const QStringList page = AskOk("EVQM::::[-2,-2]::{<__INDEXL()?><()?>}").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(page.size(), 2);
    EXPECT_TRUE(page.at(0).startsWith("<3><Q000000004>"));
    EXPECT_TRUE(page.at(1).startsWith("<2><Q000000003>"));
    EXPECT_EQ(AskOk("EVQM::::[-6,-1]::{<__INDEXL()?><()?>}"), "");

    // Debug log: six lines; 5 rows asked as positions 5, 3, 1 with 2 rows each.
    QStringList timestamps;
    // In the six-row debug log (indexes 0..5), [-c,2] starts c rows back from the newest and a
    // positive count goes towards newer rows, clipped at the newest. -5 gives 1 and 2, -3 gives 3
    // and 4, -1 gives only 5, so index 0 is never read. The values collected are these row
    // indexes.
    for (const int c : { 5, 3, 1 }) {
        for (const QString& row : AskOk(QStringLiteral("DEBLOG::::[-%1,2]::{<__INDEXL()?><()?>}").arg(c))
                                      .split("\r\n", Qt::SkipEmptyParts))
            timestamps.append(row.section(u'>', 0, 0).mid(1));
    }
    EXPECT_EQ(timestamps, QStringList({ "1", "2", "3", "4", "5" }));
}

TEST_F(TInterpreterReplies, AddModifyDeleteAndReset)
{
    ExpectReplies(
        {
            { "INEV::ADD::<inid=4><name=Garage alarm><ctype=1><uid=ABCDEF0123>", "\r\nOK\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<__INDEXL()?><()?>}",
                "<6><4><Garage alarm><ABCDEF0123><1>\r\n\r\nOK\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<name=Garage><ctype=3>}", "\r\nOK\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<__INDEXL()?><()?>}",
                "<6><4><Garage><ABCDEF0123><3>\r\n\r\nOK\r\n" },
            // Sent again after a failed write: the same row takes the values.
            { "INEV::ADD::<inid=5><name=Garage again><ctype=1><uid=ABCDEF0123>", "\r\nOK\r\n" },
            { "INEV::::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=7,__ROWMAX=128\r\nOK\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<__INDEXL()?><()?>}",
                "<6><5><Garage again><ABCDEF0123><1>\r\n\r\nOK\r\n" },
            // Errors: unknown column, changed identifier, no such row, a "<" in a value, no identifier.
            { "INEV::ADD::<inid=4><colour=red><uid=ABCDEF0999>", "\r\nERROR\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<uid=NEWUID0001>}", "\r\nERROR\r\n" },
            { "INEV::<uid=MISSING>::[0,1]::{<name=x>}", "\r\nERROR\r\n" },
            { "INEV::ADD::<inid=4><name=a<b><uid=ABCDEF0998>", "\r\nERROR\r\n" },
            { "INEV::ADD::<inid=4><name=No id>", "\r\nERROR\r\n" },
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<DEL>}", "\r\nOK\r\n" },
            // Deleting again succeeds: the row is gone either way.
            { "INEV::<uid=ABCDEF0123>::[0,1]::{<DEL>}", "\r\nOK\r\n" },
            { "INEV::::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=6,__ROWMAX=128\r\nOK\r\n" },
            { "INEVEX::RESET", "\r\nOK\r\n" },
            { "INEVEX::::[*]::__ROWCNT?,__ROWMAX?", "__ROWCNT=0,__ROWMAX=256\r\nOK\r\n" },
            { "CFG::RESET", "\r\nERROR\r\n" },
            { "CFG::<group=TSTR:CFG>::[0,1]::{<TP=12>}", "\r\nOK\r\n" },
            { "PROP => TSTR:CFG.TP?", "TSTR:CFG.TP=12\r\nOK\r\n" },
        },
        [this](const QString& _r) { return Ask(_r); });
}

TEST_F(TInterpreterReplies, TableFullRefusesTheRowAndLogsDropTheOldest)
{
    // EVSCH holds 5 of its 10 rows in the scenario, so five adds fill it and the next add is
    // refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Ask(QStringLiteral("EVSCH::ADD::<name=S%1><pr1=m1,1>").arg(i)), "\r\nOK\r\n");
    EXPECT_EQ(Ask("EVSCH::ADD::<name=ELEVENTH><pr1=m1,1>"), c_SimError);
    // The test report adds to the 1000-row queue log without limit trouble.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(Ask("PROP => EVP:TESTR=1"), "\r\nOK\r\n");
    EXPECT_EQ(AskOk("EVQM::::[*]::__ROWCNT?,__ROWMAX?"), "__ROWCNT=1000,__ROWMAX=1000");
    EXPECT_EQ(AskOk("EVQM::::[0,1]::{<__INDEXL()?><()?>}").section(u'>', 0, 0), "<5");
}

TEST_F(TInterpreterReplies, FaultKeysAnswerError)
{
    TInterpreterFaults faults;
    // A fault key matches a property key or a table name. Only the listed ones answer ERROR and
    // other requests reply as usual.
    faults.ErrorKeys = { "ID:UID", "EVSCH" };
    m_Interpreter.SetFaults(faults);
    EXPECT_EQ(Ask("PROP => ID:UID?"), c_SimError);
    EXPECT_EQ(Ask("EVSCH::::[*]::__ROWCNT?,__ROWMAX?"), c_SimError);
    EXPECT_EQ(Ask("PROP => Version:HW_Description?"), "Version:HW_Description=Veridan IP_PRO*#3\r\nOK\r\n");
}
