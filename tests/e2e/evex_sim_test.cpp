// Event and operation edits made through the event data modules, as the window's dialogs make them,
// written by the configuration driver to the simulated module over UDP: what the module saves is what
// was edited.
#include "cli/cliconfiguration.h"
#include "cli/clisession.h"
#include "cli/clisettings.h"
#include "cli/clitables.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "model/events/evexcommand.h"
#include "model/events/evextable.h"
#include "model/tables/recordstatus.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/spawnedsim.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Edits the event tables through the same data-module calls the dialogs use, then writes them to a
// simulator over UDP with the configuration driver rather than the tool's command line. SetUp
// starts the simulator with a state file, opens a session with the password's MD5 and waits for
// it, then builds the configuration driver on that session. Run drives a read or a write and waits
// for its callback. The main test reads, adds an input event with two operations, renames a tamper
// event, deletes a service event and writes. It then compares the state the simulator saves on
// stop with the tables taken just before the write. A second test checks the tool's read --table
// against a full read.
constexpr int c_WaitMs = 60000;

// Each table's rows as sorted compact JSON texts, the module's own row index left out.
QMap<QString, QStringList> RowsInAnyOrder(const QJsonObject& _tables)
{
    // Only the names given by ModuleTableNames are compared. Rows may be a bare array or an object
    // with "rows", and an absent table compares as an empty list.
    QMap<QString, QStringList> rows;
    for (const QString& name : TConfigurationTables::ModuleTableNames()) {
        const QJsonValue value = _tables.value(name);
        QStringList texts;
        for (const QJsonValue& row :
            value.isArray() ? value.toArray() : value.toObject().value("rows").toArray()) {
            QJsonObject object = row.toObject();
            object.remove("__index");
            texts.append(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
        }
        texts.sort();
        rows.insert(name, texts);
    }
    return rows;
}

// Gives an empty object if the file cannot be opened or parsed, so the comparison fails instead of
// the test crashing.
QJsonObject SavedTables(const QString& _path)
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object().value("tables").toObject();
}

class EvexSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TLocalizer::Instance().Reset();
        QString error;
        ASSERT_TRUE(m_Sim.Start(QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"),
            QStringList { "--port", "0", "--save-state", m_State }, c_WaitMs, &error))
            << error.toStdString();
        // UDP to the loopback address, on the port the simulator reported.
        TCliOptions options;
        options.Mode = cmUDP;
        options.Address = QStringLiteral("127.0.0.1");
        options.Port = m_Sim.Port();
        options.TimeoutSeconds = 20;
        // The same settings object goes to the session, and its paths go to the configuration
        // driver.
        const std::shared_ptr<TSettingsModule> settings = LoadCliSettings(TSettingsPaths(), QString());
        m_Session = std::make_unique<TCliSession>(options, TConnectorFactory(), settings);
        std::optional<TCliExitCode> opened;
        // Open takes the password as its MD5 hex text. The callback only records the code, and
        // qWaitFor runs the event loop until it arrives or c_WaitMs passes.
        m_Session->Open(
            Md5Hex(QStringLiteral("1234")), [&](TCliExitCode _code, const QString&) { opened = _code; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return opened.has_value(); }, c_WaitMs));
        ASSERT_EQ(*opened, ecSuccess);
        // The configuration driver is built only after the session opened with ecSuccess, and it
        // uses that session, which is why TearDown frees it first.
        m_Configuration = std::make_unique<TCliConfiguration>(*m_Session, settings->Paths());
    }
    void TearDown() override
    {
        // The driver is released before the session it uses, and the session is closed and waited
        // for before it is freed. The test calls TearDown itself before stopping the simulator; on
        // the framework's later call both pointers are already null, so nothing is done twice.
        m_Configuration.reset();
        if (m_Session) {
            bool closed = false;
            m_Session->Close([&] { closed = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return closed; }, c_WaitMs));
            m_Session.reset();
        }
    }

    // Runs the driver's read or write to its end.
    TCliExitCode Run(bool _write)
    {
        // If the callback does not arrive within c_WaitMs, ecFailure is returned and m_Error keeps
        // its earlier text.
        std::optional<TCliExitCode> code;
        auto done = [&](TCliExitCode _code, const QString& _error) {
            m_Error = _error;
            code = _code;
        };
        if (_write)
            m_Configuration->Write(done);
        else
            m_Configuration->Read(done);
        if (!QTest::qWaitFor([&] { return code.has_value(); }, c_WaitMs))
            return ecFailure;
        return *code;
    }

    // The driver's main data-module tables: the ones Read fills and Write sends.
    TConfigurationTables& Tables() { return m_Configuration->DmMain().ConfigurationTables(); }

    // Appends an operation through the events data module, sets its name, its type and the command
    // in display form, and posts it as new. A refusal fails with LastRefusal's text. An ASSERT in
    // this helper ends only the helper, not the calling test.
    void AddOperation(TdmBase& _events, const QString& _name, int _type, const QString& _command)
    {
        TMemTable& evex = _events.OperationTable().Table();
        ASSERT_TRUE(_events.AppendEvex());
        evex.SetFieldValue(QStringLiteral("NAME"), _name);
        evex.SetFieldValue(QStringLiteral("TYPE"), _type);
        evex.SetFieldValue(QStringLiteral("CMD.DISPLAY"), _command);
        ASSERT_TRUE(_events.PostEvex(ssNew)) << _events.LastRefusal().toStdString();
    }

    QTemporaryDir m_Dir;
    QString m_State = m_Dir.filePath(QStringLiteral("state.json"));
    TSpawnedSim m_Sim;
    std::unique_ptr<TCliSession> m_Session;
    std::unique_ptr<TCliConfiguration> m_Configuration;
    QString m_Error;
};

} // namespace

