/*
 * Masks credential parameters of known AT commands in a line of text. A case-insensitive pattern
 * finds each AT+NAME= or AT#NAME= up to the end of its line. The name is looked up in a table of
 * secret parameter positions, and +SAPBR gets a rule of its own. The parameters are split on
 * commas outside quotes and rebuilt with the secret ones masked, and each rebuilt list replaces
 * the original span in a copy of the text.
 */
#include "model/debug/atcredentialmask.h"

#include <QRegularExpression>

#include <set>
#include <utility>
#include <vector>

namespace {

// Parameter positions (from 0) that hold a secret; an empty set masks every parameter.
struct TSecretParameters
{
    const char* Command;
    std::set<int> Positions;
};

const std::vector<TSecretParameters>& SecretCommands()
{
    static const std::vector<TSecretParameters> commands = {
        { "+CPIN", {} },
        { "+CPWD", { 1, 2 } },
        { "+CLCK", { 2 } },
        { "+CGAUTH", { 2, 3 } },
        { "+QICSGP", { 3, 4 } },
        { "+CSTT", { 1, 2 } },
        { "+QIREGAPP", { 1, 2 } },
        { "#SGACT", { 3, 4 } },
    };
    return commands;
}

// The spans of the comma-separated parameters in _text from _from to _end (quotes respected).
std::vector<std::pair<qsizetype, qsizetype>> ParameterSpans(
    const QString& _text, qsizetype _from, qsizetype _end)
{
    // Spans are half-open and keep their quotes. For example, `1,"a,b",2` with _from 0 and _end 9
    // gives (0,1), (2,7) and (8,9). An empty range gives one empty span.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    qsizetype start = _from;
    bool quoted = false;
    for (qsizetype i = _from; i <= _end; ++i) {
        if (i < _end && _text.at(i) == u'"') {
            quoted = !quoted;
            continue;
        }
        if (i == _end || (!quoted && _text.at(i) == u',')) {
            spans.emplace_back(start, i);
            start = i + 1;
        }
    }
    return spans;
}

// A blank parameter stays as it is, so an omitted position stays omitted. Any other parameter is
// replaced whole, surrounding spaces included, and a quoted one keeps its quotes.
QString MaskedParameter(const QString& _parameter)
{
    const QString trimmed = _parameter.trimmed();
    if (trimmed.isEmpty())
        return _parameter;
    return trimmed.startsWith(u'"') ? QStringLiteral("\"***\"") : QStringLiteral("***");
}

} // namespace

QString MaskAtCredentials(const QString& _text)
{
    static const QRegularExpression command(
        QStringLiteral("AT([+#][A-Z]+)=([^\\r\\n]*)"), QRegularExpression::CaseInsensitiveOption);
    // Text with no '=' or no "AT" cannot match the pattern, so it is returned without running the
    // regular expression.
    if (!_text.contains(u'=') || !_text.contains(QStringLiteral("AT"), Qt::CaseInsensitive))
        return _text;
    QString result = _text;
    qsizetype offset = 0;
    QRegularExpressionMatchIterator it = command.globalMatch(_text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const QString name = match.captured(1).toUpper();
        const qsizetype from = match.capturedStart(2);
        const qsizetype end = match.capturedEnd(2);
        std::set<int> positions;
        bool secret = false;
        // The loop does not stop at a match; each name appears once in the table, so at most one
        // entry applies.
        for (const TSecretParameters& entry : SecretCommands())
            if (name == QLatin1String(entry.Command)) {
                positions = entry.Positions;
                secret = true;
            }
        const auto spans = ParameterSpans(_text, from, end);
        // Masks only the fourth parameter, and only when the third one is "USER" or "PWD" with its
        // quotes, in any case. For example, AT+SAPBR=3,1,"PWD","secret" becomes
        // AT+SAPBR=3,1,"PWD","***".
        if (name == u"+SAPBR" && spans.size() >= 4) {
            const QString tag
                = _text.mid(spans[2].first, spans[2].second - spans[2].first).trimmed().toUpper();
            if (tag == u"\"PWD\"" || tag == u"\"USER\"") {
                positions = { 3 };
                secret = true;
            }
        }
        if (!secret)
            continue;
        QString rebuilt;
        for (size_t i = 0; i < spans.size(); ++i) {
            const QString parameter = _text.mid(spans[i].first, spans[i].second - spans[i].first);
            if (i > 0)
                rebuilt += u',';
            // An empty position set masks every parameter, so AT+CPIN="1234" becomes
            // AT+CPIN="***".
            rebuilt += positions.empty() || positions.count(int(i)) ? MaskedParameter(parameter) : parameter;
        }
        // Match positions refer to the original _text, so offset carries the length change from
        // earlier replacements into result.
        result.replace(from + offset, end - from, rebuilt);
        offset += rebuilt.size() - (end - from);
    }
    return result;
}
