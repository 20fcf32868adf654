#include "cli/clihelp.h"
#include "support/qtprinters.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

// The general help, each command's help and the manual page come from one
// text: every command appears in all three, and the page is well-formed roff.
TEST(CliHelp, HelpAndManualPageAgree)
{
    const QString help = CliHelpText();
    const QString page = CliManPage();
    ASSERT_FALSE(CliCommandNames().isEmpty());
    for (const QString& name : CliCommandNames()) {
        SCOPED_TRACE(name.toStdString());
        const auto own = CliCommandHelpText(name);
        ASSERT_TRUE(own.has_value());
        EXPECT_TRUE(own->startsWith(QStringLiteral("Usage: veridan-cli [options] ") + name));
        EXPECT_TRUE(help.contains(QStringLiteral("\n  ") + name));
        EXPECT_TRUE(
            page.contains(QStringLiteral("\n.B ") + QString(name).replace(u'-', QStringLiteral("\\-"))));
    }
    EXPECT_FALSE(CliCommandHelpText(QStringLiteral("frobnicate")).has_value());
    for (const char* section : { "Exit status", "JSON output", "Password", "Connection" }) {
        EXPECT_TRUE(help.contains(QString::fromLatin1(section) + u':')) << section;
        EXPECT_TRUE(page.contains(QStringLiteral(".SH \"") + QString::fromLatin1(section).toUpper()))
            << section;
    }
    EXPECT_TRUE(page.startsWith(QStringLiteral(".TH VERIDAN\\-CLI 1 ")));
    // No line may start with a character roff would take for a request.
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("\n'"))));
    for (const QString& line : help.split(u'\n'))
        EXPECT_LE(line.size(), 79) << line.toStdString();
}
