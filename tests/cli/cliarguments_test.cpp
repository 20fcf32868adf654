/*
 * Tests for the command-line parser, run through ParseCliArguments on a list of words. They check
 * how commands, long and short options and their values are accepted in any order, and how each
 * wrong line becomes a usage error whose message contains a given fragment. The tests also cover
 * the connector settings built from the options and the escaping of values with spaces or line
 * breaks. Other checks cover assignment files, the UTF-8 check on raw arguments, and which options
 * each command accepts.
 */
#include "cli/cliarguments.h"
#include "cli/clioptions.h"
#include "protocol/requestline.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

// Splits only on single spaces and drops empty words, with no quoting, so a value holding a space
// cannot pass through here. Those cases build the list by hand.
TCliParseResult Parse(const char* _line)
{
    return ParseCliArguments(QString::fromUtf8(_line).split(u' ', Qt::SkipEmptyParts));
}

} // namespace

TEST(CliArguments, CommandsAndOptionsInAnyOrder)
{
    // Options come before and after the command, and "--timeout=5" gives the value after an equals
    // sign instead of as the next word.
    const auto identify = Parse("--mode udp --address 10.0.0.5 --port 7000 identify --json --timeout=5");
    ASSERT_TRUE(identify.Ok) << identify.Error.toStdString();
    EXPECT_EQ(identify.Options.Command, ccIdentify);
    EXPECT_EQ(identify.Options.Mode, cmUDP);
    EXPECT_TRUE(identify.Options.Json);
    EXPECT_EQ(identify.Options.TimeoutSeconds, 5);
    const TConnectorConfig config = CliConnectorConfig(identify.Options);
    EXPECT_EQ(config.ModuleIpAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(config.ModulePort, 7000);

    // With no --timeout or --port given, the time-out is 30 seconds and the module port 6789.
    const auto get = Parse("--address m get GSMState:IMEI ID:UID");
    ASSERT_TRUE(get.Ok);
    EXPECT_EQ(get.Options.Keys, (QStringList { "GSMState:IMEI", "ID:UID" }));
    EXPECT_EQ(get.Options.TimeoutSeconds, 30);
    EXPECT_EQ(CliConnectorConfig(get.Options).ModulePort, 6789);

    // Options may follow the assignments. "A:B=" is a valid assignment whose value is empty.
    const auto set = Parse("set IPC1:CFG.LFQ=120000 A:B= --address m");
    ASSERT_TRUE(set.Ok) << set.Error.toStdString();
    ASSERT_EQ(set.Options.Assignments.size(), 2);
    EXPECT_EQ(set.Options.Assignments.at(0).first, QStringLiteral("IPC1:CFG.LFQ"));
    EXPECT_EQ(set.Options.Assignments.at(0).second, QStringLiteral("120000"));
    EXPECT_EQ(set.Options.Assignments.at(1).second, QString());

    // The key is given as 32 hex digits and kept as bytes, so it is compared through toHex in
    // upper case.
    const auto decode = Parse("decode-log 20240101_remoter.log --key 000102030405060708090A0B0C0D0E0F");
    ASSERT_TRUE(decode.Ok) << decode.Error.toStdString();
    EXPECT_EQ(decode.Options.LogFile, QStringLiteral("20240101_remoter.log"));
    EXPECT_EQ(decode.Options.Key.toHex().toUpper(), QByteArray("000102030405060708090A0B0C0D0E0F"));

    // --own-id takes hex with or without "0x": "1A" gives 0x1A and "0xFF00" gives 0xFF00. Cloud
    // mode with no --port uses server port 2020.
    const auto server = Parse("--mode qor --address srv --port 9000 --own-id 1A --module-id 0xFF00 identify");
    ASSERT_TRUE(server.Ok) << server.Error.toStdString();
    const TConnectorConfig serverConfig = CliConnectorConfig(server.Options);
    EXPECT_EQ(serverConfig.ServerAddress, QStringLiteral("srv"));
    EXPECT_EQ(serverConfig.ServerPort, 9000u);
    EXPECT_EQ(serverConfig.OwnIdentifier, 0x1Au);
    EXPECT_EQ(serverConfig.ModuleIdentifier, 0xFF00u);
    EXPECT_EQ(
        CliConnectorConfig(Parse("--mode cloud --address c --sim-id S1 identify").Options).ServerPort, 2020u);

    // --help wins over the command and even over an unknown option that would otherwise be an
    // error.
    EXPECT_EQ(Parse("identify --help --bogus").Options.Command, ccHelp);
    EXPECT_TRUE(Parse("--mode usb identify").Ok) << "USB needs no address";
}

TEST(CliArguments, UsageErrors)
{
    // Each message only has to contain its fragment, so the wording around it may change. A
    // time-out of 0 and a port of 70000 fall outside the accepted ranges. An option at the very
    // end with nothing after it needs a value.
    const std::pair<const char*, const char*> cases[] = {
        { "", "no command" },
        { "--address m frobnicate", "unknown command" },
        { "--address m --verbose identify", "unknown option" },
        { "--mode serial --address m identify", "unknown mode" },
        { "identify", "--address" },
        { "--address m --port 70000 identify", "invalid port" },
        { "--address m --timeout 0 identify", "invalid time-out" },
        { "--address m --timeout", "needs a value" },
        { "--address m identify extra", "no arguments" },
        { "--address m get", "at least one KEY" },
        { "--address m get A:B=1", "not a key" },
        { "--address m set A:B", "not KEY=VALUE" },
        { "--address m set =1", "not KEY=VALUE" },
        { "decode-log", "exactly one FILE" },
        { "decode-log f --key 12", "32 hexadecimal" },
        { "--address m --key 000102030405060708090A0B0C0D0E0F identify", "decode-log" },
        { "--mode qor --address s --port 1 identify", "--own-id" },
        { "--mode qor --address s --own-id 1 --module-id 2 identify", "--port" },
        { "--mode orbiton --address s --port 1 identify", "--module-mac" },
        { "--mode cloud --address s identify", "--sim-id" },
        { "--address m --own-id XYZ identify", "hexadecimal" },
        { "--address m --json=1 identify", "takes no value" },
        { "--address m --password secret identify", "never taken from the command line" },
        { "--address m read --dry-run", "--dry-run belongs to write" },
    };
    for (const auto& [line, error] : cases) {
        // Names the failing line in the report, since every case shares one pair of checks.
        SCOPED_TRACE(line);
        const TCliParseResult result = Parse(line);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.contains(QString::fromUtf8(error))) << result.Error.toStdString();
    }
}

