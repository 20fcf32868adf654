/*
 * Tests the path between the property record and the module. ParseCfgReply splits a reply into
 * group-qualified key/value pairs. StoreReadReply loads them into the record and refreshes the
 * mirror that serves as the written base. BuildWriteTodo compares the record with that mirror to
 * list the lines to send, or every module property after an import. The tests also cover how a
 * failed read clears the settings flags and rebuilds the record, why one refused value empties the
 * whole to-do, and how values that came in unchanged are checked more loosely than edits. A last
 * test reads the IsVmin31 flag from a stored properties file.
 */
#include "propertiesfixture.h"

#include "common/localizedtexts.h"
#include "model/properties/cfgreply.h"
#include "model/properties/propertycatalogue.h"
#include "model/properties/propertywritetodo.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

class PropertyReadWrite : public ::testing::Test, public PropertiesHarness
{
protected:
    int Status() { return Setting(Settings::ReadWriteOperationStatus).toInt(); }
    // Built from the record, the mirror and the Import setting, the same inputs the write uses.
    TWriteTodo Todo()
    {
        return BuildWriteTodo(
            m_Props.Properties(), m_Props.Mirror(), SettingBool(*m_Settings, Settings::Import));
    }
};

} // namespace

TEST(CfgReply, RowsGiveGroupQualifiedKeysAndTheirValues)
{
    // Each row is "<n><GROUP><{FIELD^value~...}>\r". A field is keyed "GROUP.FIELD", and its value
    // is everything after the first caret, so CRK keeps "a^b". A field with no caret gives
    // nothing, and empty braces give no pairs.
    const QString result = QStringLiteral("<0><IPC1:CFG><{LFQ^7200000~NAME^Main~PORT^~NOCARET~CRK^a^b}>\r"
                                          "<7><GPRS:APN1><{APN^internet}>\r"
                                          "<8><broken>\r"
                                          "<9><SYS:ID><{}>\r");
    const TCfgReply reply = ParseCfgReply(result);
    const std::pair<const char*, const char*> expected[]
        = { { "IPC1:CFG.LFQ", "7200000" }, { "IPC1:CFG.NAME", "Main" }, { "IPC1:CFG.PORT", "" },
              { "IPC1:CFG.CRK", "a^b" }, { "GPRS:APN1.APN", "internet" } };
    ASSERT_EQ(reply.Values.size(), std::size(expected));
    for (size_t i = 0; i < reply.Values.size(); ++i) {
        EXPECT_EQ(reply.Values[i].Key, QLatin1String(expected[i].first));
        EXPECT_EQ(reply.Values[i].Value, QLatin1String(expected[i].second));
    }
    // The row without braces is reported in MalformedRows and yields no values.
    EXPECT_EQ(reply.MalformedRows, QStringList { QStringLiteral("<8<broken") });
    EXPECT_TRUE(ParseCfgReply(QString()).Values.empty());
}

TEST_F(PropertyReadWrite, StoredReadFillsFieldsLeavesLockedOnesAndRefreshesTheBase)
{
    // IPC2:CFG.PORT is locked through its tag alone; its default of 3333 must survive the read.
    m_Props.Properties().FieldByName(QStringLiteral("IPC2:CFG.PORT"))->SetTag(c_MarkLocked);
    SetSetting(*m_Settings, Settings::ReadWriteOperationStatus, 2);
    // Status 2 before a read must become 3 after a successful store. The unknown group is skipped
    // without failing the read.
    const QString result = QStringLiteral("<0><IPC1:CFG><{LFQ^7200000~NAME^Main~PORT^~CRK^}>\r"
                                          "<1><IPC2:CFG><{PORT^4000~DID^4096~UC^12ABCD}>\r"
                                          "<2><GPRS:APN1><{PIN^~APN^internet}>\r"
                                          "<3><UNKNOWN:GRP><{A^1}>\r");
    ASSERT_TRUE(m_Props.StoreReadReply(result));

    // 7200000 ms shows as display 2.0 with unit 4. DID 4096 shows as hex "1000". UC "12ABCD" puts
    // its prefix "12" in DISPLAY1.
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ")), 7200000);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.DISPLAY")), 2.0);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.LFQ.ME")), 4);
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("Main"));
    EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.PORT")), QVariant()) << "an empty integer stays empty, not 0";
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.PORT")), 3333) << "a locked property keeps its value";
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.DID.HEX")), QStringLiteral("1000"));
    EXPECT_EQ(Value(QStringLiteral("IPC2:CFG.UC.DISPLAY1")), QStringLiteral("12"));
    EXPECT_EQ(Value(QStringLiteral("GPRS:APN1.APN")), QStringLiteral("internet"));
    EXPECT_EQ(Status(), 3);
    EXPECT_EQ(m_ReadsStored, 1);
    EXPECT_FALSE(m_Props.OnReadWriteData());
    EXPECT_EQ(m_Props.Mirror().FieldValue(QStringLiteral("IPC1:CFG.NAME")), QStringLiteral("Main"));
    EXPECT_EQ(m_Props.Mirror().FieldValue(QStringLiteral("IPC1:CFG.PORT")), QVariant());
    EXPECT_EQ(Todo().Todo, QString()) << "what was read is not written back";
}

