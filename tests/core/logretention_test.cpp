/*
 * Tests RemoveOldLogFiles, which deletes from a folder the log files whose names begin with an
 * eight-digit date and end in .log when that date falls outside the given number of days up to
 * today, and returns how many it deleted. Files that don't fit that naming are kept.
 */
#include "core/logretention.h"

#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(RemoveOldLogFiles, KeepsTheNewestDaysAndEverythingElse)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names { "20261213_remoter.log", "20261114_module.log", "20261113_remoter.log",
        "20250101_cli.log", "20261201.log", "notes.log", "2026111_remoter.log", "20261101_remoter.txt" };
    for (const QString& name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QDate today(2026, 12, 13);
    const auto left = [&] {
        QStringList files = QDir(folder.path()).entryList(QDir::Files);
        files.sort();
        return files;
    };
    const auto sorted = [](QStringList _names) {
        _names.sort();
        return _names;
    };

    // Zero days deletes nothing.
    EXPECT_EQ(RemoveOldLogFiles(folder.path(), 0, today), 0);
    EXPECT_EQ(left().size(), names.size());

    // Thirty days: today and the 29 days before it.
    EXPECT_EQ(RemoveOldLogFiles(folder.path(), 30, today), 2);
    // 20261114 lies exactly 29 days before today and stays; 20261113 and the 2025 file are
    // deleted.
    EXPECT_EQ(left(),
        sorted({ "20261114_module.log", "20261201.log", "20261213_remoter.log", "2026111_remoter.log",
            "20261101_remoter.txt", "notes.log" }));

    // One day keeps only today's file; 20261201.log counts as dated without an underscore, while
    // the seven-digit name, the .txt file and notes.log are never touched.
    EXPECT_EQ(RemoveOldLogFiles(folder.path(), 1, today), 2);
    EXPECT_EQ(left(),
        sorted({ "20261213_remoter.log", "2026111_remoter.log", "20261101_remoter.txt", "notes.log" }));
}
