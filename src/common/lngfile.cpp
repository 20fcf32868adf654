/*
 * Parses a language file line by line into a TLngFile and stops at the first malformed line with
 * an error that names it. The first line loses a byte-order mark and every line loses a trailing
 * CR. Each line is then decoded as UTF-8 and skipped if blank or a comment. Otherwise it is split
 * at the first "=" into a checked name and an unescaped text. LanguageName and LanguageCode fill
 * the header fields, once each. Every other name is kept in file order, repeats included, and the
 * caller judges them.
 */
#include "common/lngfile.h"

#include <QStringDecoder>

namespace {

const QString c_LanguageNameKey = QStringLiteral("LanguageName");
const QString c_LanguageCodeKey = QStringLiteral("LanguageCode");

// The first-character check uses isDigit, which also matches non-ASCII digits, but the loop
// refuses those anyway. "Read_1" passes; "1Read" and "Lé" fail.
bool IsValidName(const QString& _name)
{
    if (_name.isEmpty() || _name.at(0).isDigit()) {
        return false;
    }
    for (QChar c : _name) {
        const bool asciiLetter = (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
        if (!asciiLetter && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('_')) {
            return false;
        }
    }
    return true;
}

// The text with its escapes resolved, or the error.
std::optional<QString> Unescape(QStringView _raw, QString& _error)
{
    QString text;
    text.reserve(_raw.size());
    for (qsizetype i = 0; i < _raw.size(); ++i) {
        const QChar c = _raw.at(i);
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        // A backslash as the last character, as in "C:\", has nothing left to escape.
        if (i + 1 == _raw.size()) {
            _error = QStringLiteral("a backslash ends the text (write \\\\ for a backslash)");
            return std::nullopt;
        }
        // The escaped character is consumed here. So the raw text \\n yields one backslash
        // followed by a plain "n", not a line break.
        const QChar next = _raw.at(++i);
        if (next == QLatin1Char('n')) {
            text += QLatin1Char('\n');
        } else if (next == QLatin1Char('\\')) {
            text += QLatin1Char('\\');
        } else {
            _error = QStringLiteral("unknown escape \\%1 (only \\n and \\\\ are known)").arg(next);
            return std::nullopt;
        }
    }
    return text;
}

TLngParseResult Failure(int _line, const QString& _message)
{
    TLngParseResult result;
    result.m_Error = _line > 0 ? QStringLiteral("line %1: %2").arg(_line).arg(_message) : _message;
    return result;
}

} // namespace

TLngParseResult ParseLngText(const QByteArray& _utf8)
{
    TLngFile file;
    int languageNameLine = 0;
    int languageCodeLine = 0;
    // Split on LF only: the CR of a CR LF ending stays at the line's end and is chopped below. A
    // final LF yields an empty last line, which is skipped as blank.
    const QList<QByteArray> rawLines = _utf8.split('\n');
    for (qsizetype index = 0; index < rawLines.size(); ++index) {
        const int lineNumber = static_cast<int>(index) + 1;
        QByteArray raw = rawLines.at(index);
        if (index == 0 && raw.startsWith("\xEF\xBB\xBF")) {
            raw.remove(0, 3);
        }
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        // A fresh stateless decoder for each line ties any decoding error to this line alone.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString line = decoder(raw);
        if (decoder.hasError()) {
            return Failure(lineNumber, QStringLiteral("not valid UTF-8"));
        }
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';'))) {
            continue;
        }
        // The "=" is searched for in the untrimmed line, so the text keeps its blanks and only the
        // name is trimmed. "Title = Hi" gives the name "Title" and the text " Hi".
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            return Failure(
                lineNumber, QStringLiteral("expected Name=Text, found \"%1\"").arg(trimmed.left(40)));
        }
        const QString name = line.left(equals).trimmed();
        if (!IsValidName(name)) {
            return Failure(lineNumber,
                QStringLiteral("invalid name \"%1\" (letters, digits and _ only, not starting with a digit)")
                    .arg(name.left(40)));
        }
        QString error;
        const std::optional<QString> text = Unescape(QStringView(line).mid(equals + 1), error);
        if (!text) {
            return Failure(lineNumber, error);
        }
        // Header values are stored trimmed, while ordinary texts are kept exactly as written.
        if (name == c_LanguageNameKey || name == c_LanguageCodeKey) {
            int& seenAt = name == c_LanguageNameKey ? languageNameLine : languageCodeLine;
            // seenAt holds the 1-based line of the first occurrence, with 0 meaning not seen yet,
            // so a second header line is refused.
            if (seenAt != 0) {
                return Failure(
                    lineNumber, QStringLiteral("%1 given again (first on line %2)").arg(name).arg(seenAt));
            }
            if (text->trimmed().isEmpty()) {
                return Failure(lineNumber, QStringLiteral("%1 is empty").arg(name));
            }
            seenAt = lineNumber;
            (name == c_LanguageNameKey ? file.m_LanguageName : file.m_LanguageCode) = text->trimmed();
            continue;
        }
        // Repeated ordinary names are kept here; TLocalizer::LoadText warns about them and uses
        // the later text.
        file.m_Entries.push_back({ name, *text, lineNumber });
    }
    // Checked only after the loop, so the header lines may appear anywhere in the file, even after
    // the texts.
    if (languageNameLine == 0) {
        return Failure(0, QStringLiteral("the header line LanguageName= is missing"));
    }
    if (languageCodeLine == 0) {
        return Failure(0, QStringLiteral("the header line LanguageCode= is missing"));
    }
    TLngParseResult result;
    result.m_File = std::move(file);
    return result;
}