TEST_F(PropertyReadWrite, ValueTheRecordCannotTakeFailsTheReadAndResetsEverything)
{
    // PORT "80a" cannot be an integer. The second reply fails on a PIN value in a later row, after
    // NAME was already stored.
    const char* replies[] = { "<0><IPC1:CFG><{NAME^Main~PORT^80a}>\r",
        "<0><IPC1:CFG><{NAME^Main}>\r<1><GPRS:APN2><{PIN^XYZ}>\r" };
    for (const char* reply : replies) {
        m_Resets.clear();
        m_Messages.clear();
        // The flags are raised first, so that the reset they must undergo can be seen.
        for (const QString& flag : { Settings::Import, Settings::OnFactoryReset, Settings::EventsFollow })
            SetSetting(*m_Settings, flag, true);
        SetSetting(*m_Settings, Settings::ReadWriteOperationStatus, 2);
        EXPECT_FALSE(m_Props.StoreReadReply(QLatin1String(reply))) << reply;
        EXPECT_EQ(Status(), 0);
        for (const QString& flag : { Settings::Import, Settings::OnFactoryReset, Settings::EventsFollow })
            EXPECT_EQ(Setting(flag), false) << flag.toStdString();
        // Exactly one reset, with followed events on, and one error message. The record is
        // rebuilt, so NAME is empty again.
        EXPECT_EQ(m_Resets, std::vector<bool> { true });
        ASSERT_EQ(m_Messages.size(), 1u);
        EXPECT_EQ(m_Messages[0], std::make_pair(mtError, Tr(Texts::SelectFailure)));
        EXPECT_EQ(Value(QStringLiteral("IPC1:CFG.NAME")), QVariant()) << "nothing of the failed read stays";
        EXPECT_EQ(m_ReadsStored, 0);
    }
}

TEST_F(PropertyReadWrite, WriteToDoHoldsChangedModulePropertiesOrAllAfterAnImport)
{
    EXPECT_EQ(Todo().Todo, QString());
    EXPECT_FALSE(Todo().Refusal.has_value());

    // Set bypasses SetPropertyValue, so these values reach the record unchecked.
    Set(QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("Backup"));
    Set(QStringLiteral("IPC1:CFG.PORT"), 4000);
    // 2.0 times the period's current rate of 60000 writes 120000 to LFQ, and the line names LFQ
    // rather than the display field.
    Set(QStringLiteral("IPC1:CFG.LFQ.DISPLAY"), 2.0); // derived; its module property LFQ changes
    Set(QStringLiteral("IPC3:CFG.PORT"), 5000);
    m_Props.Properties().FieldByName(QStringLiteral("IPC3:CFG.PORT"))->SetTag(c_MarkLocked);
    // Lines follow field order, not the order of edits: NAME was set first but comes last. IPC3
    // PORT, locked after its edit, is left out.
    EXPECT_EQ(Todo().Todo, QStringLiteral("IPC1:CFG.PORT=4000\rIPC1:CFG.LFQ=120000\rIPC1:CFG.NAME=Backup"));

    m_Props.InitModulePropertiesMirror();
    EXPECT_EQ(Todo().Todo, QString()) << "a refreshed base sends nothing twice";

    SetSetting(*m_Settings, Settings::Import, true);
    const TWriteTodo all = Todo();
    const QStringList lines = all.Todo.split(u'\r');
    // Unset properties go as "KEY=" with an empty value. Keys matches the lines one to one.
    EXPECT_EQ(lines.size(), 97) << "every module property but the locked one";
    EXPECT_EQ(lines.first(), QStringLiteral("IPC1:CFG.IP="));
    EXPECT_TRUE(lines.contains(QStringLiteral("GPRS:APN1.PIN=")));
    EXPECT_TRUE(lines.contains(QStringLiteral("SYS:DATE.TZI=20")));
    EXPECT_FALSE(lines.contains(QStringLiteral("IPC3:CFG.PORT=5000")));
    EXPECT_EQ(all.Keys.size(), lines.size());
}