TEST(CliArguments, ShortOptionsHelpAndVersion)
{
    // "-jq" sets two flags from one word, and a value may be attached straight after "-a" with no
    // space.
    const auto shortForms = Parse("-a 10.0.0.5 -jq get ID:UID");
    ASSERT_TRUE(shortForms.Ok) << shortForms.Error.toStdString();
    EXPECT_EQ(shortForms.Options.Address, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(shortForms.Options.Json);
    EXPECT_TRUE(shortForms.Options.Quiet);
    EXPECT_EQ(Parse("-a10.0.0.6 identify").Options.Address, QStringLiteral("10.0.0.6"));

    // The topic is the command named after "help", or the command that carries --help or -h. A
    // bare help or --help has an empty topic.
    const std::tuple<const char*, TCliCommand, const char*> cases[] = {
        { "help read", ccHelp, "read" },
        { "read --help", ccHelp, "read" },
        { "-a m write -h", ccHelp, "write" },
        { "--help", ccHelp, "" },
        { "help", ccHelp, "" },
        { "--version", ccVersion, "" },
        { "-V", ccVersion, "" },
    };
    for (const auto& [line, command, topic] : cases) {
        SCOPED_TRACE(line);
        const TCliParseResult result = Parse(line);
        ASSERT_TRUE(result.Ok) << result.Error.toStdString();
        EXPECT_EQ(result.Options.Command, command);
        EXPECT_EQ(result.Options.HelpTopic, QString::fromUtf8(topic));
    }
    EXPECT_FALSE(Parse("help frobnicate").Ok);
    // -j is found inside a bundle even when the command is unknown. A word after "--" is not read
    // as an option.
    EXPECT_TRUE(CliJsonRequested({ "-qj", "frobnicate" }));
    EXPECT_FALSE(CliJsonRequested({ "--", "-j" }));
}

TEST(CliArguments, ValuesTooLongForAnyRequestAreUsageErrors)
{
    // A value 64 bytes under c_MaxRequestBytes passes, while one of the full limit fails for both
    // set and write.
    const QString fits = QString(c_MaxRequestBytes - 64, u'x');
    const QString tooLong = QString(c_MaxRequestBytes, u'x');
    EXPECT_TRUE(ParseCliArguments({ "-a", "m", "set", "A:B=" + fits }).Ok);
    for (const QString& command : { QStringLiteral("set"), QStringLiteral("write") }) {
        const TCliParseResult result = ParseCliArguments({ "-a", "m", command, "A:B=" + tooLong });
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.contains(QStringLiteral("longer than a request carries")));
    }
    // Counted in bytes on the wire, not in characters.
    EXPECT_FALSE(
        ParseCliArguments({ "-a", "m", "set", "A:B=" + QString(c_MaxRequestBytes / 2, QChar(0x00E9)) }).Ok);
}

