#include "common/ansi.h"

#include <gtest/gtest.h>

TEST(Ansi, Windows1250Bytes)
{
    // Code points and bytes from the published Windows-1250 table.
    const struct
    {
        const char* m_Utf8;
        QByteArray m_Ansi;
    } cases[] = {
        { "Abc 123 ~", QByteArray("Abc 123 ~") },
        { "\xC5\x91\xC5\x90\xC5\xB1\xC5\xB0", QByteArray("\xF5\xD5\xFB\xDB") }, // ő Ő ű Ű
        { "\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xB6\xC3\xBA\xC3\xBC",
            QByteArray("\xE1\xE9\xED\xF3\xF6\xFA\xFC") }, // á é í ó ö ú ü
        { "\xE2\x82\xAC", QByteArray("\x80") }, // €
        { "\xC5\xA0\xC5\xBE", QByteArray("\x8A\x9E") }, // Š ž
        { "\xCB\x99", QByteArray("\xFF") }, // dot above
        { "\xC2\xA0", QByteArray("\xA0") }, // no-break space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Utf8);
        const QString text = QString::fromUtf8(c.m_Utf8);
        EXPECT_EQ(ToAnsi(text), c.m_Ansi);
        EXPECT_EQ(FromAnsi(c.m_Ansi), text);
    }
}

TEST(Ansi, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    const struct
    {
        const char* m_Utf8;
        QByteArray m_Ansi;
    } cases[] = {
        { "\xC3\xB5", QByteArray("?") }, // õ: Latin-1, not Central European
        { "a\xE4\xB8\xAD"
          "b",
            QByteArray("a?b") }, // CJK
        { "\xF0\x9F\x98\x80!", QByteArray("?!") }, // one character beyond the basic plane
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_Utf8);
        EXPECT_EQ(ToAnsi(QString::fromUtf8(c.m_Utf8)), c.m_Ansi);
    }
    EXPECT_EQ(ToAnsi(QString(QChar(0xD800))), QByteArray("?"));
}

TEST(Ansi, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    const QString text = FromAnsi(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
}
