/*
 * Checks how the simulator reads its command line and where it looks for its default scenario
 * file. Parse puts a program name in front of the test's arguments, and each test then checks the
 * kind of result (run, error or help) and the options it filled in. The scenario tests build
 * directory layouts in temporary directories and check which candidate FindDefaultScenario picks.
 * A file beside the program wins over the source tree, and an installation's share directory also
 * wins over the sources.
 */
#include "sim/simoptions.h"

#include "support/qtprinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Puts "veridan-sim" first as the program name, so _arguments hold only options; the result,
// _options and _message are whatever ParseSimOptions produces.
TSimOptionsResult Parse(const QStringList& _arguments, TSimOptions& _options, QString& _message)
{
    return ParseSimOptions(QStringList { "veridan-sim" } + _arguments, _options, _message);
}
} // namespace

TEST(TSimOptions, DefaultsAndEveryOption)
{
    TSimOptions options;
    QString message;
    // With no options at all, parsing must still give orRun and keep the defaults: loopback
    // address, port 6789 and no link key.
    ASSERT_EQ(Parse({}, options, message), orRun) << message.toStdString();
    EXPECT_EQ(options.Address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(options.Port, 6789);
    EXPECT_TRUE(options.LinkKey.isEmpty());

    // Every option at once. The --error-keys value "ID:UID, EVSCH" has to become the set
    // {"ID:UID", "EVSCH"}, so the parser splits on commas and drops the space after each one.
    ASSERT_EQ(
        Parse({ "--address", "0.0.0.0", "--port", "7000", "--scenario", "s.json", "--save-state", "o.json",
                  "--link-key", "2B7E151628AED2A6ABF7158809CF4F3C", "--drop-every", "3", "--delay-ms", "250",
                  "--error-keys", "ID:UID, EVSCH", "--refuse-firmware-block", "4", "--silent-after-seconds",
                  "10", "--silent-for", "20", "--split-status", "--restart-seconds", "2" },
            options, message),
        orRun)
        << message.toStdString();
    EXPECT_EQ(options.Address, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(options.Port, 7000);
    EXPECT_EQ(options.ScenarioPath, "s.json");
    EXPECT_EQ(options.SaveStatePath, "o.json");
    // The key was given in upper-case hex and must equal the same bytes decoded from lower case.
    EXPECT_EQ(options.LinkKey, QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c"));
    EXPECT_EQ(options.DropEveryNth, 3);
    EXPECT_EQ(options.ReplyDelayMs, 250);
    EXPECT_EQ(options.InterpreterFaults.ErrorKeys, QSet<QString>({ "ID:UID", "EVSCH" }));
    EXPECT_EQ(options.InterpreterFaults.RefuseFirmwareBlock, 4);
    EXPECT_EQ(options.SilentAfterSeconds, 10);
    EXPECT_EQ(options.SilentForSeconds, 20);
    EXPECT_TRUE(options.InterpreterFaults.SplitStatus);
    EXPECT_EQ(options.RestartSeconds, 2);
}

TEST(TSimOptions, RefusesWhatCannotWork)
{
    // Each entry must give orError and a message: a port above 65535, a port that is not a number,
    // a host name as the address, a key of only two bytes, a negative delay,
    // --silent-after-seconds without --silent-for (it was accepted together with it above), an
    // unknown option and a stray argument.
    const QList<QStringList> bad = {
        { "--port", "70000" },
        { "--port", "x" },
        { "--address", "localhost.example" },
        { "--link-key", "1234" },
        { "--delay-ms", "-1" },
        { "--silent-after-seconds", "5" },
        { "--no-such-option" },
        { "stray" },
    };
    for (const QStringList& arguments : bad) {
        TSimOptions options;
        QString message;
        EXPECT_EQ(Parse(arguments, options, message), orError) << arguments.join(u' ').toStdString();
        EXPECT_FALSE(message.isEmpty());
    }
    TSimOptions options;
    QString message;
    // --help gives orHelp, and the usage text in message must list --refuse-firmware-block.
    EXPECT_EQ(Parse({ "--help" }, options, message), orHelp);
    EXPECT_TRUE(message.contains("--refuse-firmware-block"));
}

TEST(TSimOptions, DefaultScenarioBesideTheProgramFirst)
{
    QTemporaryDir program;
    const QString source = QStringLiteral(VERIDAN_SOURCE_DIR);
    // The program directory is still empty, so the file under the source directory is chosen.
    EXPECT_EQ(FindDefaultScenario(program.path(), source), source + "/data/sim/default-scenario.json");
    ASSERT_TRUE(QDir(program.path()).mkpath("data/sim"));
    QFile beside(program.filePath("data/sim/default-scenario.json"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    // Once a file exists at data/sim beside the program, it is chosen ahead of the sources.
    EXPECT_EQ(FindDefaultScenario(program.path(), source), beside.fileName());
    // No program directory and a source directory without the file: the result is empty, so
    // candidates are checked for existence.
    EXPECT_TRUE(FindDefaultScenario(QString(), program.filePath("none")).isEmpty());
}

TEST(TSimOptions, DefaultScenarioOfAnInstallationBeforeTheSources)
{
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/veridan-remoter/sim"));
    QFile installed(prefix.filePath("share/veridan-remoter/sim/default-scenario.json"));
    ASSERT_TRUE(installed.open(QIODevice::WriteOnly));
    installed.close();
    // The program sits in prefix/bin, and the file under prefix/share/veridan-remoter/sim is found
    // ahead of the real source tree.
    EXPECT_EQ(FindDefaultScenario(prefix.filePath("bin"), QStringLiteral(VERIDAN_SOURCE_DIR)),
        installed.fileName());
}
