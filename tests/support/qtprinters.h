/*
 * Overloads GoogleTest picks up for failure messages: strings print quoted with \r and \n escaped,
 * lists print in braces, and byte arrays print as spaced hex.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Readable failure output for Qt values in GoogleTest assertions.
inline void PrintTo(const QString& _value, std::ostream* _os)
{
    *_os << '"' << _value.toUtf8().replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}

inline void PrintTo(const QStringList& _value, std::ostream* _os)
{
    *_os << '{';
    for (qsizetype i = 0; i < _value.size(); ++i) {
        if (i)
            *_os << ", ";
        PrintTo(_value.at(i), _os);
    }
    *_os << '}';
}

inline void PrintTo(const QByteArray& _value, std::ostream* _os)
{
    *_os << _value.toHex(' ').toStdString();
}
