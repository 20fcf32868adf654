#pragma once

#include <QString>

// What a followed event shows of the event that fired: its name, its type code and what it refers
// to (the input's name, or the error type's caption).
struct TEventParameters
{
    QString Name = QStringLiteral("?");
    QString CType = QStringLiteral("1");
    QString Reference = QStringLiteral("?");
};