TEST(CliArguments, ValueEscapesRoundTrip)
{
    const QString values[] = { "plain", "two words", "a\\b", "line\none", "tab\there", "", "\\s literal" };
    for (const QString& value : values)
        EXPECT_EQ(UnescapeValue(EscapeValue(value)), value) << value.toStdString();
    // A space becomes \s and a CR LF pair a single \n. So a CR is not brought back by
    // UnescapeValue, which is why no round-trip case holds one.
    EXPECT_EQ(EscapeValue("a b\r\nc"), QStringLiteral("a\\sb\\nc"));
    EXPECT_FALSE(EscapeValue("x y z").contains(u' ')) << "a shell's word splitting leaves it whole";
    // A backslash before anything else stays as typed.
    EXPECT_EQ(UnescapeValue("C:\\dir"), QStringLiteral("C:\\dir"));

    QList<QPair<QString, QString>> assignments;
    QString error;
    // Lines starting with '#' and blank lines are skipped, both CR LF and LF end a line, and
    // values are unescaped.
    ASSERT_TRUE(ParseAssignmentLines("# saved\r\nA:B=x\\sy\r\n\r\nC:D=\n", assignments, error));
    EXPECT_EQ(assignments, (QList<QPair<QString, QString>> { { "A:B", "x y" }, { "C:D", "" } }));
    EXPECT_FALSE(ParseAssignmentLines("A:B=1\nnonsense\n", assignments, error));
    EXPECT_TRUE(error.contains(QStringLiteral("line 2")));
}

TEST(CliArguments, ArgumentsMustBeValidUtf8)
{
    const std::pair<const char*, bool> cases[] = {
        { "IPC1:CFG.NAME=Közpönt", true }, { "plain", true }, { "\xEF\xBB\xBFkept", true },
        { "A:B=\xFF", false }, { "A:B=\xC3", false }, // cut short
        { "A:B=\xC0\xAF", false }, // overlong
        { "A:B=\xED\xA0\x80", false }, // a surrogate
    };
    for (const auto& [argument, valid] : cases) {
        SCOPED_TRACE(argument);
        // The program name sits at argv[0], so the error names argv's index ("argument 2"). The
        // returned list leaves the name out, which puts the value at index 1.
        const char* argv[] = { "veridan-cli", "set", argument };
        QStringList arguments;
        const auto fault = CliArgumentsFromRaw(3, argv, arguments);
        // An empty fault means the arguments were accepted; a valid argument comes back with the
        // same bytes.
        EXPECT_EQ(!fault, valid);
        if (valid) {
            EXPECT_EQ(arguments.value(1).toUtf8(), QByteArray(argument));
        } else {
            EXPECT_TRUE(fault->contains(QStringLiteral("argument 2")));
        }
    }
}

TEST(CliArguments, InformationCommandsAndTheirOptions)
{
    const auto log = Parse("-a m debuglog --count 50 --csv out.csv");
    ASSERT_TRUE(log.Ok) << log.Error.toStdString();
    EXPECT_EQ(log.Options.Command, ccDebugLog);
    EXPECT_EQ(log.Options.Count, 50);
    EXPECT_EQ(log.Options.CsvFile, QStringLiteral("out.csv"));
    EXPECT_TRUE(Parse("-a m debuglog --all -j").Options.All);
    const auto monitor = Parse("--mode usb monitor --seconds 5");
    ASSERT_TRUE(monitor.Ok) << monitor.Error.toStdString();
    EXPECT_EQ(monitor.Options.Seconds, 5);
    EXPECT_EQ(Parse("-a m status").Options.Command, ccStatus);

    // Refused: an argument to status, a count of 0 or not a number, --csv together with -j, --csv
    // or --all on status, and a negative --seconds.
    for (const char* refused :
        { "-a m status now", "-a m debuglog --count 0", "-a m debuglog --count x", "-a m debuglog --csv f -j",
            "-a m status --csv f", "-a m monitor --seconds -1", "-a m status --all" })
        EXPECT_FALSE(Parse(refused).Ok) << refused;
}

