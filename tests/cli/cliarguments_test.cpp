#include "cli/clioptions.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

TCliParseResult Parse(const char* _line)
{
    return ParseCliArguments(QString::fromUtf8(_line).split(u' ', Qt::SkipEmptyParts));
}

} // namespace

TEST(CliArguments, CommandsAndOptionsInAnyOrder)
{
    const auto identify = Parse("--mode udp --address 10.0.0.5 --port 7000 identify --json --timeout=5");
    ASSERT_TRUE(identify.Ok) << identify.Error.toStdString();
    EXPECT_EQ(identify.Options.Command, ccIdentify);
    EXPECT_EQ(identify.Options.Mode, cmUDP);
    EXPECT_TRUE(identify.Options.Json);
    EXPECT_EQ(identify.Options.TimeoutSeconds, 5);
    const TConnectorConfig config = CliConnectorConfig(identify.Options);
    EXPECT_EQ(config.ModuleIpAddress, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(config.ModulePort, 7000);

    const auto get = Parse("--address m get GSMState:IMEI ID:UID");
    ASSERT_TRUE(get.Ok);
    EXPECT_EQ(get.Options.Keys, (QStringList { "GSMState:IMEI", "ID:UID" }));
    EXPECT_EQ(get.Options.TimeoutSeconds, 30);
    EXPECT_EQ(CliConnectorConfig(get.Options).ModulePort, 6789);

    const auto set = Parse("set IPC1:CFG.LFQ=120000 A:B= --address m");
    ASSERT_TRUE(set.Ok) << set.Error.toStdString();
    ASSERT_EQ(set.Options.Assignments.size(), 2);
    EXPECT_EQ(set.Options.Assignments.at(0).first, QStringLiteral("IPC1:CFG.LFQ"));
    EXPECT_EQ(set.Options.Assignments.at(0).second, QStringLiteral("120000"));
    EXPECT_EQ(set.Options.Assignments.at(1).second, QString());

    const auto decode = Parse("decode-log 20240101_remoter.log --key 000102030405060708090A0B0C0D0E0F");
    ASSERT_TRUE(decode.Ok) << decode.Error.toStdString();
    EXPECT_EQ(decode.Options.LogFile, QStringLiteral("20240101_remoter.log"));
    EXPECT_EQ(decode.Options.Key.toHex().toUpper(), QByteArray("000102030405060708090A0B0C0D0E0F"));

    const auto server = Parse("--mode qor --address srv --port 9000 --own-id 1A --module-id 0xFF00 identify");
    ASSERT_TRUE(server.Ok) << server.Error.toStdString();
    const TConnectorConfig serverConfig = CliConnectorConfig(server.Options);
    EXPECT_EQ(serverConfig.ServerAddress, QStringLiteral("srv"));
    EXPECT_EQ(serverConfig.ServerPort, 9000u);
    EXPECT_EQ(serverConfig.OwnIdentifier, 0x1Au);
    EXPECT_EQ(serverConfig.ModuleIdentifier, 0xFF00u);
    EXPECT_EQ(
        CliConnectorConfig(Parse("--mode cloud --address c --sim-id S1 identify").Options).ServerPort, 2020u);

    EXPECT_EQ(Parse("identify --help --bogus").Options.Command, ccHelp);
    EXPECT_TRUE(Parse("--mode usb identify").Ok) << "USB needs no address";
}

TEST(CliArguments, UsageErrors)
{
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
    };
    for (const auto& [line, error] : cases) {
        SCOPED_TRACE(line);
        const TCliParseResult result = Parse(line);
        EXPECT_FALSE(result.Ok);
        EXPECT_TRUE(result.Error.contains(QString::fromUtf8(error))) << result.Error.toStdString();
    }
}
