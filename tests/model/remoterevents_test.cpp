/*
 * Checks that TRemoterEvents stamps each appended row with the time of the clock it was given,
 * cuts each event text to c_EventLength, and keeps a list that any thread can read while others
 * append. The tests fill the list with Append and read it back with Rows, Row, Count and Texts,
 * which all see the same list. The second test also runs the observer from SetObserver, which is
 * called for each appended row, and reads the list back from inside that call.
 */
#include "model/remoterevents.h"
#include "support/fakeclock.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(RemoterEventsTest, RowsAreStampedByTheGivenClockAndCutToTheEventLength)
{
    // The start time is one second before the minute rolls over, and the second row is stamped two
    // seconds later.
    const QDateTime start(QDate(2024, 3, 31), QTime(1, 59, 59));
    TFakeClock clock(start);
    TRemoterEvents events(clock);
    events.Append(QStringLiteral("first"));
    clock.Advance(std::chrono::seconds(2));
    // The event has 300 characters and is expected back cut to exactly c_EventLength.
    events.Append(QString(300, QLatin1Char('x')));

    const std::vector<TRemoterEvents::TRow> rows = events.Rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Timestamp, start);
    EXPECT_EQ(rows[1].Timestamp, start.addSecs(2));
    EXPECT_EQ(rows[1].Event.size(), TRemoterEvents::c_EventLength);
    EXPECT_EQ(events.Row(0).Event, QStringLiteral("first"));
}

TEST(RemoterEventsTest, ThreadsAppendWhileTheListIsReadAndObserved)
{
    // Connection events, identity checks and the reader each run on a thread
    // of their own; the observer reads the list back from inside an append.
    TFakeClock clock(QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    TRemoterEvents events(clock);
    std::atomic<int> observed { 0 };
    std::atomic<bool> countBehind { false };
    // The observer runs while an append is in progress and calls Count, so it must not block on
    // the appending thread.
    events.SetObserver([&](const TRemoterEvents::TRow&) {
        // If this is ever true, the observer was called before its own row was counted.
        if (events.Count() == 0)
            countBehind.store(true);
        ++observed;
    });
    constexpr int c_Writers = 3;
    constexpr int c_PerWriter = 200;
    std::vector<std::thread> writers;
    for (int w = 0; w < c_Writers; ++w)
        writers.emplace_back([&events, w] {
            for (int i = 0; i < c_PerWriter; ++i)
                events.Append(QStringLiteral("%1/%2").arg(w).arg(i));
        });
    // Reads while the writers run: the list only grows, and never tears.
    qsizetype seen = 0;
    // The list is read 200 times while the writers are running. Each read has to be at least as
    // long as the one before it.
    for (int read = 0; read < 200; ++read) {
        const QStringList texts = events.Texts();
        EXPECT_GE(texts.size(), seen);
        seen = texts.size();
    }
    for (std::thread& writer : writers)
        writer.join();

    // 3 writers times 200 appends gives 600 rows, and the observer was called once for each of
    // them.
    EXPECT_EQ(events.Count(), size_t(c_Writers * c_PerWriter));
    EXPECT_EQ(observed.load(), c_Writers * c_PerWriter);
    EXPECT_FALSE(countBehind.load());
    // Each writer's rows keep their order.
    const QStringList texts = events.Texts();
    // The writers' rows may be mixed together, but the rows of any one writer must appear in the
    // order 0 to 199.
    for (int w = 0; w < c_Writers; ++w) {
        int next = 0;
        for (const QString& text : texts) {
            if (text.startsWith(QString::number(w) + QLatin1Char('/'))) {
                EXPECT_EQ(text, QStringLiteral("%1/%2").arg(w).arg(next++));
            }
        }
        EXPECT_EQ(next, c_PerWriter);
    }
}
