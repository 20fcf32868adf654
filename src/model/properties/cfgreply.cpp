/*
 * Splits a CFG select result into rows at CR, takes the group between the first two '<' after a
 * row's leading character, strips one character from each end of the rest and yields a "group.key"
 * value per "~"-separated pair. For example "#3<IPC1:CFG<{LFQ^5~X^}" gives IPC1:CFG.LFQ = "5" and
 * IPC1:CFG.X = "".
 */
#include "model/properties/cfgreply.h"

TCfgReply ParseCfgReply(const QString& _result)
{
    TCfgReply reply;
    QString text = _result;
    text.remove(u'>');
    QStringList rows = text.split(u'\r');
    // What follows the last CR is not a row.
    rows.removeLast();
    for (const QString& row : rows) {
        const QString body = row.mid(1);
        const qsizetype first = body.indexOf(u'<');
        const qsizetype second = first < 0 ? -1 : body.indexOf(u'<', first + 1);
        // Rows with fewer than two '<' are logged as malformed, except empty ones such as those
        // between two consecutive CRs.
        if (second < 0) {
            if (!row.isEmpty())
                reply.MalformedRows.append(row);
            continue;
        }
        const QString group = body.mid(first + 1, second - first - 1);
        const QString enclosed = body.mid(second + 1);
        const QString pairs = enclosed.size() >= 2 ? enclosed.mid(1, enclosed.size() - 2) : QString();
        if (pairs.isEmpty())
            continue;
        for (const QString& pair : pairs.split(u'~')) {
            const qsizetype caret = pair.indexOf(u'^');
            // A pair without "^" has no key part and names no field.
            if (caret <= 0)
                continue;
            reply.Values.push_back({ group + u'.' + pair.left(caret), pair.mid(caret + 1) });
        }
    }
    return reply;
}
