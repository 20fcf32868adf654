/*
 * Checks the helpers that build event-queue and event-log requests, pick page sizes for each
 * connection mode, and read queue identifiers and row counts back from replies. No test here
 * involves a module.
 */
#include "protocol/eventrequests.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

TEST(EventRequests, RequestLinesAreTheModulesOwnSyntax)
{
    // QueuePageRequest negates both numbers, counting back from the newest row. LogPageRequest
    // keeps both as given and adds a filter segment between separators only when the filter is not
    // empty.
    const std::vector<std::pair<QString, QString>> cases = {
        { ReportingSwitchRequest("EVQM", "EVREP_ADD", true), "TAB => EVQM<00>EVREP_ADD=1" },
        { ReportingSwitchRequest("EVEXLOG", "EVREP_DEL", false), "TAB => EVEXLOG<00>EVREP_DEL=0" },
        { QueuePageRequest(11, 10), "EVQM::::[-11,-10]::{<__INDEXL()?><()?>}" },
        { LogPageRequest("EVENTS", QString(), 20, 10), "EVENTS::::[20,10]::{<__INDEXL()?><()?>}" },
        { LogPageRequest("EVEXLOG", "Q000000004", 3, 5),
            "EVEXLOG::<evq_uid=Q000000004>::[3,5]::{<__INDEXL()?><()?>}" },
        { QueueUidFilter("Q1"), "<evq_uid=Q1>" },
    };
    for (const auto& [built, expected] : cases)
        EXPECT_EQ(built, expected);
}

TEST(EventRequests, PageSizesFollowTheLink)
{
    struct TCase
    {
        TConnectionMode Mode;
        int Queue;
        int Log;
    };
    // Of the modes listed, only USB takes ten queue rows a page; every other one reads the queue
    // one row at a time, with log pages of 3, 5 or 10.
    for (const TCase& entry : std::vector<TCase> { { cmUSB, 10, 10 }, { cmQOR, 1, 3 }, { cmOrbiton, 1, 5 },
             { cmMarvikApi, 1, 10 }, { cmUDP, 1, 10 } }) {
        SCOPED_TRACE(int(entry.Mode));
        EXPECT_EQ(FollowPageSizes(entry.Mode).Queue, entry.Queue);
        EXPECT_EQ(FollowPageSizes(entry.Mode).Log, entry.Log);
    }
}

TEST(EventRequests, QueueIdentifiersAreTakenFromCompleteRowsOnly)
{
    const QString result = "<4><Q000000005><1709648405><SRVEV><5E00000003><12341302 00 000>\r\n"
                           "<3><Q000000004><1709647805><INEV><1E00000005><12341130 01 003>\r\n"
                           "<9><PARTIAL";
    // The identifier is the second field of each row. The last row has no line end, so it is left
    // out.
    EXPECT_EQ(QueueUidsOfResult(result), (QStringList { "Q000000005", "Q000000004" }));
    EXPECT_TRUE(QueueUidsOfResult(QString()).isEmpty());
}

TEST(EventRequests, OnlyPlainIdentifiersMayGoIntoAFilter)
{
    for (const char* safe : { "Q000000001", "a_b-C9" })
        EXPECT_TRUE(IsSafeQueueUid(safe)) << safe;
    // Each refused value is empty or holds a character absent from the accepted ones, such as an
    // angle bracket, a square bracket, a space, CR LF or $. Any of these could change the
    // structure of the filter's request.
    for (const char* unsafe :
        { "", "Q1>::[*]::__ROWCNT?", "Q1<evq_uid=x>", "Q 1", "Q1\r\nPROP => X=1", "Q$1" })
        EXPECT_FALSE(IsSafeQueueUid(unsafe)) << unsafe;
}

TEST(EventRequests, RowLinesAreCountedByTheirLineEnds)
{
    EXPECT_EQ(RowLinesOfPage(QString()), 0);
    EXPECT_EQ(RowLinesOfPage("<1><T1><Q1><*><*><-><->\r\n"), 1);
    // A lone CR also ends a row, and CR LF ends only one. The empty line between the two CRs is
    // not counted.
    EXPECT_EQ(RowLinesOfPage("<1><a>\r\r<2><b>\r\n"), 2);
}

} // namespace