TEST(CliArguments, FirmwareTakesOneFileAndOnlyItTakesYes)
{
    const auto firmware = Parse("-a m firmware new.rfw --yes");
    ASSERT_TRUE(firmware.Ok) << firmware.Error.toStdString();
    EXPECT_EQ(firmware.Options.Command, ccFirmware);
    EXPECT_EQ(firmware.Options.FirmwareFile, QStringLiteral("new.rfw"));
    EXPECT_TRUE(firmware.Options.Yes);
    EXPECT_FALSE(Parse("-a m firmware new.rfw").Options.Yes);
    for (const char* refused : { "-a m firmware", "-a m firmware a.rfw b.rfw", "-a m status --yes" })
        EXPECT_FALSE(Parse(refused).Ok) << refused;
}

TEST(CliArguments, ModuleActionsAndTheirOptions)
{
    // Level "super" gives 2 and "admin" gives 1. Any other word is refused.
    const auto change = Parse("-a m password change --level super --password-stdin");
    ASSERT_TRUE(change.Ok) << change.Error.toStdString();
    EXPECT_EQ(change.Options.Command, ccPasswordChange);
    EXPECT_EQ(change.Options.PasswordLevel, 2);
    EXPECT_EQ(Parse("-a m password change --level admin").Options.PasswordLevel, 1);
    const std::pair<const char*, TCliCommand> actions[] = { { "-a m restart --yes", ccRestart },
        { "-a m factory-reset", ccFactoryReset }, { "-a m test-message", ccTestMessage },
        { "-a m cancel-alarms", ccCancelAlarms }, { "-a m time-sync", ccTimeSync } };
    for (const auto& [line, command] : actions) {
        const auto parsed = Parse(line);
        EXPECT_TRUE(parsed.Ok) << line << ": " << parsed.Error.toStdString();
        EXPECT_EQ(parsed.Options.Command, command) << line;
    }
    EXPECT_TRUE(Parse("-a m restart --yes").Options.Yes);
    // The time holds a space, so the list is built by hand instead of going through Parse.
    const auto sync = ParseCliArguments({ "-a", "m", "time-sync", "--time", "2024-03-05 14:30:05" });
    ASSERT_TRUE(sync.Ok) << sync.Error.toStdString();
    EXPECT_EQ(sync.Options.SyncTime, QStringLiteral("2024-03-05 14:30:05"));

    // Through Parse, "--time 2024-03-05 14:30:05" would split at the space, so restart gets a date
    // alone.
    const std::pair<const char*, const char*> refused[] = {
        { "-a m password change", "--level" },
        { "-a m password --level admin", "subcommand change" },
        { "-a m password change --level root", "admin or super" },
        { "-a m restart now", "no arguments" },
        { "-a m identify --yes", "--yes belongs" },
        { "-a m test-message --level admin", "--level belongs" },
        { "-a m time-sync --time 14:30", "yyyy-MM-dd" },
        { "-a m restart --time 2024-03-05", "yyyy-MM-dd" },
    };
    for (const auto& [line, error] : refused) {
        SCOPED_TRACE(line);
        const TCliParseResult result = Parse(line);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.contains(QString::fromUtf8(error))) << result.Error.toStdString();
    }
    // With a well-formed time, restart is refused for the option's place. Set beside the case
    // above, a malformed value is reported as a format error before that check.
    const auto misplaced = ParseCliArguments({ "-a", "m", "restart", "--time", "2024-03-05 14:30:05" });
    EXPECT_FALSE(misplaced.Ok);
    EXPECT_TRUE(misplaced.Error.contains(QStringLiteral("--time belongs"))) << misplaced.Error.toStdString();
}
