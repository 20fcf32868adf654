/*
 * Drives the simulated module through the fixture's Ask and AskOk helpers: module actions that
 * span several requests (status reports in one or two parts, locks against configuration changes
 * and factory reset, restart scheduling, block-wise firmware upload, paged configuration reads)
 * and the save and load round trip of the module state. The helpers rebuild requests and parse
 * replies the way the tests' comments say the tool does, so each test checks both the reply text
 * and the state changes behind it. AskOk returns the reply without its trailing "\r\nOK\r\n",
 * while Ask returns it whole, so a refusal can be compared against c_SimError.
 */
#include "simfixture.h"

#include "common/crc.h"

#include <QTemporaryDir>

namespace {
using TModuleActions = TSimFixture;

// The status report as the tool joins it: the first part up to "<cntd.>",
// then the second part without "REM:STS2=".
QStringList StatusValues(const QString& _joined)
{
    // Removes every '>' and splits at '<'. The first piece, the "REM:STS1=" prefix, is dropped.
    // For example "REM:STS1=<3><2>" becomes "REM:STS1=<3<2" and then ["3", "2"], so a value that
    // itself holds an angle bracket would be split wrongly.
    QString text = _joined;
    text.remove(u'>');
    QStringList parts = text.split(u'<');
    parts.removeFirst();
    return parts;
}

// One FLASH:WR line as the tool builds it.
QString FlashLine(const QString& _image, int _offset, int _length)
{
    // The offset counts hex characters, so the address is offset / 2 bytes, written as eight
    // upper-case hex digits. For example an offset of 256 gives "00000080". The last field is the
    // block's checksum as four hex digits. mid() clamps at the image end, so the final block may
    // be shorter than asked.
    const QString block = _image.mid(_offset, _length);
    return QStringLiteral("PROP => FLASH:WR=%1|%2|%3")
        .arg(QStringLiteral("%1").arg(_offset / 2, 8, 16, QLatin1Char('0')).toUpper(), block,
            QStringLiteral("%1").arg(Crc16XmodemOfText(block, true), 4, 16, QLatin1Char('0')).toUpper());
}

QString TestImage(int _characters)
{
    // Appends hex byte pairs from (i * 37 + 11) % 256, so i = 0 gives "0B" and i = 1 gives "30".
    // left() trims the text to the exact length asked for.
    QString image;
    for (int i = 0; image.size() < _characters; ++i)
        image += QStringLiteral("%1").arg((i * 37 + 11) % 256, 2, 16, QLatin1Char('0')).toUpper();
    return image.left(_characters);
}
} // namespace

TEST_F(TModuleActions, StatusReportWholeOrInTwoParts)
{
    // The whole report carries 45 values in the order of TModuleState::StatusKeys(), so a key's
    // position there indexes into the values.
    const QString whole = AskOk("PROP => REM:STS1?");
    EXPECT_TRUE(whole.startsWith("REM:STS1=<3><2><86210>"));
    EXPECT_FALSE(whole.contains("<cntd.>"));
    const QStringList values = StatusValues(whole);
    ASSERT_EQ(values.size(), 45);
    EXPECT_EQ(values.at(TModuleState::StatusKeys().indexOf("TID")), "VD3A5C0017E2");
    EXPECT_EQ(values.at(44), "1");

    TInterpreterFaults faults;
    faults.SplitStatus = true;
    m_Interpreter.SetFaults(faults);
    const QString first = AskOk("PROP => REM:STS1?");
    ASSERT_TRUE(first.endsWith("<cntd.>"));
    const QString second = AskOk("PROP => REM:STS2?");
    ASSERT_TRUE(second.startsWith("REM:STS2="));
    // The second part's nine-character "REM:STS2=" prefix is skipped and the "<cntd.>" marker is
    // cut off the first part, so the joined text must give the same 45 values as the single reply.
    EXPECT_EQ(StatusValues(first.left(first.indexOf("<cntd.>")) + second.mid(9)), values);
}

