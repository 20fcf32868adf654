/*
 * Checks how the read command parses --table. The name is matched in any case against the module
 * tables the configuration holds and stored in upper case. It is refused for other commands, and
 * an unknown name stops the tool before it connects.
 */
#include "cli/clicommands.h"
#include "cli/clihelp.h"
#include "cli/clioptions.h"
#include "engine/configurationtables.h"
#include "support/qtprinters.h"
#include "support/runcli.h"

#include <gtest/gtest.h>

namespace {

// Splits on spaces and only parses, so just the options and the error text are checked.
TCliParseResult Parse(const char* _line)
{
    return ParseCliArguments(QString::fromUtf8(_line).split(u' ', Qt::SkipEmptyParts));
}

TEST(CliReadTable, TheTableIsOneOfTheEightInAnyCaseAndBelongsToRead)
{
    const auto lower = Parse("--address m read --table inevex --json");
    ASSERT_TRUE(lower.Ok) << lower.Error.toStdString();
    EXPECT_EQ(lower.Options.TableName, QStringLiteral("INEVEX"));
    const auto joined = Parse("read --table=SRVEV --address m");
    ASSERT_TRUE(joined.Ok) << joined.Error.toStdString();
    EXPECT_EQ(joined.Options.TableName, QStringLiteral("SRVEV"));

    const auto unknown = Parse("--address m read --table EVENTS");
    ASSERT_FALSE(unknown.Ok);
    EXPECT_TRUE(unknown.Error.contains(QStringLiteral("EVENTS")));
    for (const QString& name : TConfigurationTables::ModuleTableNames())
        EXPECT_TRUE(unknown.Error.contains(name)) << unknown.Error.toStdString();
    // --table belongs to read and is refused for get.
    EXPECT_FALSE(Parse("--address m get ID:UID --table INEV").Ok);

    // The list the option checks against is the tables the configuration holds, in their order.
    TConfigurationTables tables;
    QStringList held;
    // ReadOrder yields the tables in their read order, and their module names must equal the list
    // --table is checked against.
    for (const TMirroredTable* table : tables.ReadOrder())
        held << table->ModuleTable();
    EXPECT_EQ(held, TConfigurationTables::ModuleTableNames());
}

TEST(CliReadTable, AnUnknownTableIsAUsageErrorBeforeAnyConnection)
{
    QString out;
    QString err;
    // No module listens there: the refusal comes before any attempt.
    EXPECT_EQ(
        RunCliCapturing({ "--address", "127.0.0.1", "--port", "1", "read", "--table", "NOPE", "--json" },
            TCliEnvironment(), out, err, 10000),
        ecUsage);
    EXPECT_TRUE(out.contains(QStringLiteral("TAMEVEX"))) << out.toStdString();
    EXPECT_EQ(RunCliCapturing({ "help", "read" }, TCliEnvironment(), out, err, 10000), ecSuccess);
    EXPECT_TRUE(out.contains(QStringLiteral("--table NAME"))) << out.toStdString();
}

} // namespace
