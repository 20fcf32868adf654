#include "protocol/requestline.h"

std::optional<QString> CheckRequestLine(const QString& _line)
{
    for (qsizetype i = 0; i < _line.size(); ++i) {
        const char16_t c = _line.at(i).unicode();
        const char* name = nullptr;
        switch (c) {
        case u'\r':
            name = "CR";
            break;
        case u'\n':
            name = "LF";
            break;
        case u'\0':
            name = "NUL";
            break;
        case u'\x03':
            name = "ETX";
            break;
        default:
            continue;
        }
        return QStringLiteral("character %1 at position %2 of \"%3\"")
            .arg(QLatin1String(name))
            .arg(i + 1)
            .arg(_line.left(i));
    }
    return std::nullopt;
}

namespace {
// A key as a message may show it: control characters as \xNN, so that a CR
// inside it is seen, not obeyed by the terminal.
QString Visible(const QString& _text)
{
    QString visible;
    for (const QChar c : _text)
        visible += c.unicode() < 0x20 || c.unicode() == 0x7F
            ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
            : QString(c);
    return visible;
}
} // namespace

std::optional<QString> CheckPropertyKey(const QString& _key)
{
    if (_key.isEmpty())
        return QStringLiteral("the key is empty");
    for (qsizetype i = 0; i < _key.size(); ++i) {
        const QChar c = _key.at(i);
        const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'_' || c == u':' || c == u'.';
        if (!allowed)
            return QStringLiteral("the key \"%1\" holds a character a key never has at position %2")
                .arg(Visible(_key))
                .arg(i + 1);
    }
    return std::nullopt;
}

std::optional<QString> CheckPropertyRequest(const QString& _body, bool _write)
{
    const qsizetype end = _write ? _body.indexOf(u'=') : _body.indexOf(u'?');
    if (end <= 0 || (!_write && end != _body.size() - 1))
        return _write ? QStringLiteral("\"%1\" is not KEY=VALUE").arg(_body)
                      : QStringLiteral("\"%1\" is not KEY?").arg(_body);
    if (auto fault = CheckPropertyKey(_body.left(end)))
        return fault;
    // "PROP => " before the body, CR LF after it.
    constexpr qsizetype framing = 10;
    if (_body.toUtf8().size() + framing > c_MaxRequestBytes)
        return QStringLiteral("the request for \"%1\" is longer than the %2 bytes a request carries")
            .arg(_body.left(end))
            .arg(c_MaxRequestBytes);
    // Every line of the job is checked before the first goes out, so that a
    // write never stops half-way on a value it could have refused at once.
    return CheckRequestLine(_body);
}

bool ReplyCarriesKey(const QString& _frame, const QString& _key)
{
    if (_key.isEmpty())
        return true;
    qsizetype from = 0;
    while (from <= _frame.size()) {
        if (_frame.mid(from, _key.size()) == _key && from + _key.size() < _frame.size()
            && _frame.at(from + _key.size()) == u'=')
            return true;
        qsizetype next = -1;
        for (qsizetype i = from; i < _frame.size(); ++i) {
            if (_frame.at(i) == u'\r' || _frame.at(i) == u'\n') {
                next = i + 1;
                break;
            }
        }
        if (next < 0)
            break;
        from = next;
    }
    return false;
}
