/*
 * Holds the language in use as one vector of texts indexed by TTextId, plus its name and code,
 * behind a shared mutex. Loading parses a whole file into a fresh vector without taking the lock,
 * then swaps it in under an exclusive lock. Readers therefore see either the old language or the
 * new one, never a mix, and a refused file leaves the current language untouched. Lookups take a
 * shared lock and return the text by value.
 */
#include "common/localizer.h"

#include "common/lngfile.h"

#include <QFile>
#include <QHash>

#include <mutex>

namespace {

const QString c_BuiltInLanguageName = QStringLiteral("Magyar");
const QString c_BuiltInLanguageCode = QStringLiteral("hu");

// Each call gives a fresh vector of the built-in texts in TTextId order. Every load starts from
// it, so texts a file leaves out fall back to Hungarian rather than to the previous file's texts.
std::vector<QString> BuiltInTexts()
{
    std::vector<QString> texts;
    texts.reserve(AllTexts().size());
    for (const TLocalizedText& text : AllTexts()) {
        texts.push_back(text.DefaultText());
    }
    return texts;
}

} // namespace

TLocalizer& TLocalizer::Instance()
{
    static TLocalizer instance;
    return instance;
}

TLocalizer::TLocalizer()
    : m_Texts(BuiltInTexts())
    , m_LanguageName(c_BuiltInLanguageName)
    , m_LanguageCode(c_BuiltInLanguageCode)
{ }

TLngLoadResult TLocalizer::LoadFile(const QString& _fileName)
{
    QFile file(_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        TLngLoadResult result;
        result.m_Error = QStringLiteral("%1: cannot be read: %2").arg(_fileName, file.errorString());
        return result;
    }
    TLngLoadResult result = LoadText(file.readAll());
    if (!result.m_Error.isEmpty()) {
        result.m_Error = _fileName + QStringLiteral(", ") + result.m_Error;
    }
    for (QString& warning : result.m_Warnings) {
        warning = _fileName + QStringLiteral(", ") + warning;
    }
    return result;
}

TLngLoadResult TLocalizer::LoadText(const QByteArray& _utf8)
{
    TLngLoadResult result;
    TLngParseResult parsed = ParseLngText(_utf8);
    if (!parsed.m_File) {
        result.m_Error = parsed.m_Error;
        return result;
    }
    std::vector<QString> texts = BuiltInTexts();
    QHash<QString, int> firstLineOf;
    for (const TLngEntry& entry : parsed.m_File->m_Entries) {
        const TLocalizedText* constant = FindText(entry.m_Name);
        if (!constant) {
            result.m_Warnings << QStringLiteral("line %1: unknown text name \"%2\" ignored")
                                     .arg(entry.m_Line)
                                     .arg(entry.m_Name);
            continue;
        }
        // firstLineOf keeps only the first line of each name, so a third occurrence still cites
        // the first line, not the second.
        if (const auto seen = firstLineOf.constFind(entry.m_Name); seen != firstLineOf.cend()) {
            result.m_Warnings << QStringLiteral(
                "line %1: %2 given again (first on line %3); this text is used")
                                     .arg(entry.m_Line)
                                     .arg(entry.m_Name)
                                     .arg(*seen);
        } else {
            firstLineOf.insert(entry.m_Name, entry.m_Line);
        }
        // Assigned on every occurrence, so the last one in the file wins.
        texts[constant->Id()] = entry.m_Text;
    }
    {
        // Only the swap holds the exclusive lock. Parsing and name lookups above ran without it,
        // which keeps the readers' wait short.
        const std::unique_lock lock(m_Lock);
        m_Texts.swap(texts);
        m_LanguageName = parsed.m_File->m_LanguageName;
        m_LanguageCode = parsed.m_File->m_LanguageCode;
    }
    result.m_Loaded = true;
    return result;
}

void TLocalizer::Reset()
{
    // The vector is built before locking, so the exclusive section is only the swap.
    std::vector<QString> texts = BuiltInTexts();
    const std::unique_lock lock(m_Lock);
    m_Texts.swap(texts);
    m_LanguageName = c_BuiltInLanguageName;
    m_LanguageCode = c_BuiltInLanguageCode;
}

QString TLocalizer::Text(const TLocalizedText& _text) const
{
    const std::shared_lock lock(m_Lock);
    // The Id indexes the vector directly. m_Texts has one entry per constant because every vector
    // assigned to it comes from BuiltInTexts.
    return m_Texts[_text.Id()];
}

std::optional<QString> TLocalizer::Text(QStringView _name) const
{
    // FindText takes no lock because it reads only the fixed constant table.
    const TLocalizedText* constant = FindText(_name);
    if (!constant) {
        return std::nullopt;
    }
    return Text(*constant);
}

QString TLocalizer::LanguageName() const
{
    const std::shared_lock lock(m_Lock);
    return m_LanguageName;
}

QString TLocalizer::LanguageCode() const
{
    const std::shared_lock lock(m_Lock);
    return m_LanguageCode;
}