TEST_F(EvexSimTest, EditedEventsAndOperationsAreWhatTheModuleSaves)
{
    ASSERT_EQ(Run(false), ecSuccess) << m_Error.toStdString();

    // A new input event, with a pulse relay and an SMS with accents.
    TdmInEvents& in = Tables().InEvents();
    TMemTable& inEvents = in.EventTable().Table();
    // The row is appended through the data module, and its fields are then set on the underlying
    // table.
    ASSERT_TRUE(in.AppendInEvents());
    inEvents.SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Raktár nyitás"));
    // The first (input, type) pair the scenario leaves free.
    QSet<QString> held;
    // Collects every "input/type" pair already used, for example "1/1".
    for (int row = 0; row < inEvents.RecordCount(); ++row)
        held.insert(inEvents.RowValue(row, inEvents.FieldIndex(QStringLiteral("INID"))).toString() + u'/'
            + inEvents.RowValue(row, inEvents.FieldIndex(QStringLiteral("CTYPE"))).toString());
    // Tries 1/1, 1/3, 2/1, 2/3 and so on: the type alternates between 1 and 3, and the input moves
    // on after type 3. Example: with 1/1 and 1/3 held, the type goes to 3 and then to 1 with input
    // 2, and 2/1 is taken.
    int input = 1;
    QString type = QStringLiteral("1");
    while (held.contains(QStringLiteral("%1/%2").arg(input).arg(type))) {
        type = type == u"1" ? QStringLiteral("3") : QStringLiteral("1");
        input += type == u"1" ? 1 : 0;
    }
    // The test requires a free pair at input 6 or below.
    ASSERT_LE(input, 6);
    inEvents.SetFieldValue(QStringLiteral("INID"), input);
    inEvents.SetFieldValue(QStringLiteral("CTYPE"), type);
    ASSERT_TRUE(in.PostInEvent(ssNew)) << in.LastRefusal().toStdString();
    // The uid is read after the post; the saved rows are later searched by this value.
    const QString newEvent = inEvents.FieldValue(QStringLiteral("UID")).toString();
    // Relay 4 in pulse mode with two steps of four numbers each. Saved and decoded, it reads
    // "out,REL4,pulse, 200 300 3 1000, 500 500 2 2000". A false result from ValidateEvexCommand is
    // taken as no error.
    TEvexCommand pulse = DefaultEvexCommand(eekInput, c_EvexRelayControl);
    pulse.Relay = 4;
    pulse.Mode = c_RelayModePulse;
    pulse.Parameters = BuildPulseParameters({ { 200, 300, 3, 1000 }, { 500, 500, 2, 2000 } });
    ASSERT_FALSE(ValidateEvexCommand(pulse));
    AddOperation(in, QStringLiteral("Villogó"), c_EvexRelayControl, BuildEvexCommand(pulse));
    // An SMS on interface 1. It decodes as "SMS,1,<phone>,<message>", with the accented text kept
    // unchanged.
    TEvexCommand sms = DefaultEvexCommand(eekInput, c_EvexSms);
    sms.Interface = 1;
    sms.Phone = QStringLiteral("+36301234567");
    sms.Message = QStringLiteral("Ajtó nyitva: ŐRZÉS");
    ASSERT_FALSE(ValidateEvexCommand(sms));
    AddOperation(in, QStringLiteral("Értesítés"), c_EvexSms, BuildEvexCommand(sms));

    // A tamper event renamed; a service event deleted with its operations.
    TdmTamEvents& tamper = Tables().TamEvents();
    ASSERT_GT(tamper.EventTable().LiveCount(), 0);
    // The first tamper row is selected, opened for change, renamed and posted as modified.
    tamper.EventTable().Table().First();
    const QString tamperUid = tamper.EventTable().Table().FieldValue(QStringLiteral("UID")).toString();
    ASSERT_TRUE(tamper.ModifyTamEvent());
    tamper.EventTable().Table().SetFieldValue(QStringLiteral("NAME"), QStringLiteral("Doboz nyitva"));
    ASSERT_TRUE(tamper.PostTamEvent(ssModified)) << tamper.LastRefusal().toStdString();
    TdmServiceEvents& service = Tables().ServiceEvents();
    ASSERT_GT(service.EventTable().LiveCount(), 0);
    service.EventTable().Table().First();
    const QString serviceUid = service.EventTable().Table().FieldValue(QStringLiteral("UID")).toString();
    // Only the event is deleted. The test later expects its operations to be gone from the saved
    // state as well.
    ASSERT_TRUE(service.DeleteServiceEvent());

    // The snapshot is taken before the write, so the saved state is compared with what was edited,
    // not with what the driver reads back.
    const QJsonObject edited = TablesObject(Tables());
    ASSERT_EQ(Run(true), ecSuccess) << m_Error.toStdString();
    // After the write no mirrored table has anything left to send: BuildTodo with wmAll gives no
    // lines.
    for (TMirroredTable* table : Tables().ReadOrder())
        EXPECT_EQ(table->BuildTodo(wmAll, false).Lines.size(), 0) << table->ModuleTable().toStdString();

    // The module's own copy, as it saves it when it stops.
    TearDown();
    ASSERT_TRUE(m_Sim.Stop(c_WaitMs));
    const QJsonObject saved = SavedTables(m_State);
    EXPECT_EQ(RowsInAnyOrder(saved), RowsInAnyOrder(edited));

    // Gives the saved rows of _table whose _column equals _value; it accepts a bare array or an
    // object with "rows".
    const auto rowsOf = [&](const char* _table, const char* _column, const QString& _value) {
        QList<QJsonObject> rows;
        const QJsonValue value = saved.value(QLatin1String(_table));
        for (const QJsonValue& row :
            value.isArray() ? value.toArray() : value.toObject().value("rows").toArray())
            if (row.toObject().value(QLatin1String(_column)).toString() == _value)
                rows.append(row.toObject());
        return rows;
    };
    const QList<QJsonObject> added = rowsOf("INEV", "uid", newEvent);
    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added.first().value("name").toString(), QStringLiteral("Raktár nyitás"));
    EXPECT_EQ(added.first().value("inid").toString(), QString::number(input));
    EXPECT_EQ(added.first().value("ctype").toString(), type);
    QStringList commands;
    for (const QJsonObject& row : rowsOf("INEVEX", "ev_uid", newEvent))
        commands << DecodeEvexCommand(row.value("cmd").toString()).value_or(QStringLiteral("<undecodable>"));
    commands.sort();
    EXPECT_EQ(commands,
        (QStringList { QStringLiteral("SMS,1,+36301234567,Ajtó nyitva: ŐRZÉS"),
            QStringLiteral("out,REL4,pulse, 200 300 3 1000, 500 500 2 2000") }));
    const QList<QJsonObject> renamed = rowsOf("TAMEV", "uid", tamperUid);
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.first().value("name").toString(), QStringLiteral("Doboz nyitva"));
    // Both the service event and its operations are gone.
    EXPECT_TRUE(rowsOf("SRVEV", "uid", serviceUid).isEmpty());
    EXPECT_TRUE(rowsOf("SRVEVEX", "ev_uid", serviceUid).isEmpty());
}

