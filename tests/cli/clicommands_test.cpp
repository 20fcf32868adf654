/*
 * Drives the command-line tool end to end through RunCliToEnd, with the module played by a
 * TScriptedConnector whose responder is the fixture's Answer. Each Run empties the captured
 * standard output and error, installs a factory that serves only UDP mode and keeps a weak handle
 * to the connector it makes, then returns the exit status. Answer records each request under a
 * lock and replies from a small property map, a digest check of the admin password and a general
 * acceptance of writes. Tests can therefore assert both on what the tool printed and on what it
 * sent. Fixture fields such as m_Silent, m_Values and the two password inputs are changed between
 * Runs to steer the next command.
 */
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizedtexts.h"
#include "common/localizer.h"
#include "common/md5.h"
#include "common/pincipher.h"
#include "common/version.h"
#include "core/connector.h"
#include "support/qtprinters.h"
#include "support/runcli.h"
#include "support/scriptedconnector.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using namespace std::chrono_literals;

// The tool run as a whole, against a module played by a scripted link.
class CliCommandsTest : public ::testing::Test
{
protected:
    // Resets the shared localizer before each test, so a language left behind by another test
    // cannot change the texts that the assertions build with Tr.
    void SetUp() override { TLocalizer::Instance().Reset(); }

    // Splits the line on spaces, so no argument given this way can contain a space. Runs the tool
    // until it ends and returns its exit status.
    int Run(const QString& _line)
    {
        // Each Run starts from empty captures, so the assertions see only this command's output.
        m_Out.clear();
        m_Err.clear();
        QTextStream out(&m_Out);
        QTextStream err(&m_Err);
        TCliIo io { out, err };
        TCliEnvironment environment;
        environment.PasswordVariable = m_PasswordVariable;
        // Every stdin read gets this line. The tests set it with a trailing newline to check that
        // only the first line is used as the password.
        environment.ReadPasswordLine = [this] { return m_StdinLine; };
        // Only UDP mode gets a connector. Any other mode gets null, which the cloud case expects
        // to come out as ecNoConnection.
        environment.ConnectorFactory = [this](TConnectionMode _mode) -> std::shared_ptr<TConnector> {
            if (_mode != cmUDP)
                return nullptr;
            auto connector = TConnector::Make<TScriptedConnector>();
            // Kept weak so that Answer can break the current link without keeping the connector
            // alive after the Run.
            m_Connector = connector;
            connector->SetFollowsOpen(true);
            // Every request the tool sends passes through Answer.
            connector->SetResponder([this](const QString& _request) { return Answer(_request); });
            return connector;
        };
        const int code = RunCliToEnd(_line.split(u' ', Qt::SkipEmptyParts), io, environment);
        // A negative code means the command never ended. EXPECT rather than ASSERT, so the code is
        // still returned and the caller's check also reports it.
        EXPECT_GE(code, 0) << "the command never ended";
        // QTextStream buffers, so both streams are flushed before the strings are read.
        out.flush();
        err.flush();
        return code;
    }

