#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The parsed form of a language file (format: see localizedtexts.h).
struct TLngEntry
{
    QString m_Name;
    QString m_Text;
    int m_Line = 0; // 1-based
};

struct TLngFile
{
    QString m_LanguageName;
    QString m_LanguageCode;
    std::vector<TLngEntry> m_Entries; // in file order
};

struct TLngParseResult
{
    std::optional<TLngFile> m_File; // none when the text is malformed
    QString m_Error; // "line N: ..." when malformed
};

TLngParseResult ParseLngText(const QByteArray& _utf8);
