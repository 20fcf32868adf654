#include "support/dataslotfixture.h"

#include <QRegularExpression>

#include <thread>

namespace {

using namespace std::chrono_literals;

// A module table: rows with the given indexes, answering counts and pages.
struct TTableScript
{
    TTableScript(QList<int> _indexes = {})
        : Indexes(std::move(_indexes))
    { }
    QList<int> Indexes;
    // Delays every page answer, giving tests time to step in while a page is pending.
    std::chrono::milliseconds PageDelay { 0 };
    QString IndexOverride; // when set, every row carries this index text

    // The row count reports the number of indexes with a fixed maximum of 100, a PROP request gets
    // a fixed identifier reply, and any other request gets an empty Ok.
    std::vector<TScriptedChunk> operator()(const QString& _request) const
    {
        if (_request.contains(QStringLiteral("__ROWCNT?")))
            return { TScriptedConnector::Ok(QStringLiteral("__ROWCNT=%1,__ROWMAX=100").arg(Indexes.size())) };
        // Static, so the pattern is compiled once; it captures start and count from
        // "::[+start,count]::".
        static const QRegularExpression page(QStringLiteral("::\\[\\+(\\d+),(\\d+)\\]::"));
        const auto match = page.match(_request);
        if (match.hasMatch()) {
            const int start = match.captured(1).toInt();
            const int count = match.captured(2).toInt();
            QString reply;
            int sent = 0;
            // Sends rows whose index is at least start, up to count of them. For example, indexes
            // {0,1,4,9,10,20,21} with [+0,5] send 0, 1, 4, 9 and 10; with [+11,5] they send 20 and
            // 21.
            for (int index : Indexes) {
                if (index < start || sent == count)
                    continue;
                // Only the index text is replaced; the row body keeps the real number, so tests
                // can send a non-numeric or non-growing index with rows that still look distinct.
                const QString indexText = IndexOverride.isEmpty() ? QString::number(index) : IndexOverride;
                reply += QStringLiteral("<%1><row%2>\r\n").arg(indexText).arg(index);
                ++sent;
            }
            return { TScriptedConnector::Ok(reply, PageDelay) };
        }
        if (_request.contains(QStringLiteral("PROP => ")))
            return { TScriptedConnector::Ok(QStringLiteral("ID:UID=77")) };
        return { TScriptedConnector::Ok(QString()) };
    }
};

QStringList PagesOf(const QStringList& _requests)
{
    // Takes each "[+" up to the next ']' inclusive, so "INEV::::[+0,10]::{…}" gives "[+0,10]".
    // Requests without one, such as the "[*]" row count, are skipped.
    QStringList pages;
    for (const QString& request : _requests) {
        const qsizetype open = request.indexOf(QStringLiteral("[+"));
        if (open >= 0)
            pages.append(request.mid(open, request.indexOf(u']', open) - open + 1));
    }
    return pages;
}

using TableJobs = DataSlotFixture;

// In USB mode INEV is paged by 10, so 23 rows need the count query plus pages at 0, 10 and 20:
// four requests.
TEST_F(TableJobs, SelectOf23RowsInUsbModeSendsExactPages)
{
    m_Context.SetMode(cmUSB);
    TTableScript table;
    for (int i = 0; i < 23; ++i)
        table.Indexes.append(i);
    m_Connector->SetResponder(table);
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("INEV");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    ASSERT_TRUE(m_Succeeded);
    const QStringList requests = m_Connector->Requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests.at(0), QStringLiteral("INEV::::[*]::__ROWCNT?,__ROWMAX?\r\n"));
    EXPECT_EQ(requests.at(1), QStringLiteral("INEV::::[+0,10]::{<__INDEXL()?><()?>}\r\n"));
    EXPECT_EQ(PagesOf(requests), (QStringList { "[+0,10]", "[+10,10]", "[+20,10]" }));
    // Each row ends in a single CR in the result, with the module's LF gone: 23 rows give 23 CRs.
    EXPECT_EQ(m_Result.count(u'\r'), 23);
    EXPECT_TRUE(m_Result.startsWith(QStringLiteral("<0><row0>\r<1><row1>")));
}

