#pragma once

#include "common/localizedtexts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <shared_mutex>
#include <vector>

struct TLngLoadResult
{
    bool m_Loaded = false;
    QString m_Error; // why the file was refused; names the line
    QStringList m_Warnings; // unknown or repeated names; the file was still used
};

// The language in use: the built-in Hungarian texts, or those of a loaded
// language file (format: see localizedtexts.h). Readers on any thread; loading
// swaps the whole language at once.
class TLocalizer
{
public:
    static TLocalizer& Instance();

    TLngLoadResult LoadFile(const QString& _fileName);
    TLngLoadResult LoadText(const QByteArray& _utf8);
    // Back to the built-in texts.
    void Reset();

    QString Text(const TLocalizedText& _text) const;
    // The text of the constant of that name, or none when no constant has it.
    std::optional<QString> Text(QStringView _name) const;
    QString LanguageName() const;
    QString LanguageCode() const;

private:
    TLocalizer();

    mutable std::shared_mutex m_Lock;
    std::vector<QString> m_Texts; // by TTextId
    QString m_LanguageName;
    QString m_LanguageCode;
};