TEST_F(TModuleActions, FixedConfigurationLocksPropertiesAndFactoryReset)
{
    EXPECT_EQ(AskOk("PROP => MARVIK:FCFF?"), "MARVIK:FCFF=0");
    EXPECT_EQ(Ask("PROP => REM:FRESET=2"), c_SimError);

    // Once a fixed configuration is set, its keys refuse writes both as properties and through a
    // CFG row write. Keys outside it, such as IPC1:CFG.PORT, stay writable.
    m_Interpreter.State().SetFixedConfiguration(
        { { "IPC1:CFG.LFQ", "120000" }, { "REM:IPR1.IP", "rp.provider.example" } });
    EXPECT_EQ(AskOk("PROP => MARVIK:FCFF?"), "MARVIK:FCFF=1");
    // The tool drops the key, "=" and six characters, then splits at "$".
    const QString fcfg = AskOk("PROP => MARVIK:FCFG?");
    const QStringList items = fcfg.mid(QStringLiteral("MARVIK:FCFG=").size() + 6).split(u'$');
    // The trailing empty item comes from a '$' after the last pair.
    EXPECT_EQ(items, QStringList({ "IPC1:CFG.LFQ=120000", "REM:IPR1.IP=rp.provider.example", "" }));
    EXPECT_EQ(AskOk("PROP => IPC1:CFG.LFQ?"), "IPC1:CFG.LFQ=120000");
    EXPECT_EQ(Ask("PROP => IPC1:CFG.LFQ=60000"), c_SimError);
    EXPECT_EQ(Ask("CFG::<group=IPC1:CFG>::[0,1]::{<LFQ=60000>}"), c_SimError);
    EXPECT_EQ(Ask("PROP => IPC1:CFG.PORT=4000"), "\r\nOK\r\n");

    // Locked: no factory reset, nothing changes, no restart.
    EXPECT_EQ(Ask("PROP => REM:FRESET=1"), c_SimError);
    EXPECT_EQ(AskOk("PROP => IPC1:CFG.PORT?"), "IPC1:CFG.PORT=4000");
    EXPECT_TRUE(m_RestartDelays.isEmpty());

    // With the fixed configuration cleared, DEV:UCFG.LOCK=1 alone still blocks the factory reset.
    // Only after it is set back to 0 does the reset go through.
    m_Interpreter.State().SetFixedConfiguration({});
    EXPECT_EQ(Ask("PROP => DEV:UCFG.LOCK=1"), "\r\nOK\r\n");
    EXPECT_EQ(Ask("PROP => REM:FRESET=1"), c_SimError);
    EXPECT_EQ(Ask("PROP => DEV:UCFG.LOCK=0"), "\r\nOK\r\n");

    EXPECT_EQ(Ask("PROP => REM:FRESET=1"), "\r\nOK\r\n");
    // A successful reset records one restart with a 5000 delay and brings port and LFQ back to
    // their factory values, where the port reads 3333 rather than the scenario's value.
    EXPECT_EQ(m_RestartDelays, QList<int>({ 5000 }));
    EXPECT_EQ(AskOk("PROP => IPC1:CFG.PORT?"), "IPC1:CFG.PORT=3333");
    EXPECT_EQ(AskOk("PROP => IPC1:CFG.LFQ?"), "IPC1:CFG.LFQ=60000");
    // Hardware facts stay; the configuration tables are empty; the logs stay.
    EXPECT_EQ(AskOk("PROP => DEV:UCFG.MAC?"), "DEV:UCFG.MAC=00:1E:C0:4A:7B:21");
    EXPECT_EQ(AskOk("INEV::::[*]::__ROWCNT?,__ROWMAX?"), "__ROWCNT=0,__ROWMAX=128");
    EXPECT_EQ(AskOk("EVQM::::[*]::__ROWCNT?,__ROWMAX?"), "__ROWCNT=5,__ROWMAX=1000");
}

TEST_F(TModuleActions, RestartCommandSchedulesTheRestartAndEndsTheSession)
{
    // Writes an access password digest first. The SRTime write below is accepted once that has
    // been done.
    ASSERT_EQ(Ask("PROP => PERM:AP1=81DC9BDB52D04DC20036DBD8313ED055"), "\r\nOK\r\n");
    EXPECT_EQ(Ask("PROP => IPState:SRTime=86395"), "\r\nOK\r\n");
    // Writing SRTime records a restart delay of 5000, not the value written. A value that is not a
    // number is refused.
    EXPECT_EQ(m_RestartDelays, QList<int>({ 5000 }));
    EXPECT_EQ(Ask("PROP => IPState:SRTime=soon"), c_SimError);
    // Restart() drops the access level to 0, and the module writes a start line to the newest
    // debug log row.
    m_Interpreter.Restart();
    EXPECT_EQ(m_Interpreter.AccessLevel(), 0);
    const QString newest = AskOk("DEBLOG::::[-1,1]::{<__INDEXL()?><()?>}");
    EXPECT_TRUE(newest.contains("<2024.03.05 14:00:00><Module started>")) << newest.toStdString();
}

