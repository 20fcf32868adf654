// The simulator's options of the cloud service it plays.
#include "sim/simoptions.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

// Faults may be listed with commas in one --cloud-fault and the flag may be repeated. Both forms
// merge into the single CloudFaults value.
TEST(CloudSimOptions, ServeAndFaults)
{
    TSimOptions options;
    QString message;
    ASSERT_EQ(ParseSimOptions({ "veridan-sim", "--serve", "cloud", "--port", "0", "--cloud-fault",
                                  "module-busy,drop-reply=3", "--cloud-fault", "split-records",
                                  "--cloud-auth-text", "R2D", "--cloud-device", "AA:BB" },
                  options, message),
        orRun)
        << message.toStdString();
    EXPECT_EQ(options.Serve, "cloud");
    EXPECT_TRUE(options.CloudFaults.ModuleBusy);
    EXPECT_TRUE(options.CloudFaults.SplitRecords);
    EXPECT_EQ(options.CloudFaults.DropReplyNth, 3);
    // A fault that was not named stays off.
    EXPECT_FALSE(options.CloudFaults.ModuleOffline);
    EXPECT_EQ(options.CloudAuthText, "R2D");
    EXPECT_EQ(options.CloudDeviceId, "AA:BB");

    // Each bad line must give orError and a message: an unknown serve mode, an unknown fault name,
    // drop-reply without its number, module-busy with a number, and close-after with zero.
    for (const QStringList& wrong :
        { QStringList { "--serve", "ftp" }, QStringList { "--cloud-fault", "nonsense" },
            QStringList { "--cloud-fault", "drop-reply" }, QStringList { "--cloud-fault", "module-busy=2" },
            QStringList { "--cloud-fault", "close-after=0" } }) {
        // Fresh options for every bad line, so nothing from an earlier parse remains.
        TSimOptions other;
        EXPECT_EQ(ParseSimOptions(QStringList { "veridan-sim" } + wrong, other, message), orError)
            << wrong.join(' ').toStdString();
        EXPECT_FALSE(message.isEmpty());
    }
}
