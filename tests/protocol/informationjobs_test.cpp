/*
 * Tests the status and debug-log jobs against scripted modules. A status report that arrives in
 * two parts is joined into one result. A debug log is fetched in pages counted back from the
 * newest line, and the page size depends on the connection mode. AnswerDebugLog answers as a
 * module holding a given number of lines. The callbacks record each page, so the tests can check
 * which windows were asked for and what a cancel stops.
 */
#include "protocol/pagesize.h"
#include "support/dataslotfixture.h"

#include <QRegularExpression>

namespace {

using InformationJobs = DataSlotFixture;

// The first part of a status report, 30 values, then whatever _rest holds.
QString StatusPart(int _from, int _to)
{
    // Values run from _from up to but not including _to, so StatusPart(1, 3) is "<1><2>".
    QString text;
    for (int i = _from; i < _to; ++i)
        text += QStringLiteral("<%1>").arg(i);
    return text;
}

TEST_F(InformationJobs, StatusReportsInOneOrTwoPartsAreJoined)
{
    struct TCase
    {
        const char* Name;
        QString First;
        QString Second;
        QString Expected;
        QStringList Requests;
    };
    // A first part ending in <cntd.> makes the slot ask for STS2 and append its values without the
    // REM:STS2= prefix or the marker. Values 1 to 22 plus 23 to 45 then give the same text as
    // StatusPart(1, 46).
    const std::vector<TCase> cases = {
        { "one part", "REM:STS1=" + StatusPart(1, 45), QString(), "REM:STS1=" + StatusPart(1, 45),
            { "PROP => REM:STS1?\r\n" } },
        { "two parts", "REM:STS1=" + StatusPart(1, 23) + "<cntd.>", "REM:STS2=" + StatusPart(23, 46),
            "REM:STS1=" + StatusPart(1, 46), { "PROP => REM:STS1?\r\n", "PROP => REM:STS2?\r\n" } },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        m_Connector->ClearRequests();
        // entry is captured by value, so the responder keeps its own copy of the replies.
        m_Connector->SetResponder([entry](const QString& _request) {
            if (_request.startsWith(QStringLiteral("PROP => REM:STS1?")))
                return std::vector<TScriptedChunk> { TScriptedConnector::Ok(entry.First) };
            if (_request.startsWith(QStringLiteral("PROP => REM:STS2?")))
                return std::vector<TScriptedChunk> { TScriptedConnector::Ok(entry.Second) };
            return std::vector<TScriptedChunk> { TScriptedConnector::Error() };
        });
        TJob job;
        job.JobType = jtGetStatus;
        job.Todo = QStringLiteral("REM:STS1?");
        job.ForcedCallback = true;
        Submit(job);
        ASSERT_TRUE(WaitDone());
        EXPECT_TRUE(m_Succeeded);
        EXPECT_EQ(m_Result, entry.Expected);
        EXPECT_EQ(m_Connector->Requests(), entry.Requests);
    }
}

TEST_F(InformationJobs, AFailedStatusQueryStillCallsBackWithNothing)
{
    m_Connector->SetResponder(
        [](const QString&) { return std::vector<TScriptedChunk> { TScriptedConnector::Error() }; });
    TJob job;
    job.JobType = jtGetStatus;
    job.Todo = QStringLiteral("REM:STS1?");
    job.ForcedCallback = true;
    Submit(job);
    ASSERT_TRUE(WaitDone());
    // ForcedCallback runs the success callback even after a failed query, so m_Succeeded being set
    // does not mean the query worked.
    EXPECT_TRUE(m_Succeeded); // the forced callback ran
    EXPECT_TRUE(m_Result.isEmpty());
    EXPECT_EQ(m_Slot->LastOutcome(), joFailed);
}

// A module's stored log of _lines lines, answering "[-c,f]" windows counted back from the newest.
std::vector<TScriptedChunk> AnswerDebugLog(const QString& _request, int _lines)
{
    // A page request asks for f rows starting c rows back from the newest; the row-count request
    // asks for the total.
    static const QRegularExpression page(QStringLiteral("^DEBLOG::::\\[-(\\d+),(\\d+)\\]::"));
    static const QRegularExpression count(QStringLiteral("^DEBLOG::::\\[\\*\\]::__ROWCNT"));
    if (count.match(_request).hasMatch())
        return { TScriptedConnector::Ok(QStringLiteral("__ROWCNT=%1,__ROWMAX=500").arg(_lines)) };
    const QRegularExpressionMatch match = page.match(_request);
    if (!match.hasMatch())
        return { TScriptedConnector::Error() };
    const int back = match.captured(1).toInt();
    const int rows = match.captured(2).toInt();
    QString text;
    // Rows outside the stored range are skipped, so a window that reaches past either end returns
    // fewer rows. Each row ends in a CR.
    for (int i = _lines - back; i < _lines - back + rows; ++i)
        if (i >= 0 && i < _lines)
            text += QStringLiteral("<%1><2026.12.13 10:00:%2><line %1>\r")
                        .arg(i)
                        .arg(i % 60, 2, 10, QChar(u'0'));
    return { TScriptedConnector::Ok(text) };
}

TEST_F(InformationJobs, DebugLogPagesAreCountedBackFromTheNewest)
{
    struct TCase
    {
        const char* Name;
        TConnectionMode Mode;
        QString Filter;
        QStringList Positions;
    };
    // With four stored lines, asking for five starts at -5 and steps forward by the page size
    // until the newest line is covered. "all" first reads the row count (4) and then pages from
    // -4. A filter that is not a number sends nothing.
    const std::vector<TCase> cases = {
        { "five lines, two a page", cmUDP, "5", { "[-5,2]", "[-3,2]", "[-1,2]" } },
        { "central server, one a page", cmQOR, "3", { "[-3,1]", "[-2,1]", "[-1,1]" } },
        { "all: the row count first", cmUDP, "all", { "[*]", "[-4,2]", "[-2,2]" } },
        { "not a number: nothing", cmUDP, "some", {} },
    };
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        m_Context.SetMode(entry.Mode);
        m_Connector->ClearRequests();
        m_Connector->SetResponder([](const QString& _request) { return AnswerDebugLog(_request, 4); });
        QStringList pages;
        TJob job;
        job.JobType = jtGetDebugLog;
        job.Filter = entry.Filter;
        // These callbacks replace the fixture's, so each page's text is appended here. m_Done is
        // cleared by hand because m_Slot->Submit is called directly, and here it is set by the
        // failure callback.
        job.CallbackProcedure = [&] { pages.append(m_Slot->ResultText()); };
        m_Done = false;
        job.CallbackProcedureCaseOfFailure = [&] { m_Done = true; };
        m_Handle = m_Slot->Submit(job);
        ASSERT_TRUE(WaitDone());
        QStringList positions;
        for (const QString& request : m_Connector->Requests())
            positions.append(request.section(QStringLiteral("::"), 2, 2));
        EXPECT_EQ(positions, entry.Positions);
        // The row-count reply triggers no page callback. So "all" gives two pages, while the other
        // filters give one page per request.
        EXPECT_EQ(pages.size(), entry.Filter == u"all" ? 2 : qsizetype(entry.Positions.size()));
    }
}

TEST_F(InformationJobs, ACancelledDownloadStopsAfterThePageInFlight)
{
    m_Connector->SetResponder([](const QString& _request) {
        auto chunks = AnswerDebugLog(_request, 400);
        // Each reply waits 20 ms, so the cancel comes while later pages are still to be asked for.
        chunks.front().Delay = std::chrono::milliseconds(20);
        return chunks;
    });
    int pages = 0;
    TJob job;
    job.JobType = jtGetDebugLog;
    job.Filter = QStringLiteral("400");
    job.CallbackProcedure = [&] {
        // Cancelling from the third page's callback lets at most one more request go out, and no
        // further page reaches the callback.
        if (++pages == 3)
            m_Handle->Cancel();
    };
    m_Handle = m_Slot->Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_Handle->IsEnded(); }, 10000));
    EXPECT_EQ(m_Handle->Outcome(), joCancelled);
    EXPECT_LE(m_Connector->Requests().size(), 4);
    EXPECT_EQ(pages, 3);
}

} // namespace