TEST_F(TModuleActions, FirmwareUploadAsTheToolSendsIt)
{
    // 3000 characters in direct IP mode: eleven blocks of 256 and one of 184.
    const QString image = TestImage(3000);
    // Refuses one block, so the loop's rewind logic is exercised once.
    TInterpreterFaults faults;
    faults.RefuseFirmwareBlock = 5;
    m_Interpreter.SetFaults(faults);
    int offset = 0;
    int refusals = 0;
    // Blocks go in sequence, 256 characters at a time. 3000 characters make eleven full blocks
    // (2816) and a last block of 184.
    while (offset < image.size()) {
        const QString reply = Ask(FlashLine(image, offset, 256));
        if (reply == c_SimError) {
            ++refusals;
            // The tool goes back to the start of the 8192-character page.
            offset = offset > 0 ? ((offset - 1) / 8192) * 8192 : 0;
            continue;
        }
        ASSERT_EQ(reply, "\r\nOK\r\n");
        offset += 256;
    }
    EXPECT_EQ(refusals, 1);
    // 3000 hex characters are 1500 bytes, so FWSIZ must equal the byte count. One byte less is
    // refused.
    EXPECT_EQ(Ask("PROP => FLASH:FWSIZ=1499"), c_SimError);
    EXPECT_EQ(Ask("PROP => FLASH:FWSIZ=1500"), "\r\nOK\r\n");
    const uint16_t crc = Crc16Xmodem(QByteArray::fromHex(image.toLatin1()));
    EXPECT_EQ(Ask(QStringLiteral("PROP => FLASH:FWCRC=%1").arg(crc + 1)), c_SimError);
    // The wrong checksum schedules no restart. Only the matching checksum of the image bytes,
    // given after the size, triggers exactly one.
    EXPECT_TRUE(m_RestartDelays.isEmpty());
    EXPECT_EQ(Ask(QStringLiteral("PROP => FLASH:FWCRC=%1").arg(crc)), "\r\nOK\r\n");
    EXPECT_EQ(m_RestartDelays.size(), 1);
}

TEST_F(TModuleActions, FirmwareBlocksWithBadChecksumOrGapAreRefused)
{
    const QString image = TestImage(512);
    QString badChecksum = FlashLine(image, 0, 256);
    badChecksum.replace(badChecksum.size() - 4, 4, QStringLiteral("0000"));
    EXPECT_EQ(Ask(badChecksum), c_SimError);
    // The block at 256 is refused while nothing is yet written at 0, so blocks must arrive without
    // a gap. "ABC" is an odd-length block and is refused as well.
    EXPECT_EQ(Ask(FlashLine(image, 256, 256)), c_SimError);
    EXPECT_EQ(Ask("PROP => FLASH:WR=00000000|ABC|0000"), c_SimError);
    EXPECT_EQ(Ask(FlashLine(image, 0, 256)), "\r\nOK\r\n");
    // The checksum needs the size first.
    EXPECT_EQ(Ask(QStringLiteral("PROP => FLASH:FWCRC=%1")
                      .arg(Crc16Xmodem(QByteArray::fromHex(image.left(256).toLatin1())))),
        c_SimError);
}