    // Replies to one request with the chunks the scripted link plays back; an empty list means no
    // reply at all. The order of checks matters: the drop comes before the lock and the recording,
    // so LINK:DROP never appears in Requests.
    std::vector<TScriptedChunk> Answer(const QString& _request)
    {
        if (_request.contains(QStringLiteral("LINK:DROP"))) {
            // The link breaks under this request, and the module stays away.
            if (const auto connector = m_Connector.lock()) {
                connector->SetReachable(false);
                connector->FailLink();
            }
            // No chunks: the tool sees only the failed link, never an answer.
            return {};
        }
        // Requests reads m_Requests under the same lock, because the responder and the test both
        // touch the list.
        std::lock_guard lock(m_Lock);
        m_Requests.append(_request);
        // Silent mode still records the request but never answers, which the tool reports as not
        // identified within its time-out.
        if (m_Silent)
            return {};
        // A read has the form "PROP => KEY?" followed by CRLF. For example, "PROP => ID:UID?\r\n"
        // captures ID:UID and is answered with "ID:UID=0011AABB".
        static const QRegularExpression read(QStringLiteral("^PROP => (.+)\\?\r\n$"));
        const auto match = read.match(_request);
        if (match.hasMatch()) {
            const QString key = match.captured(1);
            // A key missing from m_Values is refused, and get reports this as a read failure for
            // that key.
            if (!m_Values.contains(key))
                return { TScriptedConnector::Error() };
            return { TScriptedConnector::Ok(key + u'=' + m_Values.value(key)) };
        }
        // The admin password check passes only when the request carries the MD5 hex of
        // m_AdminPassword. The tool must therefore send the digest, never the password itself.
        if (_request.startsWith(QStringLiteral("PROP => PERM:AP1=")))
            return { _request.contains(Md5Hex(m_AdminPassword)) ? TScriptedConnector::Ok(QString())
                                                                : TScriptedConnector::Error() };
        // Every other permission check fails, so only the admin password can grant rights.
        if (_request.startsWith(QStringLiteral("PROP => PERM:")))
            return { TScriptedConnector::Error() };
        // Any write is accepted unless its text contains LOCKED:, which lets one key stand for a
        // property the module refuses.
        if (_request.startsWith(QStringLiteral("PROP => ")) && !_request.contains(QStringLiteral("LOCKED:")))
            return { TScriptedConnector::Ok(QString()) };
        // Everything else, including any request not in the PROP form, is refused.
        return { TScriptedConnector::Error() };
    }
    // Returns a copy taken under the lock, so the caller can iterate it while the responder may
    // still be recording.
    QStringList Requests()
    {
        std::lock_guard lock(m_Lock);
        return m_Requests;
    }
    // Parses the whole of stdout as one JSON object. Invalid JSON gives an empty object, so every
    // lookup then returns its default and the checks fail.
    QJsonObject JsonOut() const { return QJsonDocument::fromJson(m_Out.toUtf8()).object(); }

    std::mutex m_Lock;
    // Weak so the fixture never keeps a finished run's connector alive. Answer locks it only to
    // drop the link.
    std::weak_ptr<TScriptedConnector> m_Connector;
    // When set, every recorded request goes unanswered.
    bool m_Silent = false;
    // The properties the scripted module knows; a read of any other key fails. The hardware
    // description carries the build's own major version, so identify accepts it unless a test
    // replaces it. The carriage return in IPC1:CFG.NAME comes back as a line feed, escaped in
    // lines and raw in JSON.
    QMap<QString, QString> m_Values {
        { QStringLiteral("Version:HW_Description"),
            QStringLiteral("Veridan_PRO*#%1").arg(TBuildVersion::Major()) },
        { QStringLiteral("ID:UID"), QStringLiteral("0011AABB") },
        { QStringLiteral("MARVIK:FCFF"), QStringLiteral("1") },
        { QStringLiteral("MARVIK:FCFG"), QStringLiteral("123456IPC1:CFG.LFQ=120000$") },
        { QStringLiteral("GSMState:IMEI"), QStringLiteral("356938035643809") },
        { QStringLiteral("IPC1:CFG.NAME"), QStringLiteral("line one\rline two") },
    };
    // Only the digest of this text passes the PERM:AP1 check.
    QString m_AdminPassword = QStringLiteral("admin pw");
    QStringList m_Requests;
    // Given to the tool as its password variable; empty means no password.
    QString m_PasswordVariable;
    // Returned for every stdin read. Empty makes --password-stdin a usage error.
    QString m_StdinLine;
    QString m_Out;
    QString m_Err;
};

} // namespace