TEST_F(TableJobs, GapsInIndexesMoveTheNextPageAboveTheLastIndex)
{
    m_Context.SetMode(cmUDP); // CFG pages of 5
    m_Connector->SetResponder(TTableScript({ 0, 1, 4, 9, 10, 20, 21 }));
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("CFG");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    ASSERT_TRUE(m_Succeeded);
    // The first page ends at index 10, so the next page starts at 10 + 1 = 11 rather than at 5.
    // The seven rows are then complete after two pages.
    EXPECT_EQ(PagesOf(m_Connector->Requests()), (QStringList { "[+0,5]", "[+11,5]" }));
}

TEST_F(TableJobs, EmptyTableSucceedsAtOnce)
{
    m_Connector->SetResponder(TTableScript {});
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("EVSCH");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_TRUE(m_Succeeded);
    EXPECT_EQ(m_Result, QString());
    // A count of zero ends the job after the count query, without asking for any page.
    EXPECT_EQ(m_Connector->RequestCount(), 1);
}

TEST_F(TableJobs, BrokenPagingFailsInsteadOfLooping)
{
    struct TCase
    {
        const char* Name;
        TTableScript Script;
        int MaxRequests;
    };
    // The index "x" cannot be read as a number, and "-1" never rises above where the page started;
    // both must stop paging.
    TTableScript badIndex({ 0, 1, 2 });
    badIndex.IndexOverride = QStringLiteral("x");
    TTableScript shrinking({ 0, 1, 2 });
    shrinking.IndexOverride = QStringLiteral("-1");
    const TCase cases[] = { { "index is no number", badIndex, 2 }, { "index does not grow", shrinking, 2 } };
    for (const TCase& c : cases) {
        m_Connector->ClearRequests();
        // Resets the message type so that the mtError check reflects this case and not the one
        // before it.
        m_Slot->SetMessageType(mtNone);
        m_Connector->SetResponder(c.Script);
        TJob job;
        job.JobType = jtSelect;
        job.Table = QStringLiteral("INCF");
        Submit(job);
        ASSERT_TRUE(WaitDone()) << c.Name;
        EXPECT_FALSE(m_Succeeded) << c.Name;
        EXPECT_EQ(m_Slot->MessageType(), mtError) << c.Name;
        EXPECT_LE(m_Connector->RequestCount(), c.MaxRequests) << c.Name;
    }
    m_Connector->ClearRequests();
    // Reports three rows but returns empty pages; the select fails after three page requests
    // instead of asking forever.
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.contains(QStringLiteral("__ROWCNT?")))
            return std::vector { TScriptedConnector::Ok(QStringLiteral("__ROWCNT=3,__ROWMAX=9")) };
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("INCF");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Connector->RequestCount(), 1 + 3);
}

TEST_F(TableJobs, WaitingRequestInTheMiddleOfASelectResumesTheSamePage)
{
    m_Context.SetMode(cmUSB);
    TTableScript table;
    for (int i = 0; i < 30; ++i)
        table.Indexes.append(i);
    // Thirty rows at 150 ms per page keep the select busy long enough to interrupt the second
    // page.
    table.PageDelay = 150ms;
    m_Connector->SetResponder(table);
    TJob job;
    job.JobType = jtSelect;
    job.Table = QStringLiteral("INEV");
    Submit(job);
    // Once the second page is on its way, the manager asks for the identifier.
    ASSERT_TRUE(QTest::qWaitFor([this] { return PagesOf(m_Connector->Requests()).size() == 2; }, 5000));
    TJob uid;
    uid.JobType = jtRead;
    uid.Todo = QStringLiteral("ID:UID?");
    std::atomic<TJobOutcome> outcome { joNone };
    // ExecuteJob is called from another thread, standing in for the manager, while the worker
    // waits on its page. SetWaitingRequest(false) then lets the select carry on.
    std::thread manager([&] {
        outcome = m_Slot->ExecuteJob(uid, true);
        m_Slot->SetWaitingRequest(false);
    });
    // WaitDone keeps the event loop running while the manager thread works; the thread is joined
    // only after that.
    ASSERT_TRUE(WaitDone());
    manager.join();
    EXPECT_EQ(outcome.load(), joSucceeded);
    ASSERT_TRUE(m_Succeeded);
    EXPECT_EQ(m_Result.count(u'\r'), 30);
    const QStringList requests = m_Connector->Requests();
    const qsizetype prop = requests.indexOf(QStringLiteral("PROP => ID:UID?\r\n"));
    // Above zero: the waiting request comes after some page requests, not first.
    ASSERT_GT(prop, 0);
    // The interrupted page is asked again after the waiting request.
    EXPECT_EQ(PagesOf(requests.mid(0, prop)).last(), QStringLiteral("[+10,10]"));
    EXPECT_EQ(PagesOf(requests.mid(prop)).first(), QStringLiteral("[+10,10]"));
    // After the interruption, only pages 10 and 20 are fetched; page 0 is not asked for again.
    EXPECT_EQ(PagesOf(requests.mid(prop)), (QStringList { "[+10,10]", "[+20,10]" }));
}