TEST_F(PropertyReadWrite, RefusedValueEmptiesTheWholeToDo)
{
    struct TCase
    {
        const char* Key;
        QVariant Value;
        const char* Refused; // key named, or nullptr when the value may go
    };
    // Each refused case writes a value straight into the record. The check only happens when the
    // to-do is built, not in Set.
    const TCase cases[] = {
        { "IPC1:CFG.NAME", QStringLiteral("a,b"), "IPC1:CFG.NAME" },
        { "IPC2:CFG.CRK", QString(20, u'k'), "IPC2:CFG.CRK" },
        { "NTP:CFG.H1", QStringLiteral("pool\r\nPROP => REM:FRESET=1"), "NTP:CFG.H1" },
        { "GPRS:APN1.PW", QStringLiteral("pw") + QChar(6), "GPRS:APN1.PW" },
        { "IPC1:CFG.PORT", 70000, "IPC1:CFG.PORT" },
        { "IPC4:CFG.LFQ", 7200000, "IPC4:CFG.LFQ" }, // above the bound of "QOR" with the life signal on
        { "IPC4:CFG.FORCE", 0, nullptr }, // the same period with the life signal off
    };
    for (const TCase& c : cases) {
        // Each refused case starts from a clean base; the last one keeps the period changed.
        if (c.Refused)
            m_Props.InitModulePropertiesMirror();
        Set(QLatin1String(c.Key), c.Value);
        const TWriteTodo todo = Todo();
        if (!c.Refused) {
            EXPECT_FALSE(todo.Refusal.has_value())
                << c.Key << ": " << todo.Refusal.value_or(QString()).toStdString();
            EXPECT_EQ(todo.Todo, QStringLiteral("IPC4:CFG.LFQ=7200000\rIPC4:CFG.FORCE=0"));
            continue;
        }
        ASSERT_TRUE(todo.Refusal.has_value()) << c.Key;
        EXPECT_TRUE(todo.Refusal->startsWith(QLatin1String(c.Refused) + QStringLiteral(": ")))
            << todo.Refusal->toStdString();
        EXPECT_EQ(todo.Todo, QString()) << c.Key;
        EXPECT_TRUE(todo.Keys.isEmpty()) << c.Key;
    }
}

TEST_F(PropertyReadWrite, AValueThatCameInUnchangedMeetsOnlyTheCharactersAndTheWidth)
{
    // The default record: receiver 4 speaks "QOR" with its life signal on, as the simulator's does.
    struct TCase
    {
        const char* Key;
        QString Value;
        bool Unchanged; // may go back as the module gave it
        bool Edited; // may go as the user's entry
    };
    // Unchanged values pass even outside the editor rules (below or above the life-signal bound, a
    // port over 65535, a 20-character link key), but fail as edits. Command characters, an
    // over-wide value and a non-integer for an integer field fail either way.
    const TCase cases[] = {
        { "IPC4:CFG.LFQ", QStringLiteral("1500"), true, false }, // below the life-signal bound
        { "IPC3:CFG.LFQ", QStringLiteral("7200000"), true, false }, // above it
        { "TSTR:CFG.TP", QStringLiteral("500"), true, false },
        { "IPC1:CFG.PORT", QStringLiteral("70000"), true, false },
        { "IPC2:CFG.CRK", QString(20, u'k'), true, false },
        { "IPC1:CFG.NAME", QStringLiteral("Main"), true, true },
        { "IPC1:CFG.NAME", QStringLiteral("a,b"), false, false },
        { "NTP:CFG.H1", QStringLiteral("pool\rPROP => REM:FRESET=1"), false, false },
        { "IPC1:CFG.NAME", QString(36, u'n'), false, false }, // wider than the field
        { "IPC1:CFG.PORT", QStringLiteral("12a"), false, false },
    };
    for (const TCase& c : cases) {
        const QString key = QLatin1String(c.Key);
        // The last argument tells whether the value counts as edited.
        EXPECT_EQ(!CheckValueToWrite(m_Props.Properties(), key, c.Value, false).has_value(), c.Unchanged)
            << c.Key << " " << c.Value.toStdString();
        EXPECT_EQ(!CheckValueToWrite(m_Props.Properties(), key, c.Value, true).has_value(), c.Edited)
            << c.Key << " " << c.Value.toStdString();
    }
}

