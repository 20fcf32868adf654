// The command-line tool over the build's own direct IP transport, when the module's address
// cannot be used: the command ends with the reason instead of waiting out its time-out.
#include "cli/clicommands.h"
#include "cli/clioptions.h"
#include "common/localizer.h"
#include "support/runcli.h"

#include <QTextStream>

#include <gtest/gtest.h>

TEST(CliConnectFailure, AnUnknownHostEndsTheCommandWithTheHostNamed)
{
    TLocalizer::Instance().Reset();
    QString outText;
    QString errText;
    QTextStream out(&outText);
    QTextStream err(&errText);
    TCliIo io { out, err };
    TCliEnvironment environment;
    environment.PasswordVariable = QStringLiteral("1234");
    const int code = RunCliToEnd({ QStringLiteral("--address"), QStringLiteral("no-such-host.invalid"),
                                     QStringLiteral("get"), QStringLiteral("ID:UID") },
        io, environment);
    out.flush();
    err.flush();
    EXPECT_EQ(code, ecNoConnection) << errText.toStdString();
    EXPECT_TRUE(outText.isEmpty());
    // The reason, not the time-out.
    EXPECT_TRUE(errText.contains(QStringLiteral("no-such-host.invalid"))) << errText.toStdString();
    EXPECT_FALSE(errText.contains(QStringLiteral("within"))) << errText.toStdString();
}