// With the right password in the environment, identify gives nine fields and access level 1.
// Without one, the same module is still identified, with access level 0, as plain key=value lines.
TEST_F(CliCommandsTest, IdentifyPrintsTheModuleAsJsonOrLines)
{
    m_PasswordVariable = QStringLiteral("admin pw");
    ASSERT_EQ(Run("--address 192.0.2.1 identify --json"), ecSuccess) << m_Err.toStdString();
    const QJsonObject identity = JsonOut();
    // The type is the text of Version:HW_Description before "*#" and the major version is the text
    // after it. Here they are Veridan_PRO and the build's major.
    EXPECT_EQ(identity.value("moduleType").toString(), QStringLiteral("Veridan_PRO"));
    EXPECT_EQ(identity.value("majorVersion").toInt(), TBuildVersion::Major());
    EXPECT_TRUE(identity.value("pro").toBool());
    EXPECT_FALSE(identity.value("wifi").toBool());
    EXPECT_EQ(identity.value("uid").toString(), QStringLiteral("0011AABB"));
    EXPECT_EQ(identity.value("accessLevel").toInt(), 1);
    EXPECT_TRUE(identity.value("locked").toBool());
    EXPECT_TRUE(identity.value("identified").toBool());
    EXPECT_TRUE(identity.value("ok").toBool());
    // These nine keys are all there is, so any extra field fails this check.
    EXPECT_EQ(identity.size(), 9);
    // Only the digest travels.
    for (const QString& request : Requests())
        EXPECT_FALSE(request.contains(QStringLiteral("admin pw")));

    // Clearing the variable runs the same identify with no password at all.
    m_PasswordVariable.clear();
    ASSERT_EQ(Run("--address 192.0.2.1 identify"), ecSuccess);
    // The lines come in a fixed order, and the first three are pinned here.
    EXPECT_TRUE(m_Out.startsWith(
        QStringLiteral("moduleType=Veridan_PRO\nmajorVersion=%1\npro=true\n").arg(TBuildVersion::Major())))
        << m_Out.toStdString();
    EXPECT_TRUE(m_Out.contains(QStringLiteral("uid=0011AABB\n")));
    EXPECT_TRUE(m_Out.contains(QStringLiteral("accessLevel=0\n"))) << "no password, no rights";
    EXPECT_TRUE(m_Out.contains(QStringLiteral("identified=true\n")));
}

// Sorts the outcomes into exit statuses. A refused password and a foreign major version give
// ecFailure, a missing stdin password gives ecUsage, and silence or an unavailable mode gives
// ecNoConnection.
TEST_F(CliCommandsTest, ExitStatusTellsRefusalFromNoConnection)
{
    // A wrong password: refused, but the module is still shown.
    m_PasswordVariable = QStringLiteral("wrong");
    // The address "m" is only a name: the UDP factory ignores it and the scripted module answers
    // anyway.
    EXPECT_EQ(Run("--address m identify --json"), ecFailure);
    EXPECT_EQ(JsonOut().value("accessLevel").toInt(), 0);
    // With --json the reason is in the object, not on standard error.
    EXPECT_TRUE(JsonOut().value("error").toObject().value("message").toString().contains(
        Tr(Texts::CheckPasswordFailed)))
        << m_Out.toStdString();

    // The password from standard input, first line only.
    m_PasswordVariable.clear();
    m_StdinLine = QStringLiteral("admin pw\n");
    EXPECT_EQ(Run("--address m --password-stdin identify"), ecSuccess) << m_Err.toStdString();
    m_StdinLine.clear();
    // An empty stdin line means no password at all, which is a usage error rather than a refusal.
    EXPECT_EQ(Run("--address m --password-stdin identify"), ecUsage);

    // A module of another major version.
    m_Values.insert(QStringLiteral("Version:HW_Description"),
        QStringLiteral("Veridan_PRO*#%1").arg(TBuildVersion::Major() + 1));
    // A major version one above the build's makes the tool refuse to identify. The message names
    // the module's series as "N.x" in the OldRemoter text.
    EXPECT_EQ(Run("--address m identify --json"), ecFailure);
    EXPECT_FALSE(JsonOut().value("identified").toBool());
    EXPECT_TRUE(JsonOut().value("error").toObject().value("message").toString().contains(
        Tr(Texts::OldRemoter)
            .replace(QStringLiteral("%s"), QStringLiteral("%1.x").arg(TBuildVersion::Major() + 1))))
        << m_Out.toStdString();

    // A module that never answers.
    m_Silent = true;
    // With no answer within the one-second time-out, the command has no connection and prints
    // nothing to stdout.
    EXPECT_EQ(Run("--address m --timeout 1 get ID:UID"), ecNoConnection);
    EXPECT_TRUE(m_Out.isEmpty());
    EXPECT_TRUE(m_Err.contains(QStringLiteral("not identified within 1 s"))) << m_Err.toStdString();

    // A mode whose transport is missing, and usage errors.
    EXPECT_EQ(Run("--mode cloud --address c --sim-id s identify"), ecNoConnection);
    // Cloud mode gets null from the factory. The message names the mode through that mode's own
    // localized text.
    EXPECT_TRUE(
        m_Err.contains(Tr(Texts::ReModeNotAvailable).replace(QStringLiteral("%s"), Tr(Texts::cmMarvikApi))));
    // An unknown command is a usage error whose message points to --help.
    EXPECT_EQ(Run("--address m nonsense"), ecUsage);
    EXPECT_TRUE(m_Err.contains(QStringLiteral("--help")));
    EXPECT_EQ(Run("--help"), ecSuccess);
    EXPECT_TRUE(m_Out.contains(QStringLiteral("Exit status:")));
}