TEST_F(PropertyReadWrite, ModuleValuesOutsideTheEditorsGoBackAndEditsMeetTheRules)
{
    SetSetting(*m_Settings, Settings::ReadWriteOperationStatus, 2);
    // 1500 ms is not whole in seconds, so it shows with unit 1, a unit the editor's list lacks.
    ASSERT_TRUE(m_Props.StoreReadReply(QStringLiteral("<0><IPC4:CFG><{LFQ^1500~NAME^Backup B}>\r"
                                                      "<1><TSTR:CFG><{TP^500}>\r")));
    EXPECT_TRUE(m_Props.HoldsConfiguration());
    EXPECT_EQ(Value(QStringLiteral("IPC4:CFG.LFQ.ME")), 1) << "milliseconds, a unit the list lacks";

    // Handed back as read (a printed read fed to a write): accepted, nothing corrected or edited.
    for (const auto& [key, text] : { std::pair { "IPC4:CFG.LFQ", "1500" }, { "IPC4:CFG.LFQ.DISPLAY", "1500" },
             { "IPC4:CFG.LFQ.ME", "1" }, { "TSTR:CFG.TP", "500" } })
        EXPECT_EQ(m_Props.SetPropertyValue(QLatin1String(key), QLatin1String(text)), std::nullopt) << key;
    EXPECT_EQ(Value(QStringLiteral("IPC4:CFG.LFQ")), 1500);
    EXPECT_TRUE(m_Props.EditedKeys().isEmpty()) << m_Props.EditedKeys().join(u' ').toStdString();
    EXPECT_EQ(Todo().Todo, QString());
    // The command characters count whatever the value's origin.
    EXPECT_TRUE(
        m_Props.SetPropertyValue(QStringLiteral("IPC4:CFG.NAME"), QStringLiteral("Backup B'")).has_value());

    // After an import everything goes back, the module's own values as they are.
    SetSetting(*m_Settings, Settings::Import, true);
    // With Import set, the module's own out-of-rule values go back as they were read.
    TWriteTodo todo = m_Props.WriteTodo();
    ASSERT_FALSE(todo.Refusal.has_value()) << todo.Refusal->toStdString();
    EXPECT_TRUE(todo.Todo.split(u'\r').contains(QStringLiteral("IPC4:CFG.LFQ=1500")));
    EXPECT_TRUE(todo.Todo.split(u'\r').contains(QStringLiteral("TSTR:CFG.TP=500")));

    // Edited, the same fields meet the rules: the period is brought to its bound, the test
    // period refused; the edit is known as such.
    EXPECT_TRUE(
        m_Props.SetPropertyValue(QStringLiteral("IPC4:CFG.LFQ.DISPLAY"), QStringLiteral("1600")).has_value());
    EXPECT_EQ(Value(QStringLiteral("IPC4:CFG.LFQ")), 30000);
    EXPECT_TRUE(m_Props.SetPropertyValue(QStringLiteral("TSTR:CFG.TP"), QStringLiteral("501")).has_value());
    EXPECT_EQ(m_Props.EditedKeys(), QStringList { QStringLiteral("IPC4:CFG.LFQ") });
    EXPECT_TRUE(m_Props.IsEdited(QStringLiteral("IPC4:CFG.LFQ.DISPLAY")));
    todo = m_Props.WriteTodo();
    EXPECT_FALSE(todo.Refusal.has_value());
    EXPECT_TRUE(todo.Todo.split(u'\r').contains(QStringLiteral("IPC4:CFG.LFQ=30000")));
    // A refreshed base (a successful write) leaves no edit behind.
    m_Props.InitModulePropertiesMirror();
    EXPECT_FALSE(m_Props.HasEdits());
}

TEST_F(PropertyReadWrite, WriteWithoutRecordEndsTheOperation)
{
    // Closing the record makes the write return the missing-record text and set status to 0.
    m_Props.Properties().Close();
    SetSetting(*m_Settings, Settings::ReadWriteOperationStatus, 5);
    EXPECT_EQ(m_Props.WriteModuleProperties(), Tr(Texts::PropertyRecordMissing));
    EXPECT_EQ(Status(), 0);
}

TEST_F(PropertyReadWrite, Vmin31OfAStoredPropertiesFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A header row of tab-separated keys is followed by one row of values. Only a VMIN31 column
    // holding 1 gives true. No such column, non-text content and a missing file all give false.
    const std::pair<const char*, bool> files[] = {
        { "\xEF\xBB\xBFIPC1:CFG.NAME\tSVER:INFO.VMIN31\r\nMain\t1\r\n", true },
        { "\xEF\xBB\xBFIPC1:CFG.NAME\tSVER:INFO.VMIN31\r\nMain\t0\r\n", false },
        { "\xEF\xBB\xBFIPC1:CFG.NAME\r\nMain\r\n", false },
        { "\xFF\xFE not text", false },
    };
    int n = 0;
    for (const auto& [content, expected] : files) {
        const QString name = dir.filePath(QStringLiteral("p%1.mem").arg(n++));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        EXPECT_EQ(IsVmin31(name), expected) << content;
    }
    EXPECT_FALSE(IsVmin31(dir.filePath(QStringLiteral("missing.mem"))));
}
