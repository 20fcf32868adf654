#include "ui/messagetext.h"

#include <QStringList>

namespace {

bool IsBlank(QChar _ch)
{
    return _ch == u' ' || _ch == u'\t';
}

void WrapLine(QString _line, int _width, QStringList& _lines)
{
    while (_line.size() > _width) {
        // The last break that leaves at most _width characters on the line: before a blank or
        // tab, or after a hyphen.
        qsizetype cut = _width;
        while (cut > 0 && !IsBlank(_line.at(cut)) && _line.at(cut - 1) != u'-')
            --cut;
        if (cut == 0) {
            _lines.append(_line.left(_width));
            _line = _line.mid(_width);
            continue;
        }
        _lines.append(_line.left(cut));
        _line = _line.mid(IsBlank(_line.at(cut)) ? cut + 1 : cut);
    }
    _lines.append(_line);
}

} // namespace

QString WrapMessageText(const QString& _text, int _width)
{
    if (_width < 1)
        return _text;
    QString text = _text;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines;
    for (const QString& line : text.split(u'\n'))
        WrapLine(line, _width, lines);
    return lines.join(QStringLiteral("\r\n"));
}
