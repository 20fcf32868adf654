#pragma once

#include <QByteArray>
#include <QString>

// The way back for support staff: returns the log text (one line or a whole
// file) with every enciphered debug message replaced by its clear text,
// written as the logger writes debug lines in expert mode. An enciphered
// message is "@@ " followed by upper-case hexadecimal digits up to the end of
// the line, either as the message column of a Debug line or alone on its line.
// Digits that are not whole 16-byte blocks are left as they are.
QString DecodeDebugLines(const QString& _text, const QByteArray& _key);