// read --table prints that table alone, as read prints it among the others.
TEST(EvexSimCli, ReadTablePrintsOneTableInBothForms)
{
    // This test has no fixture: it starts its own simulator without a state file and connects the
    // tool to it directly.
    TLocalizer::Instance().Reset();
    TSpawnedSim sim;
    QString error;
    ASSERT_TRUE(sim.Start(
        QStringLiteral(VERIDAN_BIN_DIR "/veridan-sim"), QStringList { "--port", "0" }, c_WaitMs, &error))
        << error.toStdString();
    TCliEnvironment environment;
    environment.PasswordVariable = QStringLiteral("1234");
    const QStringList connection { "--address", "127.0.0.1", "--port", QString::number(sim.Port()),
        "--timeout", "20" };
    QString all;
    QString out;
    QString err;
    ASSERT_EQ(RunCliCapturing(connection + QStringList { "read" }, environment, all, err), ecSuccess)
        << err.toStdString();
    // The table is named in lower case here, while the full read's lines start with "INEVEX[".
    ASSERT_EQ(
        RunCliCapturing(connection + QStringList { "read", "--table", "inevex" }, environment, out, err),
        ecSuccess)
        << err.toStdString();
    // The expected lines are the INEVEX lines of the full read. Empty lines are dropped on both
    // sides, and any extra or reordered line in out fails the comparison.
    QStringList expected;
    for (const QString& line : all.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("INEVEX[")))
            expected << line;
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(out.split(u'\n', Qt::SkipEmptyParts), expected);

    ASSERT_EQ(RunCliCapturing(
                  connection + QStringList { "read", "--json", "--table", "TAMEV" }, environment, out, err),
        ecSuccess)
        << err.toStdString();
    const QJsonObject object = QJsonDocument::fromJson(out.toUtf8()).object();
    // The JSON form of --table reports ok, has no properties, has TAMEV as its only table and
    // holds at least one row in it.
    EXPECT_TRUE(object.value("ok").toBool());
    EXPECT_FALSE(object.contains("properties"));
    EXPECT_EQ(object.value("tables").toObject().keys(), QStringList { QStringLiteral("TAMEV") });
    EXPECT_FALSE(object.value("tables").toObject().value("TAMEV").toArray().isEmpty());
    // The simulator is stopped here because no fixture TearDown exists to do it.
    EXPECT_TRUE(sim.Stop(c_WaitMs));
}
