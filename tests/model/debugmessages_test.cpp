/*
 * Tests the debug side of the model. Incoming debug frames are parsed into a bounded table with
 * their type, identifier and text. AT commands are masked so that PINs and credentials are hidden.
 * Downloaded debug-log pages are parsed into timestamped lines. The message tests read back the
 * newest stored row after each frame.
 */
#include "model/debug/atcredentialmask.h"
#include "model/debug/debuglog.h"
#include "model/debug/debugmessages.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

namespace {

struct TStored
{
    int Type;
    int Identifier;
    QString Event;
};

// Moves the table cursor to the last row, the most recently stored frame, and reads its fields.
TStored Last(TMemTable& _table)
{
    _table.Last();
    return { _table.FieldValue("TYPE").toInt(), _table.FieldValue("IDENTIFIER").toInt(),
        _table.FieldValue("EVENT").toString() };
}

TEST(DebugMessages, FramesAreStoredWithTheirTypeAndIdentifier)
{
    struct TCase
    {
        QString Tag;
        QString Information;
        int Type;
        int Identifier;
        QString Event;
    };
    // Case-insensitive tags map to types: DEBUG or unknown is 0, MSG 1, GSMA 2, GSMB 3. A leading
    // "(n)" becomes the identifier and is stripped from the text; a non-numeric value gives 0 and
    // is still stripped.
    const std::vector<TCase> cases = {
        { "GSMA", "(17)AT+CSQ", 2, 17, "AT+CSQ" },
        { "gsmb", "(3)+CSQ: 21,0", 3, 3, "+CSQ: 21,0" },
        { "MSG", "no parentheses", 1, 0, "no parentheses" },
        { "DEBUG", "(x1)not a number", 0, 0, "not a number" },
        { "WHAT", "(5)unknown tag", 0, 5, "unknown tag" },
        { "GSMA", "(9)AT+CPIN=\"1234\"", 2, 9, "AT+CPIN=\"***\"" },
    };
    TDebugMessages messages;
    for (const TCase& entry : cases) {
        SCOPED_TRACE(entry.Information.toStdString());
        ASSERT_TRUE(
            messages.ReceiveDebugInformation(entry.Tag, entry.Information, QDateTime(), -1, false, 1));
        const TStored stored = Last(messages.Table());
        EXPECT_EQ(stored.Type, entry.Type);
        EXPECT_EQ(stored.Identifier, entry.Identifier);
        EXPECT_EQ(stored.Event, entry.Event);
    }
    // With 0 the call returns false and stores nothing; the count check below confirms this.
    EXPECT_FALSE(messages.ReceiveDebugInformation("DEBUG", "(1)x", QDateTime(), -1, false, 0));
    EXPECT_EQ(messages.Table().RecordCount(), int(cases.size()));
    EXPECT_EQ(messages.GetDebugTags(), QStringLiteral("DEBUG,MSG,GSMA,GSMB"));
}

TEST(DebugMessages, TheTableKeepsTheNewestThousand)
{
    TDebugMessages messages;
    // This stores 1001 frames with identifiers 0 to 1000.
    for (int i = 0; i < 1001; ++i)
        messages.ReceiveDebugInformation(
            "DEBUG", QStringLiteral("(%1)line").arg(i), QDateTime(), -1, false, 1);
    TMemTable& table = messages.Table();
    EXPECT_EQ(table.RecordCount(), 1000);
    table.First();
    // Only the newest 1000 are kept, so identifier 0 was dropped and 1 is now first.
    EXPECT_EQ(table.FieldValue("IDENTIFIER").toInt(), 1);
    EXPECT_EQ(Last(table).Identifier, 1000);
    // With the fifth argument true, the frame is stored without trimming, so the count goes past
    // 1000.
    messages.ReceiveDebugInformation("DEBUG", "(2000)kept", QDateTime(), -1, true, 1);
    EXPECT_EQ(table.RecordCount(), 1001);
}

TEST(AtCredentialMask, PinsAndContextCredentialsAreMasked)
{
    // Only PIN and credential arguments become "***". An APN, a quoted comma inside a password,
    // queries and replies are handled as shown.
    const std::vector<std::pair<QString, QString>> cases = {
        { "AT+CPIN=\"1234\"", "AT+CPIN=\"***\"" },
        { "(4)at+cpin=1234", "(4)at+cpin=***" },
        { "AT+CPIN=\"12345678\",\"4321\"", "AT+CPIN=\"***\",\"***\"" },
        { "AT+CGAUTH=1,1,\"user\",\"secret\"", "AT+CGAUTH=1,1,\"***\",\"***\"" },
        { "AT+QICSGP=1,1,\"internet\",\"user\",\"pa,ss\",1", "AT+QICSGP=1,1,\"internet\",\"***\",\"***\",1" },
        { "AT+CSTT=\"internet\",\"user\",\"pw\"", "AT+CSTT=\"internet\",\"***\",\"***\"" },
        { "AT+SAPBR=3,1,\"PWD\",\"pw\"", "AT+SAPBR=3,1,\"PWD\",\"***\"" },
        { "AT+SAPBR=3,1,\"APN\",\"internet\"", "AT+SAPBR=3,1,\"APN\",\"internet\"" },
        { "AT+CSQ", "AT+CSQ" },
        { "AT+CPIN?", "AT+CPIN?" },
        { "+CPIN: READY", "+CPIN: READY" },
    };
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(MaskAtCredentials(text), masked) << text.toStdString();
}

TEST(DebugLog, PagesBecomeRowsAndBrokenLinesAreSkipped)
{
    TDebugLog log;
    log.BeginDownload();
    EXPECT_EQ(
        log.RefreshDebugLog("<7><2026.12.13 10:00:01><Module started>\r<8><2026.12.13 10:00:02><a<b>\r"), 2);
    // "<9>" without a timestamp and text, and the bare "broken", are both skipped, so only one row
    // is counted.
    EXPECT_EQ(log.RefreshDebugLog("<9>\rbroken\r<10><2026.12.13 10:00:03><last>\r"), 1);
    log.ShowDebugLog();
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].Timestamp, QStringLiteral("2026.12.13 10:00:01"));
    EXPECT_EQ(lines[0].Text, QStringLiteral("Module started"));
    EXPECT_EQ(lines[1].Text, QStringLiteral("ab"));
    EXPECT_EQ(lines[2].Text, QStringLiteral("last"));
    // A new download clears the previously collected lines.
    log.BeginDownload();
    EXPECT_TRUE(log.Lines().isEmpty());
    log.ShowDebugLog();
}

} // namespace