TEST_F(TableJobs, WriteJobFailsWhenAWaitingRequestArrives)
{
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.startsWith(QStringLiteral("PROP => ID")))
            return std::vector { TScriptedConnector::Ok(QStringLiteral("ID:UID=1")) };
        return std::vector { TScriptedConnector::Ok(QString(), 150ms) };
    });
    TJob job;
    job.JobType = jtWrite;
    // Every item is answered after 150 ms, so a waiting request raised after the first item is
    // sent arrives before the write can finish.
    job.Items = QStringList { "A:B.C=1", "A:B.D=2", "A:B.E=3" };
    Submit(job);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_Connector->RequestCount() == 1; }, 5000));
    TJob uid;
    uid.JobType = jtRead;
    uid.Todo = QStringLiteral("ID:UID?");
    std::thread manager([&] {
        m_Slot->ExecuteJob(uid, true);
        m_Slot->SetWaitingRequest(false);
    });
    ASSERT_TRUE(WaitDone());
    manager.join();
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Slot->MessageType(), mtError);
    // The write fails instead of resuming, and the third item never goes out.
    EXPECT_FALSE(m_Connector->Requests().contains(QStringLiteral("PROP => A:B.E=3\r\n")));
}

TEST_F(TableJobs, MultiTodoSendsExactLinesAndStopsAtAFailedItem)
{
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.contains(QStringLiteral("UID=BAD")))
            return std::vector { TScriptedConnector::Error() };
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    // Items are separated by CR and their fields by this ETX character: verb, key, then values.
    const QChar etx(3);
    TJob job;
    job.JobType = jtMultiTodo;
    job.Table = QStringLiteral("INEV");
    // MOD becomes "TABLE::key::[0,1]::{values}", ADD becomes "TABLE::ADD::values" and DEL becomes
    // "TABLE::key::[0,1]::{<DEL>}". NOP sends nothing, the BAD delete fails, and NEVER is not
    // reached.
    job.Todo = QStringList { QStringLiteral("MOD") + etx + "<UID=ABC>" + etx + "<C1=x><C2=1>",
        QStringLiteral("ADD") + etx + "<UID=NEW><C1=y>", QStringLiteral("DEL") + etx + "<UID=OLD>",
        QStringLiteral("NOP"), QStringLiteral("DEL") + etx + "<UID=BAD>",
        QStringLiteral("DEL") + etx + "<UID=NEVER>" }
                   .join(u'\r');
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Connector->Requests(),
        (QStringList { "INEV::<UID=ABC>::[0,1]::{<C1=x><C2=1>}\r\n", "INEV::ADD::<UID=NEW><C1=y>\r\n",
            "INEV::<UID=OLD>::[0,1]::{<DEL>}\r\n", "INEV::<UID=BAD>::[0,1]::{<DEL>}\r\n" }));

    // An item missing its pieces is a failed item, and nothing is sent for it.
    m_Connector->ClearRequests();
    job.Todo = QStringLiteral("MOD") + etx + "<UID=ABC>";
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Connector->RequestCount(), 0);
}

TEST_F(TableJobs, ResetListStopsAtTheFirstFailure)
{
    m_Connector->SetResponder([](const QString& _request) {
        if (_request.startsWith(QStringLiteral("EVSCH")))
            return std::vector { TScriptedConnector::Error() };
        return std::vector { TScriptedConnector::Ok(QString()) };
    });
    TJob job;
    job.JobType = jtReset;
    // The tables are separated by ';' and each is sent as "TABLE::RESET". EVSCH is refused, so
    // INEV is never asked.
    job.Todo = QStringLiteral("INCF;EVSCH;INEV");
    Submit(job);
    ASSERT_TRUE(WaitDone());
    EXPECT_FALSE(m_Succeeded);
    EXPECT_EQ(m_Connector->Requests(), (QStringList { "INCF::RESET\r\n", "EVSCH::RESET\r\n" }));
    EXPECT_EQ(m_Slot->MessageType(), mtError);
}

} // namespace
