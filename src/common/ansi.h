#pragma once

#include <QByteArray>
#include <QString>

// The module and its firmware work in the Windows-1250 (Central European) code
// page: the built-in texts are Hungarian, and digests and ciphers are taken
// over those bytes. Every conversion to and from "ANSI" bytes goes through here.
// Characters the code page lacks become '?'.
QByteArray ToAnsi(const QString& _text);
QString FromAnsi(const QByteArray& _bytes);