// get prints key=value lines with escaped values and JSON keeps the raw values. A refused key
// fails the command, and set sends one PROP write per assignment.
TEST_F(CliCommandsTest, GetAndSetProperties)
{
    ASSERT_EQ(Run("--address m get GSMState:IMEI IPC1:CFG.NAME"), ecSuccess) << m_Err.toStdString();
    // In the form set reads back: line breaks and spaces escaped.
    EXPECT_EQ(
        m_Out, QStringLiteral("GSMState:IMEI=356938035643809\nIPC1:CFG.NAME=line\\sone\\nline\\stwo\n"));
    // In JSON the properties form an object, so the order of keys on the line does not matter
    // here.
    ASSERT_EQ(Run("--address m --json get IPC1:CFG.NAME GSMState:IMEI"), ecSuccess);
    const QJsonObject properties = JsonOut().value("properties").toObject();
    EXPECT_EQ(properties.value("IPC1:CFG.NAME").toString(), QStringLiteral("line one\nline two"));
    EXPECT_EQ(properties.value("GSMState:IMEI").toString(), QStringLiteral("356938035643809"));

    // A key the module refuses is named.
    EXPECT_EQ(Run("--address m get GSMState:IMEI IPC2:CFG.NAME"), ecFailure);
    // The refused key is named in front of the localized read-failure text.
    EXPECT_TRUE(m_Err.contains(QStringLiteral("IPC2:CFG.NAME: ") + Tr(Texts::ReadFailure)))
        << m_Err.toStdString();

    // Starts the record afresh, so the checks below see only this set's writes.
    m_Requests.clear();
    ASSERT_EQ(Run("--address m set IPC1:CFG.LFQ=60000 GPRS:APN1.NAME=net"), ecSuccess) << m_Err.toStdString();
    // Each assignment goes out as its own request of the form "PROP => KEY=VALUE" with CRLF.
    EXPECT_TRUE(Requests().contains(QStringLiteral("PROP => IPC1:CFG.LFQ=60000\r\n")));
    EXPECT_TRUE(Requests().contains(QStringLiteral("PROP => GPRS:APN1.NAME=net\r\n")));
    // Answer refuses any write that contains LOCKED:, so this set fails with the localized
    // writing-failure text.
    EXPECT_EQ(Run("--address m set LOCKED:KEY=1"), ecFailure);
    EXPECT_TRUE(m_Err.contains(Tr(Texts::WritingFailure))) << m_Err.toStdString();
}

// Writes a log with one plain line and one line whose message is "@@ " followed by the cipher
// text. Then checks that decode-log, given the hex key, shows both lines in clear.
TEST_F(CliCommandsTest, DecodeLogDeciphersDebugLines)
{
    QTemporaryDir folder;
    const QByteArray key = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    const QString file = folder.filePath(QStringLiteral("20240101_remoter.log"));
    QFile log(file);
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("10:00:00:000 | Info   | Somewhere | plain line\n");
    // The sender is padded to 45 characters, the width of that column in the log lines.
    const QString sender = QStringLiteral("Run (DataSlot)").leftJustified(45);
    log.write((QStringLiteral("10:00:01:000 | Debug  | ") + sender + QStringLiteral(" | @@ ")
        + PinCipherEncrypt(QStringLiteral("secret step"), key) + u'\n')
                  .toUtf8());
    log.close();
    ASSERT_EQ(
        Run(QStringLiteral("decode-log %1 --key %2").arg(file, QString::fromLatin1(key.toHex()))), ecSuccess);
    EXPECT_TRUE(m_Out.contains(QStringLiteral("plain line")));
    EXPECT_TRUE(m_Out.contains(QStringLiteral("secret step")));
    // No "@@ " marker is left once the line is deciphered.
    EXPECT_FALSE(m_Out.contains(QStringLiteral("@@ ")));
    // A missing file is a failure, not a usage error.
    EXPECT_EQ(Run(QStringLiteral("decode-log %1/missing.log").arg(folder.path())), ecFailure);
}