TEST_F(TModuleActions, ConfigurationPagesParseAsTheToolReadsThem)
{
    // Page by page as the tool reads CFG in direct IP mode.
    const int count = AskOk("CFG::::[*]::__ROWCNT?,__ROWMAX?").section(u',', 0, 0).section(u'=', 1).toInt();
    ASSERT_GT(count, 20);
    QString result;
    int start = 0;
    int received = 0;
    while (received < count) {
        const QString page
            = AskOk(QStringLiteral("CFG::::[+%1,5]::{<__INDEXL()?><()?>}").arg(start)).remove(u'\n');
        // After the '\n' characters are removed, a page of k rows splits at '\r' into k rows plus
        // one trailing empty piece, hence the size - 1 below.
        const QStringList rows = page.split(u'\r');
        ASSERT_GT(rows.size(), 1);
        received += int(rows.size()) - 1;
        // The next start is the index of the last row plus one, read from its "<index>" field
        // rather than counted. This way gaps in the indexes do not cause rows to be read twice.
        start = rows.at(rows.size() - 2).section(u'>', 0, 0).mid(1).toInt() + 1;
        result += page;
    }
    QMap<QString, QString> fields;
    QStringList rows = result.remove(u'>').split(u'\r');
    rows.removeLast();
    for (const QString& row : rows) {
        // With '>' removed, a row "<i<group<{...}" splits into index, group and the pair block.
        // The block's first and last characters are dropped, and then its pairs, separated by '~',
        // each split at their first '^' into key and value.
        const QStringList parts = row.mid(1).split(u'<');
        ASSERT_EQ(parts.size(), 3) << row.toStdString();
        const QString pairs = parts.at(2).mid(1, parts.at(2).size() - 2);
        for (const QString& pair : pairs.split(u'~')) {
            const qsizetype caret = pair.indexOf(u'^');
            ASSERT_GT(caret, 0) << pair.toStdString();
            fields.insert(parts.at(1) + u'.' + pair.left(caret), pair.mid(caret + 1));
        }
    }
    EXPECT_EQ(fields.value("IPC1:CFG.LFQ"), "60000");
    EXPECT_EQ(fields.value("IPC2:CFG.PROTO"), "SIA IP");
    EXPECT_EQ(fields.value("SYS:DATE.DLSUM"), "3;5;1;120;60");
    EXPECT_EQ(fields.value("NTP:CFG.H1"), "pool.ntp.org");
    EXPECT_TRUE(fields.contains("IPC4:CFG.NAME"));
}

TEST_F(TModuleActions, SavedStateLoadsBackTheSame)
{
    // Changes a property, deletes a row, adds a CFG group and sets a fixed configuration, so the
    // saved file has to carry each kind of change.
    ASSERT_EQ(Ask("PROP => IPC3:CFG.NAME=Renamed"), "\r\nOK\r\n");
    ASSERT_EQ(Ask("INEV::<uid=1E00000001>::[0,1]::{<DEL>}"), "\r\nOK\r\n");
    ASSERT_EQ(Ask("CFG::ADD::<group=XTRA:CFG><K1=v1><K2=>"), "\r\nOK\r\n");
    m_Interpreter.State().SetFixedConfiguration({ { "TSTR:CFG.TP", "6" } });
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    QString error;
    ASSERT_TRUE(m_Interpreter.State().SaveFile(path, &error)) << error.toStdString();
    TModuleState loaded;
    ASSERT_TRUE(loaded.LoadFile(path, &error)) << error.toStdString();
    EXPECT_EQ(loaded.ToJson(), m_Interpreter.State().ToJson());

    // The loaded module answers like the saved one, gaps in the indexes included.
    TModuleInterpreter again(loaded);
    for (const char* request : { "INEV::::[+0,10]::{<__INDEXL()?><()?>}", "PROP => XTRA:CFG.K1?",
             "PROP => MARVIK:FCFG?", "PROP => IPC3:CFG.NAME?" })
        EXPECT_EQ(again.Handle(QString::fromLatin1(request) + "\r\n"),
            m_Interpreter.Handle(QString::fromLatin1(request) + "\r\n"))
            << request;
    // An add on the loaded state gets index 6, the same index an add takes on the untouched
    // scenario, even though one row has been deleted in between.
    EXPECT_EQ(
        again.Handle("INEV::ADD::<inid=1><name=n><ctype=1><uid=NEWROW0001>\r\n"), TModuleInterpreter::Ok());
    EXPECT_EQ(
        QString::fromUtf8(again.Handle("INEV::<uid=NEWROW0001>::[0,1]::{<__INDEXL()?><()?>}\r\n")).left(3),
        "<6>");
}

TEST(TModuleStateLoad, RefusesBrokenScenarios)
{
    // Each scenario must fail to load with a non-empty error: a top-level array, an unknown table,
    // an unknown column, a repeated __index, a malformed passwords entry, an unknown fixed key, or
    // a CFG pair without a value.
    const char* broken[] = {
        "[]",
        R"({"tables": {"NOPE": []}})",
        R"({"tables": {"INEV": [{"colour": "red"}]}})",
        R"({"tables": {"INEV": [{"__index": 1, "uid": "A"}, {"__index": 1, "uid": "B"}]}})",
        R"({"passwords": {"AP1": "1234"}})",
        R"({"fixedConfiguration": [["NOPE:CFG.X", "1"]]})",
        R"({"tables": {"CFG": [{"group": "A:B", "pairs": [["K"]]}]}})",
    };
    for (const char* json : broken) {
        TModuleState state;
        QString error;
        EXPECT_FALSE(state.LoadJson(QByteArray(json), &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}
