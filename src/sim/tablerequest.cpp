/*
 * Parses the tool's table commands into a TTableRequest. ParseTableRequest splits off the table
 * name at the first "::" and checks for RESET and ADD first. Any other form needs a filter, a
 * bracketed range and a selection. The selection must be one of three fixed texts or a braced
 * column list for a modify. ParseColumnValues reads the "<column=value>" lists used by filters,
 * ADD and modify. ParseRange maps the range's sign and count sign to a TRowRange kind. Every
 * failure returns false; only ParseTableRequest gives a reason, and only when _error is not null.
 */
#include "sim/tablerequest.h"

#include <QRegularExpression>

namespace {
const QString c_Separator = QStringLiteral("::");

bool Fail(QString* _error, const QString& _text)
{
    if (_error)
        *_error = _text;
    return false;
}

bool ParseRange(const QString& _text, TRowRange& _range)
{
    // "*" leaves the range at its default.
    if (_text == QLatin1String("*")) {
        _range = TRowRange();
        return true;
    }
    static const QRegularExpression form(QStringLiteral("^([+-]?)(\\d+),(-?)(\\d+)$"));
    const QRegularExpressionMatch match = form.match(_text);
    if (!match.hasMatch())
        return false;
    // Only the start may carry "+" or "-", and only the count may carry "-"; anything else, spaces
    // included, fails the match.
    const QString sign = match.captured(1);
    const bool backwards = !match.captured(3).isEmpty();
    bool startOk = false;
    bool countOk = false;
    // toInt fails on values too large for an int, so such ranges are rejected.
    _range.Start = match.captured(2).toInt(&startOk);
    _range.Count = match.captured(4).toInt(&countOk);
    if (!startOk || !countOk)
        return false;
    // "+5,10" is rkFromIndex with start 5 and count 10; a backwards count is not allowed with "+".
    if (sign == QLatin1String("+")) {
        _range.Kind = TRowRange::rkFromIndex;
        return !backwards;
    }
    if (sign == QLatin1String("-")) {
        // "-3,-10" is rkBackTowardsOlder and "-3,10" rkBackTowardsNewer; either way the start must
        // be at least 1.
        _range.Kind = backwards ? TRowRange::rkBackTowardsOlder : TRowRange::rkBackTowardsNewer;
        return _range.Start > 0;
    }
    // "5,10" without a sign is rkFromPosition.
    _range.Kind = TRowRange::rkFromPosition;
    return !backwards;
}
} // namespace

bool ParseColumnValues(const QString& _text, TColumnValues& _values)
{
    _values.clear();
    qsizetype position = 0;
    while (position < _text.size()) {
        if (_text.at(position) != u'<')
            return false;
        // The first ">" closes the item, so a value cannot contain ">".
        const qsizetype close = _text.indexOf(u'>', position);
        if (close < 0)
            return false;
        const QString item = _text.mid(position + 1, close - position - 1);
        const qsizetype equals = item.indexOf(u'=');
        // A "<" inside a value would shift every later column of the row.
        if (equals <= 0 || item.contains(u'<'))
            return false;
        _values.append({ item.left(equals), item.mid(equals + 1) });
        position = close + 1;
    }
    return true;
}

bool ParseTableRequest(const QString& _line, TTableRequest& _request, QString* _error)
{
    _request = TTableRequest();
    // Zero or no separator both fail: an empty name or a line with no "::".
    const qsizetype first = _line.indexOf(c_Separator);
    if (first <= 0)
        return Fail(_error, QStringLiteral("no table name"));
    _request.Table = _line.left(first);
    const QString rest = _line.mid(first + c_Separator.size());

    if (rest == QLatin1String("RESET")) {
        _request.Kind = TTableRequest::tkReset;
        return true;
    }
    if (rest.startsWith(QLatin1String("ADD::"))) {
        _request.Kind = TTableRequest::tkAdd;
        // The list after "ADD::" must hold at least one column.
        if (!ParseColumnValues(rest.mid(5), _request.Values) || _request.Values.isEmpty())
            return Fail(_error, QStringLiteral("bad column list"));
        return true;
    }

    // Example: in "INEV::<name=x>::[+0,10]::{<__INDEXL()?><()?>}" the rest is
    // "<name=x>::[+0,10]::{...}". The filter is "<name=x>", the range "+0,10" and the selection a
    // read. With an empty filter, as in "INEV::::[*]::{<DEL>}", the bracket is found at the rest's
    // start.
    const qsizetype rangeOpen = rest.indexOf(QLatin1String("::["));
    if (rangeOpen < 0)
        return Fail(_error, QStringLiteral("no range"));
    if (!ParseColumnValues(rest.left(rangeOpen), _request.Filter))
        return Fail(_error, QStringLiteral("bad filter"));
    const qsizetype rangeClose = rest.indexOf(u']', rangeOpen);
    // The closing bracket must be followed directly by "::".
    if (rangeClose < 0 || rest.mid(rangeClose + 1, 2) != c_Separator)
        return Fail(_error, QStringLiteral("bad range"));
    if (!ParseRange(rest.mid(rangeOpen + 3, rangeClose - rangeOpen - 3), _request.Range))
        return Fail(_error, QStringLiteral("bad range"));
    // The selection is everything after "]::".
    const QString selection = rest.mid(rangeClose + 3);

    if (selection == QLatin1String("__ROWCNT?,__ROWMAX?")) {
        _request.Kind = TTableRequest::tkCount;
        return true;
    }
    if (selection == QLatin1String("{<__INDEXL()?><()?>}")) {
        _request.Kind = TTableRequest::tkRead;
        return true;
    }
    if (selection == QLatin1String("{<DEL>}")) {
        _request.Kind = TTableRequest::tkDelete;
        return true;
    }
    // Any braced non-empty column list is a modify; "{}" alone is not.
    if (selection.size() > 2 && selection.startsWith(u'{') && selection.endsWith(u'}')
        && ParseColumnValues(selection.mid(1, selection.size() - 2), _request.Values)) {
        _request.Kind = TTableRequest::tkModify;
        return true;
    }
    return Fail(_error, QStringLiteral("unknown selection"));
}