// Every command gives the one JSON shape: its data, "ok", and on failure an
// error whose code is the exit status; stdout holds that object and nothing else.
TEST_F(CliCommandsTest, EveryCommandGivesOneJsonShape)
{
    // Each case holds one command line, its expected exit status, a key the object must contain,
    // and whether the module stays silent.
    struct TCase
    {
        const char* Line;
        int Code;
        const char* DataKey; // nullptr: no data beyond ok and error
        bool Silent = false;
    };
    // Covers every exit status. For example, "set A;B=1" is refused as a malformed key with
    // ecUsage, and the one silent case times out with ecNoConnection.
    const TCase cases[] = {
        { "identify", ecSuccess, "uid" },
        { "get ID:UID GSMState:IMEI", ecSuccess, "properties" },
        { "get ID:UID IPC2:CFG.NAME", ecFailure, "properties" },
        { "get NO:SUCH", ecFailure, nullptr },
        { "set IPC1:CFG.LFQ=60000", ecSuccess, "written" },
        { "set LOCKED:KEY=1", ecFailure, "written" },
        { "set A;B=1", ecUsage, nullptr },
        { "frobnicate", ecUsage, nullptr },
        { "--version", ecSuccess, "version" },
        { "help get", ecSuccess, "help" },
        { "get ID:UID --timeout 1", ecNoConnection, nullptr, true },
        { "decode-log /nonexistent/x.log", ecFailure, nullptr },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Line);
        // Silence is set for each case, so the time-out case cannot carry over into the next one.
        m_Silent = c.Silent;
        // -j is the short form of --json. The address option comes first, whatever the command.
        EXPECT_EQ(Run(QStringLiteral("--address m -j ") + QString::fromUtf8(c.Line)), c.Code)
            << m_Err.toStdString();
        QJsonParseError parseError;
        const QJsonObject object = QJsonDocument::fromJson(m_Out.toUtf8(), &parseError).object();
        ASSERT_EQ(parseError.error, QJsonParseError::NoError) << m_Out.toStdString();
        // The object plus its single trailing newline is the whole of stdout.
        EXPECT_EQ(m_Out.count(u'\n'), 1) << "one object on one line";
        // ok is true exactly when the status is ecSuccess.
        EXPECT_EQ(object.value("ok").toBool(), c.Code == ecSuccess);
        if (c.DataKey) {
            EXPECT_TRUE(object.contains(QString::fromUtf8(c.DataKey))) << m_Out.toStdString();
        }
        if (c.Code == ecSuccess) {
            EXPECT_FALSE(object.contains("error"));
        } else {
            const QJsonObject error = object.value("error").toObject();
            // The error's code equals the exit status.
            EXPECT_EQ(error.value("code").toInt(), c.Code);
            EXPECT_FALSE(error.value("message").toString().isEmpty());
        }
    }
    // Without --json the message goes to standard error, and nothing to standard output.
    m_Silent = false;
    // NO:SUCH is not a key the tool knows, so the message says "unknown key" rather than reporting
    // a read failure.
    EXPECT_EQ(Run("--address m get NO:SUCH"), ecFailure);
    EXPECT_TRUE(m_Out.isEmpty());
    EXPECT_TRUE(m_Err.contains(QStringLiteral("NO:SUCH: unknown key"))) << m_Err.toStdString();
}

// A key that could carry a second request, or one the tool does not know, is
// refused before a connection is even made.
TEST_F(CliCommandsTest, KeysAreCheckedBeforeAnythingIsSent)
{
    // A CR or CRLF inside a key is a usage error. An unknown key, or a CR inside a value, gives
    // ecFailure instead. In every case the check comes before the factory is called.
    const std::pair<QStringList, int> cases[] = {
        { { "set", "REM:STATE?\rIPC1:CFG.PORT=9" }, ecUsage },
        { { "set", "IPC1:CFG.NAME\r\nREM:FRESET=1" }, ecUsage },
        { { "get", "REM:STATE\rIPC1:CFG.PORT" }, ecUsage },
        { { "get", "ID:UID", "NO:SUCH" }, ecFailure },
        { { "set", "IPC1:CFG.NAME=a\rREM:FRESET=1" }, ecFailure },
    };
    for (const auto& [command, code] : cases) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        // This test does not go through Run, so it empties the captures and the record itself.
        m_Requests.clear();
        m_Out.clear();
        m_Err.clear();
        QTextStream out(&m_Out);
        QTextStream err(&m_Err);
        TCliIo io { out, err };
        TCliEnvironment environment;
        bool connectorMade = false;
        // Records whether a connector was asked for at all. It returns null, so any such call
        // would fail as well.
        environment.ConnectorFactory = [&connectorMade](TConnectionMode) -> std::shared_ptr<TConnector> {
            connectorMade = true;
            return nullptr;
        };
        // The arguments are passed as a list, so the keys reach the tool with their control
        // characters intact.
        EXPECT_EQ(RunCliToEnd(QStringList { "--address", "m" } + command, io, environment), code);
        err.flush();
        EXPECT_FALSE(connectorMade);
        EXPECT_TRUE(Requests().isEmpty());
        EXPECT_FALSE(m_Err.isEmpty());
        // The message may show the key, but never with a raw carriage return.
        EXPECT_FALSE(m_Err.contains(u'\r')) << "the message shows the key, it does not obey it";
    }
}

// A write the module refuses part-way says what reached it and what did not.
TEST_F(CliCommandsTest, PartialSetNamesWrittenFailedAndUnsentKeys)
{
    // The set stops at the first refused key. The keys before it are written, it is named as
    // failed, and the rest are listed as not written and never requested.
    m_Requests.clear();
    ASSERT_EQ(Run("--address m --json set IPC1:CFG.LFQ=60000 LOCKED:KEY=1 IPC2:CFG.LFQ=90000"), ecFailure);
    const QJsonObject object = JsonOut();
    // written maps each key that reached the module to its value.
    EXPECT_EQ(object.value("written").toObject(), (QJsonObject { { "IPC1:CFG.LFQ", "60000" } }));
    EXPECT_EQ(object.value("failed").toString(), QStringLiteral("LOCKED:KEY"));
    EXPECT_EQ(object.value("notWritten").toArray(), (QJsonArray { "IPC2:CFG.LFQ" }));
    EXPECT_FALSE(Requests().contains(QStringLiteral("PROP => IPC2:CFG.LFQ=90000\r\n")));

    // Without --json the same three groups appear on standard error in a single line.
    ASSERT_EQ(Run("--address m set IPC1:CFG.LFQ=60000 LOCKED:KEY=1 IPC2:CFG.LFQ=90000"), ecFailure);
    EXPECT_TRUE(
        m_Err.contains(QStringLiteral("LOCKED:KEY: %1; written: IPC1:CFG.LFQ; not written: IPC2:CFG.LFQ")
                           .arg(Tr(Texts::WritingFailure))))
        << m_Err.toStdString();
}

// A link lost in the middle of a command is exit status 3, however long the
// time-out: the failure is not the module's refusal.
TEST_F(CliCommandsTest, LostLinkIsTheSameExitStatusWhateverTheTimeOut)
{
    // A short and a longer time-out must give the same result, because the link fails at once
    // rather than timing out.
    for (const char* timeout : { "1", "4" }) {
        SCOPED_TRACE(timeout);
        // LINK:DROP makes Answer break the link and leave the module unreachable, after
        // IPC1:CFG.LFQ has been written.
        ASSERT_EQ(Run(QStringLiteral(
                      "--address m --json --timeout %1 set IPC1:CFG.LFQ=60000 LINK:DROP=1 IPC2:CFG.LFQ=1")
                          .arg(QString::fromLatin1(timeout))),
            ecNoConnection)
            << m_Out.toStdString();
        const QJsonObject object = JsonOut();
        EXPECT_EQ(object.value("error").toObject().value("code").toInt(), ecNoConnection);
        // The write before the drop is still reported, and the key that met the drop is named as
        // failed.
        EXPECT_EQ(object.value("written").toObject(), (QJsonObject { { "IPC1:CFG.LFQ", "60000" } }));
        EXPECT_EQ(object.value("failed").toString(), QStringLiteral("LINK:DROP"));
    }
}
